/*
 * Finds where an update ends by walking through its rectangles, since the message carries no total
 * length. Bytes come from a callback and are appended to the message, while counts go to the
 * summary and, if wanted, positions and decoder steps to the layout. Pixels are not decoded and
 * compressed data is not inflated; only the fields that determine lengths are interpreted.
 * checkFramebufferUpdate does the same walk over bytes in memory and also requires that none are
 * left over.
 */
#include "tools/record/update_framing.h"

#include "net/rfb_numbers.h"

#include <cstring>

namespace {
uint32_t big16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] << 8 | p[1]);
}
uint32_t big32(const uint8_t* p) {
    return big16(p) << 16 | big16(p + 2);
}

// One message being read: where its bytes come from, where they go, and what
// is noted about them.
struct Framing {
    ReadExactFn read;
    void* context;
    std::vector<uint8_t>* message;
    size_t bytesPerPixel;
    UpdateSummary* summary;
    // May be null, in which case note does nothing.
    UpdateLayout* layout;
};

// Appends n bytes read through the source to the message; a pointer to them,
// valid until the next take, or null.
const uint8_t* take(const Framing& f, size_t n) {
    size_t at = f.message->size();
    // Growing the vector may move it, which is why earlier pointers become invalid. On a failed
    // read the added bytes stay in the message.
    f.message->resize(at + n);
    if (n > 0 && !f.read(f.context, f.message->data() + at, n)) return nullptr;
    return f.message->data() + at;
}

void note(const Framing& f, const LibraryStep& step) {
    if (f.layout) f.layout->steps.push_back(step);
}

// Takes n bytes of compressed data and notes them as one inflate with `stream`.
bool takeDeflated(const Framing& f, uint8_t stream, uint32_t n, uint32_t inflatedBytes) {
    // Taken before the data is appended, so it is the index of the first compressed byte.
    auto offset = static_cast<uint32_t>(f.message->size());
    if (!take(f, n)) return false;
    note(f, {LibraryStep::Inflate, stream, offset, n, inflatedBytes, 0, 0});
    return true;
}

// RRE and CoRRE: a count, a background pixel and count records of recordSize.
bool takeSubrectangles(const Framing& f, size_t recordSize) {
    const uint8_t* head = take(f, 4 + f.bytesPerPixel);
    // The count is read from head before take runs and possibly moves the buffer.
    return head && take(f, big32(head) * recordSize);
}

// Hextile and ZlibHex tiles: raw, compressed (ZlibHex bits 5 and 6, each with
// its stream and the room the decoder gives inflate), or a plain body.
bool takeTile(const Framing& f, uint32_t w, uint32_t h, bool zlibHex) {
    const uint8_t* head = take(f, 1);
    if (!head) return false;
    uint8_t sub = head[0];
    size_t bpp = f.bytesPerPixel;
    // For a full 16 x 16 tile at 2 bytes a pixel this is 258 * 2 = 516 bytes, and 536 with the
    // extra 20 for the tile stream.
    auto room = static_cast<uint32_t>((w * h + 2) * bpp);
    // A raw tile ignores the other bits, so this test must come first.
    if (sub & 1) return take(f, w * h * bpp) != nullptr;
    if (zlibHex && sub & (32 | 64)) {
        const uint8_t* length = take(f, 2);
        if (!length) return false;
        bool raw = sub & 32; // tested first, as the decoder does
        return takeDeflated(f, raw ? kZlibHexRawStream : kZlibHexTileStream, big16(length),
                            raw ? room : room + 20);
    }
    // Bits 2 and 4 each announce one pixel, the background and the foreground.
    size_t colours = (sub & 2 ? bpp : 0) + (sub & 4 ? bpp : 0);
    if (!take(f, colours)) return false;
    if (!(sub & 8)) return true;
    const uint8_t* count = take(f, 1);
    // A subrectangle takes two bytes for position and size, plus its own pixel if bit 16 is set.
    // Three coloured ones at 2 bytes a pixel take 3 * 4 = 12 bytes.
    return count && take(f, count[0] * (sub & 16 ? bpp + 2 : 2));
}

bool takeTiles(const Framing& f, uint32_t w, uint32_t h, bool zlibHex) {
    for (uint32_t y = 0; y < h; y += 16)
        for (uint32_t x = 0; x < w; x += 16)
            if (!takeTile(f, w - x < 16 ? w - x : 16, h - y < 16 ? h - y : 16, zlibHex))
                return false;
    return true;
}

// Reads a length of one to three bytes, lowest 7 bits first, where the top bit of the first two
// says that another follows. The third gives all 8 bits, so the largest value is 4194303. For
// example, 90 4E is 16 + 78 * 128 = 10000.
bool takeCompactLength(const Framing& f, uint32_t* value) {
    *value = 0;
    for (int i = 0; i < 3; ++i) {
        const uint8_t* b = take(f, 1);
        if (!b) return false;
        *value |= static_cast<uint32_t>(i < 2 ? b[0] & 0x7F : b[0]) << (7 * i);
        if (i < 2 && !(b[0] & 0x80)) break;
    }
    return true;
}

// Tight's pixels are client pixels here: the formats recorded are 8 and 16 bits.
bool takeTight(const Framing& f, uint32_t w, uint32_t h, std::string* error) {
    const uint8_t* head = take(f, 1);
    if (!head) return false;
    uint8_t control = head[0];
    // The low four bits each ask for a stream to be reset. They are noted before the rectangle's
    // own data, so that a replay of the steps resets a stream before inflating with it.
    for (int k = 0; k < 4; ++k)
        if (control >> k & 1)
            note(f, {LibraryStep::ResetStream, static_cast<uint8_t>(kTightStream0 + k), 0, 0, 0, 0,
                     0});
    int type = control >> 4;
    size_t bpp = f.bytesPerPixel;
    uint32_t length = 0;
    // A fill is a single pixel for the whole rectangle.
    if (type == 8) return take(f, bpp) != nullptr;
    if (type == 9) {
        if (!takeCompactLength(f, &length)) return false;
        auto offset = static_cast<uint32_t>(f.message->size());
        if (!take(f, length)) return false;
        note(f, {LibraryStep::Jpeg, 0, offset, length, 0, static_cast<uint16_t>(w),
                 static_cast<uint16_t>(h)});
        ++f.summary->jpegRectangles;
        return true;
    }
    if (type > 9) {
        *error = "Tight sub-encoding " + std::to_string(type);
        return false;
    }
    // Bits per pixel of the data before compression. Only a palette changes it; the other accepted
    // filters keep the full pixel size.
    size_t bits = bpp * 8;
    if (type & 4) {
        const uint8_t* filter = take(f, 1);
        if (!filter) return false;
        if (filter[0] == 1) {
            const uint8_t* size = take(f, 1);
            if (!size) return false;
            // The byte holds the number of colours less one. Two colours need one bit a pixel,
            // other palettes a whole byte.
            size_t colours = size[0] + 1u;
            if (!take(f, colours * bpp)) return false;
            bits = colours == 2 ? 1 : 8;
        } else if (filter[0] > 2) {
            *error = "Tight filter " + std::to_string(filter[0]);
            return false;
        }
    }
    // Each row is padded to whole bytes. With two colours and a width of 20 a row is 3 bytes, so 3
    // rows make 9 bytes, which are sent uncompressed without a length, while 4 rows make 12 and
    // have one.
    auto rows = static_cast<uint32_t>((bits * w + 7) / 8 * h);
    if (rows < 12) return take(f, rows) != nullptr;
    if (!takeCompactLength(f, &length)) return false;
    // An empty block has nothing to inflate, so no step is noted. Otherwise the low two bits of
    // the type select the stream.
    return length == 0 ||
           takeDeflated(f, static_cast<uint8_t>(kTightStream0 + (type & 3)), length, rows);
}

// The payload of one rectangle; its counting index, or -1 for pseudo-encodings.
bool takePayload(const Framing& f, int32_t encoding, uint32_t w, uint32_t h, int* index,
                 std::string* error) {
    size_t bpp = f.bytesPerPixel;
    // The error is set only for content that cannot be handled. When the source runs out it stays
    // empty, and readFramebufferUpdate supplies the text.
    switch (encoding) {
    case encodingRaw:
        *index = kRecordedRaw;
        return take(f, w * h * bpp) != nullptr;
    case encodingCopyRect:
        *index = kRecordedCopyRect;
        return take(f, 4) != nullptr;
    case encodingRre:
        *index = kRecordedRre;
        // Each record is a pixel and four 16-bit numbers; in CoRRE the four are single bytes.
        return takeSubrectangles(f, 8 + bpp);
    case encodingCorre:
        *index = kRecordedCorre;
        return takeSubrectangles(f, 4 + bpp);
    case encodingHextile:
        *index = kRecordedHextile;
        return takeTiles(f, w, h, false);
    case encodingZlib: {
        *index = kRecordedZlib;
        const uint8_t* length = take(f, 4);
        return length &&
               takeDeflated(f, kZlibStream, big32(length), static_cast<uint32_t>(w * h * bpp));
    }
    case encodingTight:
        *index = kRecordedTight;
        return takeTight(f, w, h, error);
    case encodingZlibHex:
        *index = kRecordedZlibHex;
        return takeTiles(f, w, h, true);
    case pseudoEncodingRichCursor: // pixels and mask
        // The mask has one bit a pixel, with its rows padded to whole bytes.
        return take(f, w * h * bpp + (w + 7) / 8 * h) != nullptr;
    case pseudoEncodingDesktopSize:
        return true;
    default:
        *error = "encoding " + std::to_string(encoding) + " cannot be recorded";
        return false;
    }
}

struct MemoryReader {
    const uint8_t* data;
    size_t size, at;
};

bool readMemory(void* context, uint8_t* into, size_t n) {
    auto* m = static_cast<MemoryReader*>(context);
    // Compares with what remains, since at never passes size and the subtraction cannot wrap.
    if (m->size - m->at < n) return false;
    memcpy(into, m->data + m->at, n);
    m->at += n;
    return true;
}
} // namespace

// Appends to message without clearing it, and the layout's offsets are indexes into it, so both
// callers here pass it empty.
bool readFramebufferUpdate(ReadExactFn read, void* context, int bytesPerPixel,
                           std::vector<uint8_t>* message, UpdateSummary* summary,
                           std::string* error, UpdateLayout* layout) {
    *summary = UpdateSummary{};
    error->clear();
    if (layout) *layout = UpdateLayout{};
    Framing f{read, context, message, static_cast<size_t>(bytesPerPixel), summary, layout};
    const uint8_t* head = take(f, 4);
    if (!head) {
        *error = "the stream ended before an update";
        return false;
    }
    if (head[0] != msgTypeFramebufferUpdate) {
        *error = "message type " + std::to_string(head[0]) + " where an update was expected";
        return false;
    }
    uint32_t count = big16(head + 2);
    for (uint32_t i = 0; i < count; ++i) {
        size_t start = message->size();
        const uint8_t* r = take(f, kRectangleHeaderSize);
        if (!r) {
            *error = "the stream ended in rectangle " + std::to_string(i);
            return false;
        }
        // The header is copied out now because reading the payload may move the bytes r points to.
        RectangleSpan span{static_cast<uint16_t>(big16(r)),
                           static_cast<uint16_t>(big16(r + 2)),
                           static_cast<uint16_t>(big16(r + 4)),
                           static_cast<uint16_t>(big16(r + 6)),
                           static_cast<int32_t>(big32(r + 8)),
                           start,
                           0};
        // LastRect ends the update whatever count says, as a server may send it when it did not
        // know the number beforehand. It is included in the total, so at index 4 the total is 5,
        // but it gets no span in the layout.
        if (span.encoding == pseudoEncodingLastRect) {
            summary->rectangles = static_cast<int>(i) + 1;
            return true;
        }
        int index = -1;
        if (!takePayload(f, span.encoding, span.width, span.height, &index, error)) {
            if (error->empty()) *error = "the stream ended in rectangle " + std::to_string(i);
            return false;
        }
        span.size = message->size() - start;
        if (layout) layout->rectangles.push_back(span);
        // Pseudo-encodings leave index at -1: they are in the layout and the total, but not in the
        // counts by encoding or the pixels.
        if (index >= 0) {
            ++summary->byEncoding[index];
            summary->pixels += static_cast<uint64_t>(span.width) * span.height;
        }
    }
    summary->rectangles = static_cast<int>(count);
    return true;
}

bool checkFramebufferUpdate(const std::vector<uint8_t>& message, int bytesPerPixel,
                            UpdateSummary* summary, std::string* error, UpdateLayout* layout) {
    MemoryReader m{message.data(), message.size(), 0};
    std::vector<uint8_t> copy;
    if (!readFramebufferUpdate(readMemory, &m, bytesPerPixel, &copy, summary, error, layout))
        return false;
    // A walk that succeeds but stops early means the buffer holds more than one update, so it is
    // refused.
    if (m.at != message.size()) {
        *error = std::to_string(message.size() - m.at) + " bytes follow the update";
        return false;
    }
    return true;
}
