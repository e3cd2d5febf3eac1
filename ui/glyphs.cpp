/*
 * Copies glyphs from the font strip to the page surface, turning each strip value into a pixel in
 * plain grey or tinted ink. The text functions map each character to a glyph, draw it and step on
 * by its advance.
 */
#include "ui/glyphs.h"

#include "resources/pictures.h"
#include "ui/page_pixels.h"

// The added column is the gap between letters; glyph must be a valid table index, as it is not
// checked here.
int glyphAdvance(int glyph) {
    return glyphTable.glyphWidth[glyph] + 1;
}

uint16_t glyphPixel(int v, int level, bool is565) {
    // level x v <= 255 x 253 fits in 16 bits: its top bits are the grey.
    uint32_t p = static_cast<uint32_t>(level) * static_cast<uint32_t>(v);
    // At level 200 and v 253 the product is 50600, which gives 24 for red and blue and 49 for the
    // 565 green; v 0 gives black.
    uint32_t five = (p >> 11) & 31;
    if (is565) return static_cast<uint16_t>(five << 11 | ((p >> 10) & 63) << 5 | five);
    return static_cast<uint16_t>(five << 10 | five << 5 | five);
}

uint16_t glyphPixelTinted(int v, uint32_t rgb, int level, bool is565) {
    // Arithmetic shifts, so that a level below the ink's channel works.
    auto blend = [v, level](int x) { return x + (((level - x) * v) >> 8); };
    // With ink 255, level 200 and v 128 a channel becomes 255 - 28 = 227; results stay between ink
    // and level, so nothing needs clamping.
    int r = blend(static_cast<int>(rgb >> 16 & 0xFF));
    int g = blend(static_cast<int>(rgb >> 8 & 0xFF));
    int b = blend(static_cast<int>(rgb & 0xFF));
    if (is565) return static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
    return static_cast<uint16_t>((r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3);
}

namespace {

// Strip values 254 and 255 are transparent.
template <typename Shade> void blitGlyph(int glyph, int x, int y, Shade shade) {
    if (glyph < 0 || glyph >= kGlyphCount) return;
    PageSurface s = pageSurface();
    const uint8_t* column = FontStrip + glyphTable.glyphStart[glyph];
    int width = glyphTable.glyphWidth[glyph];
    // The strip holds the glyphs side by side, so adding its full width moves down one row within
    // the same glyph.
    for (int row = 0; row < kGlyphHeight; ++row, column += kFontStripWidth)
        for (int i = 0; i < width; ++i)
            if (column[i] < 254) putPagePixel(s, x + i, y + row, shade(column[i], s.is565));
}

} // namespace

void drawGlyph(int glyph, int x, int y, int level) {
    blitGlyph(glyph, x, y, [level](int v, bool is565) { return glyphPixel(v, level, is565); });
}

void drawGlyphTinted(int glyph, int x, int y, uint32_t rgb, int level) {
    blitGlyph(glyph, x, y,
              [rgb, level](int v, bool is565) { return glyphPixelTinted(v, rgb, level, is565); });
}

int drawText(int x, int y, int level, const char* text) {
    for (; *text; ++text) {
        int glyph = glyphIndex(*text);
        drawGlyph(glyph, x, y, level);
        x += glyphAdvance(glyph);
    }
    return x;
}

void drawTextTinted(int x, int y, uint32_t rgb, int level, const char* text) {
    for (; *text; ++text) {
        int glyph = glyphIndex(*text);
        drawGlyphTinted(glyph, x, y, rgb, level);
        x += glyphAdvance(glyph);
    }
}
