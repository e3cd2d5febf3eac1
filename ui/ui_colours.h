// The fixed colours of the pages, in both display formats, and the text colours
// (0xRRGGBB) the pages use with a grey level.
#pragma once
#include "display/screen_surface.h"

#include <cstdint>

struct UiColour {
    uint16_t rgb565, rgb555;
};

constexpr UiColour FaceGrey{0xCE59, 0x6739};   // panel faces, grey 25 of 31
constexpr UiColour EdgeLight{0xFFFF, 0x7FFF};  // top and left edges, separators' lower line
constexpr UiColour EdgeShadow{0x632C, 0x318C}; // right and bottom edges, separators' upper line
constexpr UiColour PageGrey{0x9492, 0x4A52};   // page backgrounds, grey 18 of 31

inline uint16_t deviceColour(const UiColour& c) {
    return display565() ? c.rgb565 : c.rgb555;
}

constexpr uint32_t kInkBlack = 0x000000, kInkRed = 0xFF0000, kInkSilver = 0xC0C0C0,
                   kInkWhite = 0xFFFFFF;
