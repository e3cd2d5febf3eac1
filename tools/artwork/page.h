// A 320 x 240 page drawn the way the viewer draws it (16-bit 5-6-5 pixels,
// shown here as RGB), so the contact sheet shows the pictures in use.
#pragma once
#include "tools/artwork/image.h"

struct KeyPlace {
    int cap, x, y;
    int plain, shift; // keysyms; those up to 255 are printed on the cap
};
extern const KeyPlace kKeyboardLayout[89];

struct Page {
    Image image; // 320 x 240 RGB
    const Image* font = nullptr;
    int starts[191] = {}, widths[191] = {};
    const Image* caps = nullptr;
    int capStarts[39] = {}, capWidths[39] = {};
};

int makePage(const Image& fontStrip, const Image& keyCapStrip, Page* page);
void showBackdrop(Page& page, const Image& backdrop); // 640 x 480 halved
void pageFill(Page& page, int top, int left, int height, int width, int rgb);
int textWidth(const Page& page, const char* text);
// Black text when rgb is 0, else tinted; blended toward grey `level`.
int pageText(Page& page, int x, int y, int rgb, int level, const char* text);
void pageCentred(Page& page, const char* text, int y, int rgb, int level);
void pageKeyboard(Page& page, int originX, int originY, bool shift, int activeCap);
void pageGlyph(Page& page, int glyph, int x, int y, int rgb, int level);
// The page enlarged `scale` times into `sheet` at (x, y).
void pastePage(const Page& page, Image& sheet, int x, int y, int scale);
