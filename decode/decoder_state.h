// Decoder state that lives for one connection (inflate streams, Tight's
// gradient rows), reset when a socket is created.
#pragma once
#include <cstdint>

// Tight's gradient row store: red, green and blue of each pixel of the row
// above, for rectangles up to 2,048 pixels wide (12,288 bytes).
constexpr int kGradientMaxWidth = 2048;
extern uint16_t gradientRows[kGradientMaxWidth * 3];

// The Zlib and ZlibHex streams become uninitialised, the Tight streams unused,
// the JPEG decompressor is made afresh at its next picture,
// and the gradient rows zero.
void resetDecoderState();
// Each encoding's own part of that.
void resetTightState();
void resetZlibState();
void resetHextileState();
