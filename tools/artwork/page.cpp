/*
 * Simulates the viewer's 320 x 240 screen so that the pictures can be seen in use. makePage must
 * come first, because it measures both strips and records where each glyph and cap starts.
 * Backdrops, fills, text and keyboard are then drawn over each other through put565, which clips
 * and reduces the colours. pastePage finally copies the page, enlarged, onto a sheet.
 */
#include "tools/artwork/page.h"
#include "tools/artwork/artwork.h"

namespace {
// A pixel as the 5-6-5 display holds it, widened back to 8 bits a channel.
void put565(Page& page, int x, int y, int r, int g, int b) {
    if (x < 0 || y < 0 || x >= 320 || y >= 240) return;
    // The top bits are repeated in the low ones so that full scale stays 255: red 200 becomes 25,
    // then 200 | 6 = 206. The masks wrap values outside 0..255 rather than clamping them.
    const int r5 = (r >> 3) & 31, g6 = (g >> 2) & 63, b5 = (b >> 3) & 31;
    setRgb(page.image, x, y, static_cast<uint8_t>(r5 << 3 | r5 >> 2),
           static_cast<uint8_t>(g6 << 2 | g6 >> 4), static_cast<uint8_t>(b5 << 3 | b5 >> 2));
}

// Splits the strip as findGlyphs does, so no cap may contain a full column of 255.
int scanCaps(const Image& strip, int* starts, int* widths) {
    int column = 0;
    for (int k = 0; k < 39; ++k) {
        starts[k] = column;
        for (;; ++column) {
            if (column >= strip.width) return -1;
            bool separator = true;
            for (int r = 0; r < strip.height; ++r)
                separator = separator && *pixelAt(strip, column, r) == 255;
            if (separator) break;
        }
        widths[k] = column - starts[k];
        ++column;
    }
    return 0;
}
} // namespace

int makePage(const Image& fontStrip, const Image& keyCapStrip, Page* page) {
    page->image = makeImage(320, 240, 3, 0);
    // Only the addresses are kept; both strips must outlive the page.
    page->font = &fontStrip;
    page->caps = &keyCapStrip;
    if (findGlyphs(fontStrip, page->starts, page->widths) != 0) return -1;
    return scanCaps(keyCapStrip, page->capStarts, page->capWidths);
}

// Each page pixel is the mean of a 2 x 2 block. The backdrop must be at least 640 x 480, as
// pixelAt does not check.
void showBackdrop(Page& page, const Image& backdrop) {
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            int sum[3] = {0, 0, 0};
            for (int d = 0; d < 4; ++d) {
                const uint8_t* p = pixelAt(backdrop, 2 * x + (d & 1), 2 * y + (d >> 1));
                for (int c = 0; c < 3; ++c)
                    sum[c] += p[c];
            }
            put565(page, x, y, sum[0] / 4, sum[1] / 4, sum[2] / 4);
        }
}

void pageFill(Page& page, int top, int left, int height, int width, int rgb) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            put565(page, x, y, rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255);
}

void pageGlyph(Page& page, int glyph, int x, int y, int rgb, int level) {
    const int start = page.starts[glyph];
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < page.widths[glyph]; ++c) {
            const int v = *pixelAt(*page.font, start + c, r);
            if (v >= 254) continue;
            if (rgb == 0) {
                // Black ink scales the background by v / 256 directly in 5 and 6 bit steps. Level
                // 200 with v = 250 gives 50000, hence 24 and 48, or 192 in each channel.
                const int p = level * v, grey5 = p >> 11, grey6 = (p >> 10) & 63;
                put565(page, x + c, y + r, grey5 << 3, grey6 << 2, grey5 << 3);
                continue;
            }
            const int in[3] = {rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255};
            int out[3];
            // v moves the ink toward `level`, the grey assumed behind the text; the page itself is
            // not read. Ink 255, level 200 and v = 128 give 227.
            for (int k = 0; k < 3; ++k)
                out[k] = in[k] + (((level - in[k]) * v) >> 8);
            put565(page, x + c, y + r, out[0], out[1], out[2]);
        }
}

int textWidth(const Page& page, const char* text) {
    int width = 0;
    for (; *text; ++text) {
        const int code = static_cast<unsigned char>(*text);
        width += page.widths[code >= 32 && code <= 126 ? code - 32 : 0] + 1;
    }
    return width;
}

// Returns the pen position after the text, so calls can be chained. Codes 127..159 advance like a
// space and draw nothing.
int pageText(Page& page, int x, int y, int rgb, int level, const char* text) {
    for (; *text; ++text) {
        const int code = static_cast<unsigned char>(*text);
        const int glyph = code >= 32 && code <= 126 ? code - 32 : code >= 160 ? code - 65 : 0;
        if (glyph != 0) pageGlyph(page, glyph, x, y, rgb, level);
        x += page.widths[glyph] + 1;
    }
    return x;
}

void pageCentred(Page& page, const char* text, int y, int rgb, int level) {
    pageText(page, (320 - textWidth(page, text)) >> 1, y, rgb, level, text);
}

void pageKeyboard(Page& page, int originX, int originY, bool shift, int activeCap) {
    for (const KeyPlace& key : kKeyboardLayout) {
        const int start = page.capStarts[key.cap], width = page.capWidths[key.cap];
        // Compared by cap, not by key, so all keys sharing the active cap turn red.
        const bool active = key.cap == activeCap;
        for (int r = 0; r < 15; ++r)
            for (int c = 0; c < width; ++c) {
                const int v = *pixelAt(*page.caps, start + c, r);
                if (active)
                    put565(page, originX + key.x + c, originY + key.y + r, v, 0, 0);
                else
                    put565(page, originX + key.x + c, originY + key.y + r, v, v, v);
            }
        const int k = shift ? key.shift : key.plain;
        // Values outside the two printable ranges get no character here; such keys show only what
        // their cap carries.
        if (k < 32 || k > 255 || (k > 126 && k < 160)) continue;
        const int glyph = k <= 126 ? k - 32 : k - 65;
        // Centres the character in 15 columns: a 5-wide glyph starts at 5. Level 200 equals the
        // grey of the cap's face.
        pageGlyph(page, glyph, originX + key.x + ((15 - page.widths[glyph]) >> 1),
                  originY + key.y + 3, 0, 200);
    }
}

// Whole-number enlargement: at scale 2, page column 5 fills sheet columns 10 and 11 past `x`.
// Parts beyond the sheet are clipped by setRgb.
void pastePage(const Page& page, Image& sheet, int x, int y, int scale) {
    for (int py = 0; py < 240 * scale; ++py)
        for (int px = 0; px < 320 * scale; ++px) {
            const uint8_t* p = pixelAt(page.image, px / scale, py / scale);
            setRgb(sheet, x + px, y + py, p[0], p[1], p[2]);
        }
}
