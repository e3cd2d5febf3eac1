#include "tools/record/update_framing.h"

#include <cstring>

namespace {
uint32_t big16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] << 8 | p[1]);
}
uint32_t big32(const uint8_t* p) {
    return big16(p) << 16 | big16(p + 2);
}

// Appends n bytes read through `read` to the message; a pointer to them, or null.
const uint8_t* take(ReadExactFn read, void* context, std::vector<uint8_t>* message, size_t n) {
    size_t at = message->size();
    message->resize(at + n);
    if (n > 0 && !read(context, message->data() + at, n)) return nullptr;
    return message->data() + at;
}

// RRE and CoRRE: a count, a background pixel and count records of recordSize.
bool takeSubrectangles(ReadExactFn read, void* context, std::vector<uint8_t>* message,
                       int bytesPerPixel, size_t recordSize) {
    const uint8_t* head = take(read, context, message, 4 + bytesPerPixel);
    return head && take(read, context, message, big32(head) * recordSize);
}

struct MemoryReader {
    const uint8_t* data;
    size_t size, at;
};

bool readMemory(void* context, uint8_t* into, size_t n) {
    auto* m = static_cast<MemoryReader*>(context);
    if (m->size - m->at < n) return false;
    memcpy(into, m->data + m->at, n);
    m->at += n;
    return true;
}
} // namespace

bool readFramebufferUpdate(ReadExactFn read, void* context, int bytesPerPixel,
                           std::vector<uint8_t>* message, UpdateSummary* summary,
                           std::string* error) {
    *summary = UpdateSummary{};
    const uint8_t* head = take(read, context, message, 4);
    if (!head) {
        *error = "the stream ended before an update";
        return false;
    }
    if (head[0] != 0) {
        *error = "message type " + std::to_string(head[0]) + " where an update was expected";
        return false;
    }
    uint32_t count = big16(head + 2);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = take(read, context, message, 12);
        if (!r) {
            *error = "the stream ended in rectangle " + std::to_string(i);
            return false;
        }
        uint32_t w = big16(r + 4), h = big16(r + 6);
        auto encoding = static_cast<int32_t>(big32(r + 8));
        size_t bpp = static_cast<size_t>(bytesPerPixel);
        bool ok = true;
        int index = -1;
        switch (encoding) {
        case 0:
            ok = take(read, context, message, w * h * bpp) != nullptr;
            index = 0;
            break;
        case 1:
            ok = take(read, context, message, 4) != nullptr;
            index = 1;
            break;
        case 2:
            ok = takeSubrectangles(read, context, message, bytesPerPixel, 8 + bpp);
            index = 2;
            break;
        case 4:
            ok = takeSubrectangles(read, context, message, bytesPerPixel, 4 + bpp);
            index = 3;
            break;
        case -239: // RichCursor: pixels and mask
            ok = take(read, context, message, w * h * bpp + (w + 7) / 8 * h) != nullptr;
            break;
        case -223: // DesktopSize
            break;
        case -224: // LastRect
            summary->rectangles = static_cast<int>(i) + 1;
            return true;
        default:
            *error = "encoding " + std::to_string(encoding) + " cannot be recorded";
            return false;
        }
        if (!ok) {
            *error = "the stream ended in rectangle " + std::to_string(i);
            return false;
        }
        if (index >= 0) {
            ++summary->byEncoding[index];
            summary->pixels += static_cast<uint64_t>(w) * h;
        }
    }
    summary->rectangles = static_cast<int>(count);
    return true;
}

bool checkFramebufferUpdate(const std::vector<uint8_t>& message, int bytesPerPixel,
                            UpdateSummary* summary, std::string* error) {
    MemoryReader m{message.data(), message.size(), 0};
    std::vector<uint8_t> copy;
    if (!readFramebufferUpdate(readMemory, &m, bytesPerPixel, &copy, summary, error)) return false;
    if (m.at != message.size()) {
        *error = std::to_string(message.size() - m.at) + " bytes follow the update";
        return false;
    }
    return true;
}
