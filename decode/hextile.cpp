// Hextile and ZlibHex: the rectangle in 16 x 16 tiles, each either raw pixels
// or a background with subrectangles; ZlibHex may also send a tile's raw
// pixels or its whole body deflated, through two streams kept for the connection.
#include "decode/decoder_state.h"
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "decode/zlib_streams.h"
#include "net/transport.h"
#include "net/wire.h"
#include "state/session_state.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kTileSize = 16;

// Sub-encoding bits.
constexpr uint8_t kRaw = 1, kBackgroundSpecified = 2, kForegroundSpecified = 4, kAnySubrects = 8,
                  kSubrectsColoured = 16, kZlibRaw = 32, kZlibTile = 64;

// Room inflate gets for a compressed body beyond the tile's raw size.
constexpr int kTileBodySlack = 20;

// The longest body a tile can describe: both colours, the count and 255
// coloured subrectangles of 2-byte pixels. An inflated body is walked without
// comparing it with what was inflated, so the walk stays inside bulkBuffer
// because this does.
constexpr int kLongestTileBody = 2 * 2 + 1 + 255 * (2 + 2);
static_assert(kLongestTileBody <= kBulkBufferSize);
static_assert(kLongestTileBody <= kHeaderBufferSize);
static_assert((kTileSize * kTileSize + 2) * 2 + kTileBodySlack <= kBulkBufferSize);
static_assert(0xFFFF <= kInflateInputBufferSize); // the 16-bit compressed length

// Both encodings' tiles may leave the colours out, so they live on from tile
// to tile and from rectangle to rectangle.
uint8_t background[2], foreground[2];

z_stream ZlibHexRawStream, ZlibHexTileStream;
bool rawStreamReady, tileStreamReady;

struct Tile {
    int x, y, width, height;
    // Set when the rectangle lies inside the frame buffer: the tile's fills
    // then need no clipping.
    const InsideArea* area = nullptr;
    int areaX = 0, areaY = 0; // the tile's top-left in the area
};

// A fill of the tile, (x, y) relative to its top-left and kept inside it.
void fillTile(const Tile& t, int x, int y, int width, int height, const uint8_t* pixel, int bpp) {
    if (t.area)
        fillArea(*t.area, t.areaX + x, t.areaY + y, width, height, clientToDevice(pixel, bpp));
    else
        FillPixels(t.x + x, t.y + y, width, height, pixel);
}

// The tile's raw pixels, from bulkBuffer.
void putTile(const Tile& t, int bpp) {
    if (t.area)
        putArea(*t.area, t.areaX, t.areaY, t.width, t.height, bulkBuffer, bpp);
    else
        PutPixels(t.x, t.y, t.width, t.height);
}

// Subrectangles are kept inside their tile: in a narrow last tile a nibble
// can reach up to 15 pixels past it.
void fillSubrectangle(const Tile& t, const uint8_t* pixel, uint8_t xy, uint8_t wh, int bpp) {
    int x = xy >> 4, y = xy & 0xF;
    int x1 = std::min(x + (wh >> 4) + 1, t.width);
    int y1 = std::min(y + (wh & 0xF) + 1, t.height);
    fillTile(t, x, y, x1 - x, y1 - y, pixel, bpp);
}

void drawSubrectangles(const Tile& t, const uint8_t* at, int count, bool coloured, int bpp) {
    if (!coloured) {
        for (int i = 0; i < count; ++i, at += 2)
            fillSubrectangle(t, foreground, at[0], at[1], bpp);
        return;
    }
    for (int i = 0; i < count; ++i, at += bpp + 2)
        fillSubrectangle(t, at, at[bpp], at[bpp + 1], bpp);
}

// A body from the socket, each part received as its bit announces it, so a
// stream that stops early leaves what the parts before it drew.
int receiveTileBody(const Tile& t, uint8_t sub, int bpp) {
    if (sub & kBackgroundSpecified && recvExact(background, bpp)) return -1;
    fillTile(t, 0, 0, t.width, t.height, background, bpp);
    if (sub & kForegroundSpecified && recvExact(foreground, bpp)) return -1;
    if (!(sub & kAnySubrects)) return 0;
    uint8_t count = 0;
    if (recvExact(&count, 1)) return -1;
    bool coloured = sub & kSubrectsColoured;
    if (recvExact(headerBuffer, count * (coloured ? bpp + 2 : 2))) return -1;
    drawSubrectangles(t, headerBuffer, count, coloured, bpp);
    return 0;
}

// The same body inflated into bulkBuffer. Its inflated length is not checked:
// a short one leaves the rest of the walk to whatever bulkBuffer held before.
void walkTileBody(const Tile& t, uint8_t sub, int bpp) {
    const uint8_t* at = bulkBuffer;
    if (sub & kBackgroundSpecified) {
        memcpy(background, at, static_cast<size_t>(bpp));
        at += bpp;
    }
    fillTile(t, 0, 0, t.width, t.height, background, bpp);
    if (sub & kForegroundSpecified) {
        memcpy(foreground, at, static_cast<size_t>(bpp));
        at += bpp;
    }
    if (sub & kAnySubrects) {
        int count = *at++;
        drawSubrectangles(t, at, count, sub & kSubrectsColoured, bpp);
    }
}

// The 16-bit length, the deflate data, and one inflate into bulkBuffer.
int receiveAndInflate(z_stream* stream, bool* ready, int room) {
    uint8_t length[2];
    if (recvExact(length, 2)) return -1;
    uint16_t n = readBig16(length);
    if (recvExact(InflateInputBuffer, n)) return -1;
    auto out = static_cast<uint32_t>(room);
    if (inflateInto(stream, ready, InflateInputBuffer, n, bulkBuffer, out) < 0) {
        recordProtocolError("Error inflating data");
        return -1;
    }
    return 0;
}

int decodeTile(const Tile& t, bool zlibHex, int bpp) {
    uint8_t sub = 0;
    if (recvExact(&sub, 1)) return -1;
    int area = t.width * t.height;
    if (sub & kRaw) { // every other bit is ignored
        if (recvExact(bulkBuffer, area * bpp)) return -1;
        putTile(t, bpp);
        return 0;
    }
    if (zlibHex && sub & kZlibRaw) { // tested before the compressed body
        if (receiveAndInflate(&ZlibHexRawStream, &rawStreamReady, (area + 2) * bpp)) return -1;
        putTile(t, bpp);
        return 0;
    }
    if (zlibHex && sub & kZlibTile) {
        if (receiveAndInflate(&ZlibHexTileStream, &tileStreamReady,
                              (area + 2) * bpp + kTileBodySlack))
            return -1;
        walkTileBody(t, sub, bpp);
        return 0;
    }
    return receiveTileBody(t, sub, bpp);
}

// Tiles left to right, rows of tiles top to bottom; only the last column and
// row may be smaller than 16. A failed tile ends the rectangle.
void decodeTiles(bool zlibHex) {
    int bpp = session.bytesPerPixel();
    int left = rectHeader.rectX, top = rectHeader.rectY;
    int right = left + rectHeader.rectWidth, bottom = top + rectHeader.rectHeight;
    InsideArea area;
    bool inside = insideAreaOf(left, top, rectHeader.rectWidth, rectHeader.rectHeight, &area);
    for (int y = top; y < bottom; y += kTileSize) {
        for (int x = left; x < right; x += kTileSize) {
            Tile t{x, y, std::min(kTileSize, right - x), std::min(kTileSize, bottom - y)};
            t.area = inside ? &area : nullptr;
            t.areaX = x - left;
            t.areaY = y - top;
            if (decodeTile(t, zlibHex, bpp)) return;
        }
    }
}
} // namespace

void decodeHextile() {
    decodeTiles(false);
}

void decodeZlibHex() {
    decodeTiles(true);
}

void resetHextileState() {
    releaseInflateStream(&ZlibHexRawStream, &rawStreamReady);
    releaseInflateStream(&ZlibHexTileStream, &tileStreamReady);
    // A new connection starts from black, not from the last one's colours.
    memset(background, 0, sizeof background);
    memset(foreground, 0, sizeof foreground);
}
