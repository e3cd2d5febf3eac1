// FreeType glyphs rendered to 8-bit coverage at any horizontal and vertical
// pixel size, for the font strip and the large type of the backdrops.
#pragma once
#include <cstdint>
#include <ft2build.h>
#include <vector>
#include FT_FREETYPE_H

struct Coverage {
    int width = 0, height = 0;
    int left = 0;    // columns from the pen position to the first column
    int top = 0;     // rows from the baseline up to the first row
    int advance = 0; // pen advance in 1/64 pixel
    std::vector<uint8_t> c;
};

// Opens a face; null when the file cannot be read.
FT_Face openFace(const char* path);

// Renders `code` (Unicode) with the em `ppemX` pixels wide and `ppemY` high,
// moved right by `shiftX` pixels before rasterising. 0 on success.
int renderGlyph(FT_Face face, uint32_t code, double ppemX, double ppemY, double shiftX,
                FT_Int32 loadFlags, Coverage* out);
