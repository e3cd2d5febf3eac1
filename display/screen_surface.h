// The off-screen picture every view and page is drawn into, and what the
// presenting step knows of display memory. UI thread only.
#pragma once
#include <cstdint>

constexpr int kSurfaceWidthMax = 640, kSurfaceHeightMax = 480;
constexpr int kSurfacePixels = kSurfaceWidthMax * kSurfaceHeightMax;

// deviceWidth x deviceHeight pixels in the display's format, row stride deviceWidth.
extern uint16_t ScreenSurface[kSurfacePixels];

struct DisplayState {
    // Bit 0: 5-6-5 display (else 5-5-5); bit 1: landscape display memory; bit 3:
    // pixelStart is not the top-left corner. 0xFFFF until start-up has probed.
    uint16_t displayFlags = 0xFFFF;
    // Logical pixel (x, y) lives at display-memory index pixelStart + x *
    // pixelStepX + y * pixelStepY, in 16-bit pixels.
    int32_t pixelStart = 0, pixelStepX = 1, pixelStepY = 320;
    int32_t displayOpened = 0; // start-up, once full-screen display access is open
    // What display memory holds, so that only changed pixels are written.
    uint16_t shadowPicture[kSurfacePixels];
};
extern DisplayState display;

inline bool display565() {
    return (display.displayFlags & 1) != 0;
}
