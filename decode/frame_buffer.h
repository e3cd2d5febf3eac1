// The local copy of the remote screen, in device pixels, and the primitives
// every decoder writes it with. Only the connection thread writes it.
#pragma once
#include <cstdint>

constexpr int32_t kFrameBufferPixels = 1310720;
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

// Adds the pixels the writes have counted since the last call to
// pixelsReceived; DecodeRectangle calls it when each rectangle ends.
void countRectanglePixels();

// Stores one row of device pixels at (x, y), clipped; counts nothing (the
// decoders that build rows themselves count their rectangles).
void storeRow(int x, int y, int width, const uint16_t* devicePixels);

// Enters the decoder of rectHeader.rectEncoding.
void DecodeRectangle();
