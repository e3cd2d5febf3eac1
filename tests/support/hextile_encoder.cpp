/*
 * Turns a rectangle of a picture into Hextile or ZlibHex bytes. Both public calls go through
 * rectangle(), which writes the header and cuts the area into tiles, and tile() then picks the
 * form for each one: background alone, subrectangles, or raw pixels. The encoder mirrors the two
 * colours the decoder holds and leaves them out when they repeat, and its two deflate streams
 * carry their history from tile to tile. Rectangles must therefore be decoded in the order they
 * were encoded, by one decoder that has seen them all.
 */
#include "tests/support/hextile_encoder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {
constexpr uint8_t kRaw = 1, kBackgroundSpecified = 2, kForegroundSpecified = 4, kAnySubrects = 8,
                  kSubrectsColoured = 16, kZlibRaw = 32, kZlibTile = 64;

void putBig16(std::vector<uint8_t>* out, int v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

struct Subrect {
    int x, y, w, h;
    uint16_t pixel;
};

// Covers every pixel that is not the background with solid rectangles, each
// as wide as its row allows and then as tall as the rows below repeat it.
std::vector<Subrect> findSubrects(const std::vector<uint16_t>& tile, int w, int h, uint16_t bg) {
    std::vector<bool> covered(tile.size(), false);
    auto index = [w](int x, int y) { return static_cast<size_t>(y) * w + x; };
    auto free = [&](int x, int y, uint16_t c) {
        return !covered[index(x, y)] && tile[index(x, y)] == c;
    };
    std::vector<Subrect> found;
    // With background 0 and the rows 0 7 7 0 and 0 7 7 7, the scan stops at (1,0), widens to x1 =
    // 3, and finds the same two pixels below, giving {1, 0, 2, 2, 7}. The 7 left over at (3,1)
    // becomes {3, 1, 1, 1, 7}.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint16_t c = tile[index(x, y)];
            // Pixels inside an earlier rectangle are skipped here, so no two rectangles overlap
            // and their drawing order does not matter.
            if (c == bg || !free(x, y, c)) continue;
            int x1 = x + 1;
            while (x1 < w && free(x1, y, c))
                ++x1;
            int y1 = y + 1;
            for (; y1 < h; ++y1) {
                bool same = true;
                for (int i = x; i < x1 && same; ++i)
                    same = free(i, y1, c);
                if (!same) break;
            }
            for (int j = y; j < y1; ++j)
                for (int i = x; i < x1; ++i)
                    covered[index(i, j)] = true;
            found.push_back({x, y, x1 - x, y1 - y, c});
        }
    }
    return found;
}
} // namespace

DeflateStream::DeflateStream() {
    if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflateInit failed");
}

DeflateStream::~DeflateStream() {
    deflateEnd(&stream_);
}

std::vector<uint8_t> DeflateStream::compress(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    uint8_t chunk[1024];
    // zlib declares next_in without const, though deflate() does not write through it.
    stream_.next_in = const_cast<Bytef*>(data.data());
    stream_.avail_in = static_cast<uInt>(data.size());
    // Until the flush leaves room to spare, zlib may still have output to give.
    do {
        stream_.next_out = chunk;
        stream_.avail_out = sizeof chunk;
        // Z_BUF_ERROR is let through: it comes when the last chunk was filled exactly and nothing
        // remains, and the loop then ends with an untouched chunk.
        if (deflate(&stream_, Z_SYNC_FLUSH) == Z_STREAM_ERROR)
            throw std::runtime_error("deflate failed");
        // What was written is the chunk less the room left: 724 bytes free out of 1024 means 300
        // to append.
        out.insert(out.end(), chunk, chunk + (sizeof chunk - stream_.avail_out));
    } while (stream_.avail_out == 0);
    return out;
}

void HextileEncoder::hextile(std::vector<uint8_t>* out, const ClientPicture& picture, int x, int y,
                             int width, int height) {
    rectangle(out, picture, x, y, width, height, false);
}

void HextileEncoder::zlibHex(std::vector<uint8_t>* out, const ClientPicture& picture, int x, int y,
                             int width, int height) {
    rectangle(out, picture, x, y, width, height, true);
}

void HextileEncoder::putPixel(std::vector<uint8_t>* out, uint16_t pixel) const {
    out->push_back(static_cast<uint8_t>(pixel)); // little-endian client pixels
    if (bpp_ == 2) out->push_back(static_cast<uint8_t>(pixel >> 8));
}

void HextileEncoder::rectangle(std::vector<uint8_t>* out, const ClientPicture& picture, int x,
                               int y, int width, int height, bool zlibHex) {
    putBig16(out, x);
    putBig16(out, y);
    putBig16(out, width);
    putBig16(out, height);
    int32_t encoding = zlibHex ? 8 : 5;
    // The encoding number is 32 bits wide, high half first; for 5 and 8 that half is 0.
    putBig16(out, encoding >> 16);
    putBig16(out, encoding);
    // Tiles go left to right, then down, and those at the right and bottom edges are cut short: a
    // width of 40 gives 16, 16 and 8.
    for (int ty = y; ty < y + height; ty += 16)
        for (int tx = x; tx < x + width; tx += 16)
            tile(out, picture, tx, ty, std::min(16, x + width - tx), std::min(16, y + height - ty),
                 zlibHex);
}

void HextileEncoder::tile(std::vector<uint8_t>* out, const ClientPicture& picture, int x, int y,
                          int w, int h, bool zlibHex) {
    std::vector<uint16_t> pixels;
    std::map<uint16_t, int> counts;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            pixels.push_back(picture.at(x + i, y + j));
            ++counts[pixels.back()];
        }
    }
    std::vector<uint8_t> raw;
    for (uint16_t p : pixels)
        putPixel(&raw, p);

    // The commonest colour is the background; with one other colour the
    // subrectangles are plain, with more each carries its own.
    uint16_t bg = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                      return a.second < b.second;
                  })->first;
    std::vector<Subrect> subrects = findSubrects(pixels, w, h, bg);
    // counts includes the background, so more than two entries means at least two other colours.
    bool coloured = counts.size() > 2;
    // Put to use only when the tile is not coloured, where the subrectangles all share this pixel.
    uint16_t fg = subrects.empty() ? 0 : subrects[0].pixel;

    uint8_t sub = 0;
    std::vector<uint8_t> body;
    // The known flag matters for the first tile: background_ starts at 0, which is also a valid
    // pixel, and a decoder that has been sent nothing must be told it.
    if (!backgroundKnown_ || bg != background_) {
        sub |= kBackgroundSpecified;
        putPixel(&body, bg);
    }
    if (!subrects.empty()) {
        sub |= kAnySubrects;
        if (coloured) {
            sub |= kSubrectsColoured;
        } else if (!foregroundKnown_ || fg != foreground_) {
            sub |= kForegroundSpecified;
            putPixel(&body, fg);
        }
        // One byte holds the count: the background takes at least one of the 256 pixels, which
        // leaves 255 subrectangles at the most.
        body.push_back(static_cast<uint8_t>(subrects.size()));
        for (const Subrect& s : subrects) {
            if (coloured) putPixel(&body, s.pixel);
            // Two coordinates share a byte, x in the high half, and sizes are stored less one so
            // that 16 fits in four bits. A subrectangle at (3,2) that is 5 wide and 1 high becomes
            // 0x32 0x40.
            body.push_back(static_cast<uint8_t>(s.x << 4 | s.y));
            body.push_back(static_cast<uint8_t>((s.w - 1) << 4 | (s.h - 1)));
        }
    }

    // Raw when the subrectangles would take no less; the colours the decoder
    // holds stay as they were.
    if (subrects.size() > 255 || body.size() >= raw.size()) {
        // A tie goes to raw as well: a tile of one pixel with a new background, at one byte a
        // pixel, has a body of 1 byte against 1 raw byte.
        ++forms_.raw;
        if (zlibHex && static_cast<int>(raw.size()) >= compressFrom) {
            ++forms_.compressedRaw;
            // Raw tiles and subrectangle bodies have a stream each, and the decoder needs two
            // matching inflate streams. Data put through the wrong one would break the history for
            // later tiles.
            std::vector<uint8_t> packed = rawStream_.compress(raw);
            out->push_back(kZlibRaw);
            putBig16(out, static_cast<int>(packed.size()));
            out->insert(out->end(), packed.begin(), packed.end());
        } else {
            out->push_back(kRaw);
            out->insert(out->end(), raw.begin(), raw.end());
        }
        return;
    }

    // The mirrored colours change only past the raw return above, since a raw tile's bytes never
    // tell the decoder about bg or fg.
    if (sub & kBackgroundSpecified) {
        background_ = bg;
        backgroundKnown_ = true;
    } else {
        ++forms_.backgroundLeftOut;
    }
    if (sub & kForegroundSpecified) {
        foreground_ = fg;
        foregroundKnown_ = true;
    } else if (sub & kAnySubrects && !coloured) {
        ++forms_.foregroundLeftOut;
    }
    if (subrects.empty()) {
        ++forms_.solid;
    } else if (coloured) {
        ++forms_.colouredSubrects;
    } else {
        ++forms_.plainSubrects;
    }

    if (zlibHex && static_cast<int>(body.size()) >= compressFrom) {
        ++forms_.compressedBody;
        std::vector<uint8_t> packed = tileStream_.compress(body);
        // The subencoding bits stay outside the deflated data, next to the bit that marks it, and
        // the length that follows is that of the packed bytes. A solid tile that repeats the
        // background has an empty body and goes out as a single 0 byte while compressFrom is above
        // 0.
        out->push_back(static_cast<uint8_t>(kZlibTile | sub));
        putBig16(out, static_cast<int>(packed.size()));
        out->insert(out->end(), packed.begin(), packed.end());
    } else {
        out->push_back(sub);
        out->insert(out->end(), body.begin(), body.end());
    }
}
