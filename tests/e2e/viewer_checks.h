// What the end-to-end tests against real servers share: connecting the viewer
// with given settings, what the server's colours become in the frame buffer,
// and reading the frame buffer back from the test thread.
#pragma once
#include "tests/e2e/server_picture.h"
#include "tests/support/harness.h"

#include <cstdint>
#include <string>
#include <vector>

struct ViewerSetup {
    int16_t encodingIndex = 0; // 0 Tight, 3 Hextile, 6 Raw
    int16_t jpegQuality = 0;   // 0 none, 1..4
    bool colour16 = false;
    bool display565 = true;
    bool scalingOff = true; // false: the default, SetScale asked for where the screen is large
};

// Fills the colour tables, applies the settings to the fresh session of `h`,
// runs the main loop's part and connects to 127.0.0.1:port. True once the
// handshake is through.
bool connectViewer(Harness& h, uint16_t port, const ViewerSetup& v);

// How a server turns an 8-bit colour channel into one of `max` levels.
enum class Rounding {
    Nearest,  // (v * max + 127) / 255
    HalfUp,   // (v * max + 128) / 255: one level up for v * max = 127 modulo 255
    Truncate, // v * max / 255
    Shift,    // v >> (8 - bits)
};
const char* roundingName(Rounding r);

// The device pixels the colours become when the server translates them into
// the 8-bit or 16-bit client format with `rounding`, through the colour tables
// as they are filled now.
std::vector<uint16_t> clientDevicePixels(const ServerPicture& picture, bool colour16,
                                         Rounding rounding);

// A device pixel as 0xRRGGBB, each channel widened by repeating its top bits.
uint32_t deviceRgb(uint16_t pixel, bool display565);

// The peak signal-to-noise ratio in dB of the frame buffer's pixels over an
// area, widened to 8 bits a channel, against `reference` (0xRRGGBB,
// row-major, the frame buffer's width), over all three channels. 99 for no
// difference.
double frameBufferPsnr(const std::vector<uint32_t>& reference, int width, int x, int y, int w,
                       int h, bool display565);

// Where the frame buffer, row stride `width`, differs from `want`, leaving
// out the area x, y, w, h (w = 0: nothing is left out).
FrameDifference compareFrameBufferOutside(const std::vector<uint16_t>& want, int width, int height,
                                          int x, int y, int w, int h);

// One frame buffer pixel.
uint16_t frameBufferPixel(int x, int y, int width);

// A readable account of a difference, for failure messages.
std::string describeDifference(const FrameDifference& d);
