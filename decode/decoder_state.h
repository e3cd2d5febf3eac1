// Decoder state that lives for one connection (inflate streams, Tight's
// gradient rows), reset when a socket is created.
#pragma once
#include <cstdint>

constexpr int kGradientRowBytes = 12288;
extern uint8_t gradientRows[kGradientRowBytes];

// The Zlib and ZlibHex streams become uninitialised, the Tight streams unused,
// and the gradient rows zero.
void resetDecoderState();
