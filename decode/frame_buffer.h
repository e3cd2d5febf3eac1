// The local copy of the remote screen, in device pixels, and the primitives
// every decoder writes it with. Only the connection thread writes it.
#pragma once
#include "state/screen_limits.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int kInflateInputBufferSize = 132392;

// Row-major, stride remoteWidth, each element a 5-6-5 or 5-5-5 device pixel.
extern uint16_t FrameBuffer[kFrameBufferPixels];
// Client pixel to device pixel, filled once at start-up for the display's format.
extern uint16_t colourTable8[256];
extern uint16_t colourTable16[65536];
// Compressed bytes of Zlib, ZlibHex and Tight are received here before inflating.
extern uint8_t InflateInputBuffer[kInflateInputBufferSize];

// colourTable16 maps every value to itself (a 5-6-5 display).
extern bool colourTable16IsIdentity;
// Fills both colour tables for a 5-6-5 display (true) or a 5-5-5 one (false).
void fillColourTables(bool display565);

// The rectangle being decoded; the rectangle loop fills it.
struct RectHeader {
    int16_t rectX, rectY, rectWidth, rectHeight;
    int32_t rectEncoding;
};
extern RectHeader rectHeader;

// The three writes. Each converts client pixels through the colour tables,
// clips to the frame buffer, and counts width x height pixels, which
// countRectanglePixels adds to pixelsReceived.
// PutPixels reads width x height client pixels from the start of bulkBuffer.
void PutPixels(int x, int y, int width, int height);
// pixel points at one client pixel.
void FillPixels(int x, int y, int width, int height, const uint8_t* pixel);
// Overlap-safe copy inside the frame buffer.
void CopyArea(int x, int y, int width, int height, int srcX, int srcY);

// A rectangle wholly inside the frame buffer, for decoders that draw many
// small fills into it: a fill of a part of it needs no clipping. The stride is
// the one the check was made with, so the writes stay inside the array even if
// the geometry changes meanwhile.
struct InsideArea {
    uint16_t* origin; // the rectangle's top-left element
    int stride;       // elements from one row to the next
};
// True, with `area` set, when (x, y, width, height) is not empty and lies
// wholly inside the frame buffer.
bool insideAreaOf(int x, int y, int width, int height, InsideArea* area);

// A client pixel of bytesPerPixel bytes as a device pixel.
inline uint16_t clientToDevice(const uint8_t* pixel, int bytesPerPixel) {
    return bytesPerPixel == 2 ? colourTable16[pixel[0] | pixel[1] << 8] : colourTable8[pixel[0]];
}

// The pixels the writes have counted in the rectangle being decoded.
extern uint32_t pixelsUncounted;

// Fills width x height device pixels (both at least 1), rows stride apart. A
// row is a few stores, the last overlapping the one before, so that a fill has
// no per-pixel tail and branches once on its width, not on every row.
inline void fillDevicePixels(uint16_t* at, int stride, int width, int height, uint16_t value) {
    uint32_t two = value * 0x00010001u;
    uint64_t four = value * 0x0001000100010001ull;
    uint64_t eight[2] = {four, four};
    uint16_t* end = at + static_cast<ptrdiff_t>(height) * stride;
    if (width == 1) {
        for (; at != end; at += stride)
            *at = value;
    } else if (width < 4) {
        for (; at != end; at += stride) {
            memcpy(at, &two, sizeof two);
            memcpy(at + width - 2, &two, sizeof two);
        }
    } else if (width <= 8) {
        for (; at != end; at += stride) {
            memcpy(at, &four, sizeof four);
            memcpy(at + width - 4, &four, sizeof four);
        }
    } else {
        for (; at != end; at += stride) {
            for (int i = 0; i + 8 < width; i += 8)
                memcpy(at + i, eight, sizeof eight);
            memcpy(at + width - 8, eight, sizeof eight);
        }
    }
}

// FillPixels inside an area: (x, y) is relative to its top-left, and the
// caller keeps the fill inside it. Counts as FillPixels does.
inline void fillArea(const InsideArea& area, int x, int y, int width, int height, uint16_t value) {
    if (width <= 0 || height <= 0) return;
    pixelsUncounted += static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    fillDevicePixels(area.origin + static_cast<ptrdiff_t>(y) * area.stride + x, area.stride, width,
                     height, value);
}

// PutPixels inside an area, from `pixels` (width x height client pixels of
// bytesPerPixel bytes) rather than bulkBuffer.
void putArea(const InsideArea& area, int x, int y, int width, int height, const uint8_t* pixels,
             int bytesPerPixel);

// Adds the pixels the writes have counted since the last call to
// pixelsReceived; DecodeRectangle calls it when each rectangle ends.
void countRectanglePixels();

// Stores one row of device pixels at (x, y), clipped; counts nothing (the
// decoders that build rows themselves count their rectangles).
void storeRow(int x, int y, int width, const uint16_t* devicePixels);

// Enters the decoder of rectHeader.rectEncoding.
void DecodeRectangle();
