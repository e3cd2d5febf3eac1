// The program's own pictures, built into the executable and located by number
// once at start-up. Each pointer stays valid, read-only, for the whole run.
#pragma once
#include <cstdint>

enum PictureNumber : int {
    kLinkIconNumber = 102,           // RGB 70 x 35: two 35 x 35 frames, no link and link
    kBusyAnimationNumber = 103,      // RGB 192 x 25: eight 24 x 25 frames
    kPointerArrowNumber = 104,       // 12 x 21 bytes: 255 fill, 32 outline, 0 transparent
    kFontStripNumber = 105,          // 1132 x 10 bytes: 191 glyphs between columns of 255
    kChooserBackdropNumber = 106,    // baseline JPEG, 640 x 480
    kKeypadStripNumber = 107,        // RGB 186 x 12
    kKeyCapStripNumber = 108,        // 834 x 15 bytes: 39 key caps between columns of 255
    kConnectingBackdropNumber = 109, // baseline JPEG, 640 x 480
};

constexpr int kFontStripWidth = 1132, kFontStripHeight = 10, kGlyphCount = 191;
constexpr int kKeyCapStripWidth = 834, kKeyCapStripHeight = 15, kKeyCapCount = 39;

// The located pictures; null until loadPictures has found them.
extern const uint8_t* LinkIcon;
extern const uint8_t* BusyAnimation;
extern const uint8_t* PointerArrow;
extern const uint8_t* FontStrip;
extern const uint8_t* ChooserBackdrop;
extern uint32_t chooserBackdropSize;
extern const uint8_t* KeypadStrip;
extern const uint8_t* KeyCapStrip;
extern const uint8_t* ConnectingBackdrop;
extern uint32_t connectingBackdropSize;

// Where each glyph and key cap lies in its strip, found by the start-up scans.
struct GlyphTable {
    uint16_t glyphStart[kGlyphCount];
    uint8_t glyphWidth[kGlyphCount];
};
extern GlyphTable glyphTable;
struct KeyCapTable {
    uint16_t keyCapStart[kKeyCapCount];
    uint8_t keyCapWidth[kKeyCapCount];
};
extern KeyCapTable keyCapTable;

// The picture of that number and its size in bytes, or null when it is missing.
const uint8_t* loadPicture(int number, uint32_t* size);

// Splits a strip of one byte a pixel into `count` pictures, each ending at
// the first column that is 255 from top to bottom; the next begins after it.
// 0 on success, -1 when the strip ends before `count` pictures were found.
int scanStrip(const uint8_t* strip, int width, int height, int count, uint16_t* starts,
              uint8_t* widths);

// Locates every picture in the start-up order (font and glyph table, key caps,
// busy animation, link icon, keypad, arrow, the two backdrops) and stops at
// the first that is missing or does not scan. 0 on success, -1 on failure
// (start-up then reports "Error in program data.").
int loadPictures();
