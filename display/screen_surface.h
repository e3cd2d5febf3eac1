// The off-screen picture every view and page is drawn into, and what the
// presenting step knows of display memory. UI thread only.
#pragma once
#include <cstdint>

constexpr int kSurfaceWidthMax = 640, kSurfaceHeightMax = 480;
constexpr int kSurfacePixels = kSurfaceWidthMax * kSurfaceHeightMax;

// deviceWidth x deviceHeight pixels in the display's format, row stride deviceWidth.
extern uint16_t ScreenSurface[kSurfacePixels];

// The bits of displayFlags.
constexpr uint16_t kDisplay565 = 1;        // 5-6-5 pixels (else 5-5-5)
constexpr uint16_t kDisplayLandscape = 2;  // display memory is landscape
constexpr uint16_t kDisplayTurned = 4;     // the system's orientation differs from the memory's
constexpr uint16_t kDisplayProbeMoved = 8; // the probe found pixelStart is not the top-left
constexpr uint16_t kDisplayUnknown =
    0xFFFF; // until start-up has probed, or a format it cannot drive

struct DisplayState {
    uint16_t displayFlags = kDisplayUnknown;
    // Logical pixel (x, y) lives at display-memory index pixelStart + x *
    // pixelStepX + y * pixelStepY, in 16-bit pixels.
    int32_t pixelStart = 0, pixelStepX = 1, pixelStepY = 320;
    int32_t displayOpened = 0; // start-up, once full-screen display access is open
    // What display memory holds, so that only changed pixels are written.
    uint16_t shadowPicture[kSurfacePixels];
};
extern DisplayState display;

inline bool display565() {
    return (display.displayFlags & kDisplay565) != 0;
}
