/*
 * Turns single characters of a font into 8-bit coverage bitmaps through FreeType. A face from
 * openFace goes to renderGlyph, which sizes, loads, shifts and rasterises in that order, then
 * copies the result out. All faces share one library handle, created on first use.
 */
#include "tools/artwork/glyph_render.h"
#include FT_OUTLINE_H
#include <cmath>

namespace {
FT_Library library = nullptr;
}

FT_Face openFace(const char* path) {
    if (!library && FT_Init_FreeType(&library) != 0) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path, 0, &face) != 0) return nullptr;
    return face;
}

int renderGlyph(FT_Face face, uint32_t code, double ppemX, double ppemY, double shiftX,
                FT_Int32 loadFlags, Coverage* out) {
    const auto toF26 = [](double v) { return static_cast<FT_F26Dot6>(std::lround(v * 64)); };
    // At 72 dpi a point equals a pixel, so 9.5 becomes 608 in 26.6 units.
    if (FT_Set_Char_Size(face, toF26(ppemX), toF26(ppemY), 72, 72) != 0) return -1;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) return -1;
    if (FT_Load_Glyph(face, index, loadFlags) != 0) return -1;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return -1;
    // Shifting after loading keeps hinting from rounding the fraction away.
    FT_Outline_Translate(&slot->outline, toF26(shiftX), 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return -1;
    const FT_Bitmap& bitmap = slot->bitmap;
    out->width = static_cast<int>(bitmap.width);
    out->height = static_cast<int>(bitmap.rows);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->advance = static_cast<int>(slot->advance.x);
    out->c.assign(static_cast<size_t>(out->width) * out->height, 0);
    // Copied row by row because pitch, the source stride, may exceed the width.
    for (int r = 0; r < out->height; ++r)
        for (int x = 0; x < out->width; ++x)
            out->c[r * out->width + x] = bitmap.buffer[r * bitmap.pitch + x];
    return 0;
}
