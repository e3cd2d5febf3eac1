/*
 * Walks a recorded server stream once from front to back and counts what it passes. The handshake
 * is read first, then one message after another until the bytes run out or something unknown turns
 * up; an update passes each rectangle to the skipper for its encoding. They share one Reader,
 * whose `ok` stays false after the first short read, so a caller can chain several skips and test
 * only the last. The tally is returned either way, with error text for something unknown but none
 * for a stream that ends early.
 */
#include "tests/support/stream_tally.h"

namespace {
// A read position over the recorded bytes; every read past the end fails and
// leaves `ok` false from then on.
struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool ok = true;

    bool skip(size_t n) {
        // Compares with what is left instead of adding to `at`, so a huge length from the stream
        // cannot wrap past the check.
        ok = ok && size - at >= n;
        if (ok) at += n;
        return ok;
    }
    uint32_t big(int bytes) {
        uint32_t v = 0;
        // A failed read returns 0, which looks like a real zero; `ok` tells them apart.
        if (!skip(static_cast<size_t>(bytes))) return 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | data[at - static_cast<size_t>(bytes) + static_cast<size_t>(i)];
        return v;
    }
    // Tight's 1 to 3 byte length.
    uint32_t compact() {
        uint32_t v = 0;
        for (int i = 0; i < 3 && ok; ++i) {
            uint32_t b = big(1);
            // Seven bits from each of the first two bytes, low group first, then all eight of the
            // third: 0x90 0x4E is 16 + (78 << 7) = 10000.
            v |= (i < 2 ? b & 0x7F : b) << (7 * i);
            if (i < 2 && !(b & 0x80)) break;
        }
        return v;
    }
};

struct Rect {
    int x, y, w, h;
    int32_t encoding;
};

bool skipTight(Reader& in, const Rect& r, int bpp, StreamTally* t) {
    uint32_t control = in.big(1);
    uint32_t type = control >> 4;
    if (type == 8) {
        ++t->tightFill;
        return in.skip(static_cast<size_t>(bpp));
    }
    if (type == 9) {
        ++t->tightJpeg;
        t->jpegPixels += static_cast<int64_t>(r.w) * r.h;
        return in.skip(in.compact());
    }
    if (type > 9) {
        t->error = "Tight type " + std::to_string(type);
        return false;
    }
    // Without bit 6 there is no filter byte, and the copy filter applies.
    uint32_t filter = control & 0x40 ? in.big(1) : 0;
    int bits = bpp * 8;
    if (filter == 0) {
        ++t->tightCopy;
    } else if (filter == 1) {
        ++t->tightPalette;
        uint32_t colours = in.big(1) + 1;
        in.skip(colours * static_cast<uint32_t>(bpp));
        // Two colours pack to one bit a pixel; otherwise each pixel is an index byte.
        bits = colours == 2 ? 1 : 8;
    } else if (filter == 2) {
        ++t->tightGradient;
    } else {
        t->error = "Tight filter " + std::to_string(filter);
        return false;
    }
    size_t rowSize = (static_cast<size_t>(bits) * static_cast<size_t>(r.w) + 7) / 8;
    size_t rawSize = rowSize * static_cast<size_t>(r.h);
    // Fewer than 12 bytes are sent bare, without a length: a 10 x 1 two-colour rectangle takes (10
    // + 7) / 8 = 2 bytes and is skipped directly.
    return in.skip(rawSize < 12 ? rawSize : in.compact());
}

bool skipHextile(Reader& in, const Rect& r, int bpp) {
    for (int ty = 0; ty < r.h && in.ok; ty += 16)
        for (int tx = 0; tx < r.w && in.ok; tx += 16) {
            size_t tw = static_cast<size_t>(r.w - tx < 16 ? r.w - tx : 16);
            size_t th = static_cast<size_t>(r.h - ty < 16 ? r.h - ty : 16);
            uint32_t sub = in.big(1);
            if (sub & 1) {
                // A raw tile holds nothing but pixels, so the other bits are not looked at.
                in.skip(tw * th * static_cast<size_t>(bpp));
                continue;
            }
            if (sub & 2) in.skip(static_cast<size_t>(bpp));
            if (sub & 4) in.skip(static_cast<size_t>(bpp));
            if (sub & 8) {
                uint32_t n = in.big(1);
                // Two bytes of position and size, after a pixel of its own when the mask has 16
                // set.
                in.skip(n * static_cast<uint32_t>(sub & 16 ? bpp + 2 : 2));
            }
        }
    return in.ok;
}

// Skips one rectangle's data and counts it; false at the end of the data or
// at something not understood. *last is set by a LastRect.
bool skipRect(Reader& in, const Rect& r, int bpp, StreamTally* t, bool* last) {
    size_t area = static_cast<size_t>(r.w) * static_cast<size_t>(r.h);
    switch (r.encoding) {
    case 0:
        ++t->raw;
        return in.skip(area * static_cast<size_t>(bpp));
    case 1:
        ++t->copyRect;
        return in.skip(4);
    case 2:
    case 4: {
        bool co = r.encoding == 4;
        ++(co ? t->coRre : t->rre);
        uint32_t n = in.big(4);
        in.skip(static_cast<size_t>(bpp));
        return in.skip(n * static_cast<uint32_t>(bpp + (co ? 4 : 8)));
    }
    case 5:
        ++t->hextile;
        return skipHextile(in, r, bpp);
    case 6:
        ++t->zlib;
        return in.skip(in.big(4));
    case 7:
        ++t->tight;
        return skipTight(in, r, bpp, t);
    case -224:
        ++t->lastRect;
        *last = true;
        return in.ok;
    case -223:
        ++t->desktopSize;
        return in.ok;
    case -239:
        ++t->cursor;
        return in.skip(area * static_cast<size_t>(bpp) +
                       static_cast<size_t>((r.w + 7) / 8) * static_cast<size_t>(r.h));
    case -240:
        ++t->cursor;
        // An empty cursor carries nothing, not even its two 3-byte colours; otherwise two bitmaps
        // follow them.
        return area == 0 ||
               in.skip(6 + 2 * static_cast<size_t>((r.w + 7) / 8) * static_cast<size_t>(r.h));
    }
    t->error = "encoding " + std::to_string(r.encoding);
    return false;
}

bool readUpdate(Reader& in, int bpp, StreamTally* t) {
    in.skip(1);
    uint32_t count = in.big(2);
    for (uint32_t i = 0; i < count && in.ok; ++i) {
        Rect r;
        r.x = static_cast<int>(in.big(2));
        r.y = static_cast<int>(in.big(2));
        r.w = static_cast<int>(in.big(2));
        r.h = static_cast<int>(in.big(2));
        r.encoding = static_cast<int32_t>(in.big(4));
        bool last = false;
        if (!in.ok || !skipRect(in, r, bpp, t, &last)) return false;
        if (last) {
            ++t->endedByLastRect;
            break;
        }
    }
    // A LastRect also gets here; an update cut short does not.
    if (in.ok) ++t->updates;
    return in.ok;
}

// Version, 4-byte security type (1 none, 2 VNC authentication), the result
// of the authentication, ServerInit.
bool readHandshake(Reader& in, StreamTally* t) {
    in.skip(12);
    uint32_t security = in.big(4);
    if (in.ok && security != 1 && security != 2) {
        t->error = "security type " + std::to_string(security);
        return false;
    }
    // The 16-byte challenge and the 4-byte result; the viewer's answer travels the other way.
    if (security == 2) in.skip(16 + 4);
    in.skip(2 + 2 + 16);
    return in.skip(in.big(4));
}
} // namespace

StreamTally tallyServerStream(const uint8_t* data, size_t size, int bytesPerPixel) {
    StreamTally t;
    Reader in{data, size};
    if (!readHandshake(in, &t)) return t;
    while (in.at < in.size) {
        uint32_t type = in.big(1);
        bool ok = true;
        if (type == 0) {
            ok = readUpdate(in, bytesPerPixel, &t);
        } else if (type == 1) { // colour map entries
            in.skip(3);
            // Six bytes an entry: three 16-bit colour values.
            ok = in.skip(in.big(2) * 6);
        } else if (type == 2) { // bell
        } else if (type == 3) { // cut text
            in.skip(3);
            ok = in.skip(in.big(4));
        } else {
            t.error = "message type " + std::to_string(type);
            ok = false;
        }
        if (!ok) break;
    }
    return t;
}
