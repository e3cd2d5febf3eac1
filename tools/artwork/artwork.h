// The generators of the program's pictures, each in the exact layout the
// viewer loads (see resources/pictures.h).
#pragma once
#include "tools/artwork/image.h"
#include <ft2build.h>
#include FT_FREETYPE_H

// How the font strip is rendered.
struct FontStyle {
    FT_Face face = nullptr;
    double pixelSize = 10;  // em height in pixels
    FT_Int32 loadFlags = 0; // FreeType hinting choice
    double inkGamma = 1.0;  // > 1 darkens partly covered pixels
};

// Widths of the 191 glyphs (characters 32..126, then 160..255) and of the 39
// key caps, as the viewer's pages are laid out for them.
extern const uint8_t kGlyphWidths[191];
extern const uint8_t kKeyCapWidths[39];

int glyphCode(int glyph); // character of glyph 0..190

int makeFontStrip(const FontStyle& style, Image* strip);        // 1132 x 10, 1 byte
int makeKeyCapStrip(Image* strip);                              // 834 x 15, 1 byte
int makeKeypadStrip(const Image& fontStrip, Image* strip);      // 186 x 12, RGB
int makeLinkIcon(Image* icon);                                  // 70 x 35, RGB
int makeBusyAnimation(Image* strip);                            // 192 x 25, RGB
int makePointerArrow(Image* arrow);                             // 12 x 21, 1 byte
int makeChooserBackdrop(FT_Face titleFace, Image* backdrop);    // 640 x 480, RGB
int makeConnectingBackdrop(FT_Face titleFace, Image* backdrop); // 640 x 480, RGB

// Glyph starts found by the same scan the viewer makes; 0 on success.
int findGlyphs(const Image& fontStrip, int* starts, int* widths);
