#include "decode/frame_buffer.h"

#include "net/transport.h"
#include "state/session_state.h"

#include <algorithm>
#include <cstring>

uint16_t FrameBuffer[kFrameBufferPixels];
uint16_t colourTable8[256];
uint16_t colourTable16[65536];
uint8_t InflateInputBuffer[kInflateInputBufferSize];
RectHeader rectHeader;
bool colourTable16IsIdentity = false;
// The writes of the rectangle being decoded, added to pixelsReceived once
// when it ends: an atomic add per write was a third of Hextile's time.
uint32_t pixelsUncounted = 0;

void fillColourTables(bool display565) {
    for (int p = 0; p < 256; ++p) {
        int r3 = p >> 5, g2 = (p >> 3) & 3, b3 = p & 7;
        int red5 = r3 * 31 / 7, blue5 = b3 * 31 / 7;
        colourTable8[p] =
            static_cast<uint16_t>(display565 ? red5 << 11 | (g2 * 21) << 5 | blue5
                                             : red5 << 10 | (g2 * 31 / 3) << 5 | blue5);
    }
    colourTable16IsIdentity = display565;
    for (int v = 0; v < 65536; ++v) {
        // 5-5-5: red and the top five green bits move down one; the lowest green bit goes.
        colourTable16[v] = static_cast<uint16_t>(display565 ? v : ((v >> 1) & ~0x1F) | (v & 0x1F));
    }
}

namespace {
// The part of (x, y, w, h) inside the frame buffer; false when nothing is.
struct Clip {
    int x0, y0, x1, y1;
};

bool clipToFrameBuffer(int x, int y, int width, int height, Clip* c) {
    int rw = session.remoteWidth();
    int rh = session.remoteHeight();
    if (rw <= 0 || rh <= 0) return false;
    if (rw * rh > kFrameBufferPixels)
        rh = kFrameBufferPixels / rw; // the array's bound, whatever the geometry says
    c->x0 = std::max(x, 0);
    c->y0 = std::max(y, 0);
    c->x1 = std::min(x + width, rw);
    c->y1 = std::min(y + height, rh);
    return c->x0 < c->x1 && c->y0 < c->y1;
}

void countPixels(int width, int height) {
    pixelsUncounted += static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
}

uint16_t convertPixel(const uint8_t* pixel) {
    return clientToDevice(pixel, session.bytesPerPixel());
}

// Client pixels to device pixels: n of them from `from`, of bytesPerPixel bytes.
void convertPixels(uint16_t* to, const uint8_t* from, int n, int bytesPerPixel) {
    if (bytesPerPixel == 2 && colourTable16IsIdentity) {
        // Little-endian client pixels are device pixels on a 5-6-5 display.
        memcpy(to, from, static_cast<size_t>(n) * 2);
    } else if (bytesPerPixel == 2) {
        for (int i = 0; i < n; ++i, from += 2)
            to[i] = colourTable16[from[0] | from[1] << 8];
    } else {
        for (int i = 0; i < n; ++i)
            to[i] = colourTable8[from[i]];
    }
}
} // namespace

void PutPixels(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    countPixels(width, height);
    Clip c;
    if (!clipToFrameBuffer(x, y, width, height, &c)) return;
    int rw = session.remoteWidth();
    int n = c.x1 - c.x0;
    if (session.bytesPerPixel() == 2 && colourTable16IsIdentity) {
        // Little-endian client pixels are device pixels on a 5-6-5 display.
        for (int row = c.y0; row < c.y1; ++row)
            memcpy(FrameBuffer + row * rw + c.x0, bulkBuffer + 2 * ((row - y) * width + (c.x0 - x)),
                   static_cast<size_t>(n) * 2);
    } else if (session.bytesPerPixel() == 2) {
        for (int row = c.y0; row < c.y1; ++row) {
            const uint8_t* from = bulkBuffer + 2 * ((row - y) * width + (c.x0 - x));
            uint16_t* to = FrameBuffer + row * rw + c.x0;
            for (int i = 0; i < n; ++i, from += 2)
                to[i] = colourTable16[from[0] | from[1] << 8];
        }
    } else {
        for (int row = c.y0; row < c.y1; ++row) {
            const uint8_t* from = bulkBuffer + (row - y) * width + (c.x0 - x);
            uint16_t* to = FrameBuffer + row * rw + c.x0;
            for (int i = 0; i < n; ++i)
                to[i] = colourTable8[from[i]];
        }
    }
}

void FillPixels(int x, int y, int width, int height, const uint8_t* pixel) {
    if (width <= 0 || height <= 0) return;
    countPixels(width, height);
    Clip c;
    if (!clipToFrameBuffer(x, y, width, height, &c)) return;
    int rw = session.remoteWidth();
    fillDevicePixels(FrameBuffer + c.y0 * rw + c.x0, rw, c.x1 - c.x0, c.y1 - c.y0,
                     convertPixel(pixel));
}

bool insideAreaOf(int x, int y, int width, int height, InsideArea* area) {
    int rw = session.remoteWidth();
    int rh = session.remoteHeight();
    if (rw <= 0 || rh <= 0 || width <= 0 || height <= 0 || x < 0 || y < 0) return false;
    if (rw * rh > kFrameBufferPixels) rh = kFrameBufferPixels / rw; // as clipToFrameBuffer
    if (x + width > rw || y + height > rh) return false;
    area->stride = rw;
    area->origin = FrameBuffer + y * rw + x;
    return true;
}

void putArea(const InsideArea& area, int x, int y, int width, int height, const uint8_t* pixels,
             int bytesPerPixel) {
    if (width <= 0 || height <= 0) return;
    countPixels(width, height);
    uint16_t* to = area.origin + static_cast<ptrdiff_t>(y) * area.stride + x;
    for (int row = 0; row < height; ++row, to += area.stride, pixels += width * bytesPerPixel)
        convertPixels(to, pixels, width, bytesPerPixel);
}

void CopyArea(int x, int y, int width, int height, int srcX, int srcY) {
    if (width <= 0 || height <= 0) return;
    countPixels(width, height);
    // Only the part where both the source and the destination lie inside is copied.
    int cut = std::max({0, -x, -srcX});
    x += cut, srcX += cut, width -= cut;
    cut = std::max({0, -y, -srcY});
    y += cut, srcY += cut, height -= cut;
    Clip dst, src;
    if (!clipToFrameBuffer(x, y, width, height, &dst) ||
        !clipToFrameBuffer(srcX, srcY, width, height, &src))
        return;
    int w = std::min(dst.x1 - dst.x0, src.x1 - src.x0);
    int h = std::min(dst.y1 - dst.y0, src.y1 - src.y0);
    int rw = session.remoteWidth();
    // Rows bottom to top when the source lies above, so that no source row is
    // overwritten before it is read; memmove takes care of the direction within a row.
    bool upwards = srcY < y;
    for (int i = 0; i < h; ++i) {
        int row = upwards ? h - 1 - i : i;
        memmove(FrameBuffer + (y + row) * rw + x, FrameBuffer + (srcY + row) * rw + srcX,
                static_cast<size_t>(w) * 2);
    }
}

void countRectanglePixels() {
    if (pixelsUncounted == 0) return;
    addTraffic(&TrafficCounters::pixelsReceived, pixelsUncounted);
    pixelsUncounted = 0;
}

void storeRow(int x, int y, int width, const uint16_t* devicePixels) {
    Clip c;
    if (width <= 0 || !clipToFrameBuffer(x, y, width, 1, &c)) return;
    memcpy(FrameBuffer + y * session.remoteWidth() + c.x0, devicePixels + (c.x0 - x),
           static_cast<size_t>(c.x1 - c.x0) * 2);
}
