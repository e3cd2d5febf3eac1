/*
 * Cuts one update off a socket by working out how long each rectangle's payload is, without
 * decoding pixels. readServerUpdate reads the message header, then each rectangle header, and
 * payload picks the framing for its encoding. All of them pull bytes through one Reader, which
 * appends to the message and, once a rectangle is set, to that rectangle as well. A failure stops
 * at once and leaves the update partly filled.
 */
#include "fuzz/seeds/server_updates.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace {
// Reads from the socket into both the message and the rectangle being cut.
struct Reader {
    int fd;
    ServerUpdate* update;
    WireRectangle* rect = nullptr;
    const uint8_t* last = nullptr; // the bytes of the last read, valid until the next

    // Blocks until n bytes have come, since recv may return fewer. Growing the message can move
    // its buffer, which is why last holds only until the next read. With n of 0 it succeeds
    // without touching the socket.
    bool read(size_t n) {
        std::vector<uint8_t>& message = update->message;
        size_t at = message.size();
        message.resize(at + n);
        for (size_t got = 0; got < n;) {
            ssize_t r = recv(fd, message.data() + at + got, n - got, 0);
            if (r < 0 && errno == EINTR) continue;
            // Zero means the peer closed the connection. The partial bytes then stay out of the
            // rectangle.
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        if (rect) rect->bytes.insert(rect->bytes.end(), message.begin() + at, message.end());
        last = message.data() + at;
        return true;
    }
    bool byte(uint8_t* v) {
        if (!read(1)) return false;
        *v = last[0];
        return true;
    }
    bool big32(uint32_t* v) {
        if (!read(4)) return false;
        *v = static_cast<uint32_t>(last[0]) << 24 | last[1] << 16 | last[2] << 8 | last[3];
        return true;
    }
    // Tight's one to three bytes.
    bool compactLength(uint32_t* v) {
        // The top bit of the first two bytes says another follows; the third gives all eight bits,
        // for 22 in total. E8 07 gives 104 + 7 * 128 = 1000.
        uint8_t b = 0;
        if (!byte(&b)) return false;
        *v = b & 0x7Fu;
        if (!(b & 0x80)) return true;
        if (!byte(&b)) return false;
        *v |= (b & 0x7Fu) << 7;
        if (!(b & 0x80)) return true;
        if (!byte(&b)) return false;
        *v |= static_cast<uint32_t>(b) << 14;
        return true;
    }
};

// Sizes are signed, so a negative one counts as empty here instead of turning into a huge size_t.
size_t area(const WireRectangle& r) {
    return r.width > 0 && r.height > 0 ? static_cast<size_t>(r.width) * r.height : 0;
}

// A count, a background pixel, then count records of a pixel plus its geometry. Three RRE records
// at 2 bytes per pixel take 4 + 2 + 3 * 10 = 36 bytes.
bool subrectangles(Reader* in, int bpp, int record) {
    uint32_t count = 0;
    return in->big32(&count) && in->read(bpp) && in->read(static_cast<size_t>(count) * record);
}

bool hextile(Reader* in, const WireRectangle& r, int bpp) {
    for (int y = 0; y < r.height; y += 16) {
        for (int x = 0; x < r.width; x += 16) {
            // Tiles at the right and bottom edges are smaller: a width of 40 gives tiles of 16, 16
            // and 8.
            int w = std::min(16, r.width - x), h = std::min(16, r.height - y);
            uint8_t sub = 0;
            if (!in->byte(&sub)) return false;
            // A raw tile holds pixels alone, so its other bits are ignored.
            if (sub & 1) {
                if (!in->read(static_cast<size_t>(w) * h * bpp)) return false;
                continue;
            }
            if ((sub & 2 && !in->read(bpp)) || (sub & 4 && !in->read(bpp))) return false;
            if (!(sub & 8)) continue;
            uint8_t count = 0;
            // Each subrectangle takes 2 bytes of geometry, plus a pixel if bit 16 is set: five
            // coloured ones at 1 byte per pixel take 15 bytes.
            if (!in->byte(&count) ||
                !in->read(static_cast<size_t>(count) * ((sub & 16) ? bpp + 2 : 2)))
                return false;
        }
    }
    return true;
}

bool tight(Reader* in, const WireRectangle& r, int bpp, std::string* error) {
    uint8_t control = 0;
    if (!in->byte(&control)) return false;
    // The low four bits reset streams and do not affect the length.
    int type = control >> 4;
    uint32_t length = 0;
    if (type == 8) return in->read(bpp);
    if (type == 9) return in->compactLength(&length) && in->read(length);
    if (type > 9) {
        *error = "Tight compression type " + std::to_string(type);
        return false;
    }
    int bits = bpp * 8;
    if (type & 4) {
        uint8_t filter = 0, size = 0;
        if (!in->byte(&filter)) return false;
        if (filter == 1) {
            if (!in->byte(&size) || !in->read(static_cast<size_t>(size + 1) * bpp)) return false;
            // The size byte is the number of colours less one, so 1 means two colours, packed as
            // one bit per pixel. Filters 0 and 2 keep full pixels.
            bits = size == 1 ? 1 : 8;
        } else if (filter > 2) {
            *error = "Tight filter " + std::to_string(filter);
            return false;
        }
    }
    size_t rowSize = (static_cast<size_t>(bits) * std::max<int>(r.width, 0) + 7) / 8;
    size_t raw = rowSize * std::max<int>(r.height, 0);
    // Data under 12 bytes before compression comes plain, with no length. A two-colour rectangle
    // 10 wide has 2-byte rows: 5 rows make 10 bytes, sent plain, but 6 make 12 and carry a length.
    if (raw < 12) return in->read(raw);
    return in->compactLength(&length) && in->read(length);
}

bool payload(Reader* in, const WireRectangle& r, int bpp, std::string* error) {
    switch (r.encoding) {
    case 0:
        return in->read(area(r) * bpp);
    case 1:
        return in->read(4);
    case 2:
        return subrectangles(in, bpp, bpp + 8);
    case 4:
        return subrectangles(in, bpp, bpp + 4);
    case 5:
        return hextile(in, r, bpp);
    case 6: {
        uint32_t length = 0;
        return in->big32(&length) && in->read(length);
    }
    case 7:
        return tight(in, r, bpp, error);
    case -239: // RichCursor: pixels and mask
        // Mask rows are padded to whole bytes: a 10 by 4 cursor at 1 byte per pixel takes 40 + 8
        // bytes.
        return in->read(area(r) * bpp + static_cast<size_t>((r.width + 7) / 8) * r.height);
    case -240: // XCursor: two colours, bitmap and mask
        // An empty cursor leaves out even the 6 colour bytes.
        return area(r) == 0 || in->read(6 + 2 * static_cast<size_t>((r.width + 7) / 8) * r.height);
    case -223: // DesktopSize
    case -224: // LastRect
        return true;
    // An unknown encoding has no known length, so the next rectangle could not be found.
    default:
        *error = "encoding " + std::to_string(r.encoding);
        return false;
    }
}
} // namespace

bool readServerUpdate(int fd, int bytesPerPixel, ServerUpdate* update, std::string* error) {
    *update = ServerUpdate{};
    Reader in{fd, update};
    if (!in.read(4)) {
        *error = "the server closed the connection";
        return false;
    }
    if (in.last[0] != 0) {
        *error = "message type " + std::to_string(in.last[0]) + " instead of an update";
        return false;
    }
    int count = in.last[2] << 8 | in.last[3];
    for (int i = 0; i < count; ++i) {
        update->rectangles.emplace_back();
        WireRectangle& r = update->rectangles.back();
        // Set anew each round, as emplace_back may move the rectangles, and before the header is
        // read so that those 12 bytes are kept too.
        in.rect = &r;
        if (!in.read(12)) {
            *error = "the server closed the connection in an update";
            return false;
        }
        const uint8_t* h = in.last;
        r.x = static_cast<int16_t>(h[0] << 8 | h[1]);
        r.y = static_cast<int16_t>(h[2] << 8 | h[3]);
        r.width = static_cast<int16_t>(h[4] << 8 | h[5]);
        r.height = static_cast<int16_t>(h[6] << 8 | h[7]);
        r.encoding = static_cast<int32_t>(static_cast<uint32_t>(h[8]) << 24 | h[9] << 16 |
                                          h[10] << 8 | h[11]);
        if (!payload(&in, r, bytesPerPixel, error)) {
            // A short read sets no text of its own, so error must come in empty for this one to
            // appear.
            if (error->empty()) *error = "the server closed the connection in a rectangle";
            return false;
        }
        // LastRect ends the update before count is reached, and stays in the list itself.
        if (r.encoding == -224) break;
    }
    return true;
}
