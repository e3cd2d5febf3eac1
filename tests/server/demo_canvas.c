/*
 * Paints rectangles, gradients, discs and text into a pixel array that the caller owns. Every
 * shape is broken into canvasFill calls, the one place that writes pixels, so the clipping there
 * covers them all. The colour helpers touch no canvas.
 */
#include "tests/server/demo_canvas.h"

#include "tests/server/demo_font.h"

#include <string.h>

void canvasFill(DemoCanvas* c, int x, int y, int w, int h, uint32_t rgb) {
    /* A rectangle wholly outside leaves an empty range, so the loops below write nothing. */
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + w > c->width ? c->width : x + w, y1 = y + h > c->height ? c->height : y + h;
    for (int row = y0; row < y1; ++row) {
        uint32_t* p = c->rgb + (size_t)row * c->width;
        for (int col = x0; col < x1; ++col)
            p[col] = rgb;
    }
}

void canvasFrame(DemoCanvas* c, int x, int y, int w, int h, uint32_t rgb) {
    canvasFill(c, x, y, w, 1, rgb);
    canvasFill(c, x, y + h - 1, w, 1, rgb);
    canvasFill(c, x, y, 1, h, rgb);
    canvasFill(c, x + w - 1, y, 1, h, rgb);
}

uint32_t mixRgb(uint32_t from, uint32_t to, int weight) {
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        int a = (int)(from >> shift & 0xFF), b = (int)(to >> shift & 0xFF);
        /* The signed difference lets a channel fall as well as rise; weight 0 gives exactly from
           and 255 exactly to. */
        out |= (uint32_t)(a + (b - a) * weight / 255) << shift;
    }
    return out;
}

void canvasGradient(DemoCanvas* c, int x, int y, int w, int h, uint32_t from, uint32_t to) {
    for (int col = 0; col < w; ++col)
        canvasFill(c, x + col, y, 1, h, mixRgb(from, to, w > 1 ? col * 255 / (w - 1) : 0));
}

void canvasDisc(DemoCanvas* c, int cx, int cy, int radius, uint32_t rgb) {
    for (int dy = -radius; dy <= radius; ++dy) {
        /* Finds the widest half row still inside the circle: with radius 5 and dy 3 it stops at 4,
           a run of 9 pixels. */
        int half = 0;
        while ((half + 1) * (half + 1) + dy * dy <= radius * radius)
            ++half;
        canvasFill(c, cx - half, cy + dy, 2 * half + 1, 1, rgb);
    }
}

int canvasText(DemoCanvas* c, int x, int y, int scale, uint32_t rgb, const char* text) {
    for (const unsigned char* s = (const unsigned char*)text; *s; ++s) {
        const unsigned char* rows = demoGlyph(*s);
        for (int row = 0; row < kDemoCellHeight; ++row)
            for (int col = 0; col < kDemoCellWidth - 1; ++col)
                if (rows[row] >> (kDemoCellWidth - 2 - col) & 1)
                    canvasFill(c, x + col * scale, y + row * scale, scale, scale, rgb);
        /* The cell's sixth column is never drawn and is the gap between characters. */
        x += kDemoCellWidth * scale;
    }
    return x;
}

int canvasTextWidth(int scale, const char* text) {
    return (int)strlen(text) * kDemoCellWidth * scale;
}

uint32_t hueRgb(int hue, int saturation) {
    /* The second modulo brings negative hues into range: -30 becomes 330, so sector 5, rise 127
       and the pure colour 255, 0, 128. */
    hue = ((hue % 360) + 360) % 360;
    int sector = hue / 60, rise = (hue % 60) * 255 / 60;
    int levels[6][3] = {{255, rise, 0},       {255 - rise, 255, 0}, {0, 255, rise},
                        {0, 255 - rise, 255}, {rise, 0, 255},       {255, 0, 255 - rise}};
    uint32_t pure = (uint32_t)levels[sector][0] << 16 | (uint32_t)levels[sector][1] << 8 |
                    (uint32_t)levels[sector][2];
    return mixRgb(0xFFFFFF, pure, saturation);
}
