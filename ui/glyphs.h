// One proportional 10-row font: glyphs 0..94 are the characters 32..126,
// 95..190 Latin-1 160..255. Glyphs are drawn straight into the surface,
// anti-aliased toward a grey level, without reading what lies beneath.
#pragma once
#include <cstdint>

constexpr int kGlyphHeight = 10;
constexpr int kSpaceGlyph = 0, kUnderscoreGlyph = 63, kAsteriskGlyph = 10;

// The plain mapping: 32..126 to glyph code - 32, anything else to the space.
inline int glyphIndex(char c) {
    int i = static_cast<signed char>(c) - 32;
    return i >= 0 && i <= 94 ? i : kSpaceGlyph;
}

// Columns from one glyph's left edge to the next one's.
int glyphAdvance(int glyph);

// Black ink blended toward grey `level` (0..255), top-left at page (x, y).
void drawGlyph(int glyph, int x, int y, int level);
// Ink colour rgb (0xRRGGBB) blended toward grey `level`.
void drawGlyphTinted(int glyph, int x, int y, uint32_t rgb, int level);

// The text with drawGlyph from x; the x after the last glyph's advance.
int drawText(int x, int y, int level, const char* text);
void drawTextTinted(int x, int y, uint32_t rgb, int level, const char* text);

// The 16-bit pixel for strip value v (< 254), in either display format.
uint16_t glyphPixel(int v, int level, bool is565);
uint16_t glyphPixelTinted(int v, uint32_t rgb, int level, bool is565);
