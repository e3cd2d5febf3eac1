/*
 * Fixes the glyph and key cap widths and maps between glyph numbers, character codes and strip
 * columns. Glyphs 0..94 are codes 32..126 and 95..190 are 160..255. findGlyphs measures the strip
 * itself and does not consult the width table.
 */
#include "tools/artwork/artwork.h"

const uint8_t kGlyphWidths[191] = {
    // 32..126
    2, 1, 3, 5, 5, 9, 6, 1, 3, 3, 3, 5, 1, 3, 1, 3, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 1, 1, 5, 5, 5, 5,
    10, 7, 6, 6, 6, 5, 5, 7, 6, 1, 4, 6, 5, 7, 6, 7, 5, 7, 6, 6, 5, 6, 9, 13, 6, 9, 6, 2, 3, 2, 5,
    6, 2, 5, 5, 5, 5, 5, 4, 5, 5, 1, 2, 4, 1, 7, 5, 5, 5, 5, 3, 5, 3, 5, 5, 11, 5, 6, 5, 3, 1, 3, 5,
    // 160..255
    2, 1, 5, 5, 6, 5, 1, 5, 3, 8, 3, 5, 5, 3, 8, 6, 3, 5, 3, 3, 2, 5, 6, 2, 3, 2, 4, 5, 8, 8, 9, 5,
    7, 7, 7, 7, 7, 7, 11, 6, 5, 5, 5, 5, 2, 2, 3, 3, 7, 6, 7, 7, 7, 7, 7, 5, 7, 6, 6, 6, 6, 7, 6, 6,
    5, 5, 5, 5, 5, 5, 9, 5, 5, 5, 5, 5, 2, 2, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};

// The widths add up to 795; with 39 separators that gives the 834 columns makeKeyCapStrip checks.
const uint8_t kKeyCapWidths[39] = {16, 16, 22, 18, 18, 18, 24, 18, 18, 18, 22,  18, 18,
                                   18, 18, 25, 15, 18, 37, 18, 18, 18, 18, 100, 18, 18,
                                   18, 18, 16, 16, 16, 16, 16, 16, 16, 16, 16,  16, 16};

int glyphCode(int glyph) {
    return glyph < 95 ? glyph + 32 : glyph - 95 + 160;
}

// A column of 255 in every row ends a glyph, the last one included; running out of columns returns
// -1.
int findGlyphs(const Image& fontStrip, int* starts, int* widths) {
    int column = 0;
    for (int g = 0; g < 191; ++g) {
        starts[g] = column;
        for (;; ++column) {
            if (column >= fontStrip.width) return -1;
            bool separator = true;
            for (int r = 0; r < fontStrip.height; ++r)
                separator = separator && *pixelAt(fontStrip, column, r) == 255;
            if (separator) break;
        }
        widths[g] = column - starts[g];
        ++column;
    }
    return 0;
}
