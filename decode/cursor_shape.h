// The remote cursor picture the server sent, if any. Written by the
// connection thread, drawn by the display.
#pragma once
#include "state/session_state.h"

constexpr int kCursorMaxPixels = 4095;
constexpr int kCursorMaskBytes = 512;

struct CursorShape {
    uint16_t cursorWidth = 0, cursorHeight = 0;
    uint16_t cursorHotX = 0, cursorHotY = 0;
    uint16_t cursorPixels[kCursorMaxPixels] = {}; // device pixels, stride cursorWidth
    uint8_t cursorMask[kCursorMaskBytes] =
        {}; // rows of ceil(width / 8) bytes, MSB leftmost, 1 opaque
};
extern CursorShape cursorShape;

// 0: none, the built-in arrow is drawn; 1: masked picture; 2: opaque picture
// whose black pixels are transparent. Written by conn.
