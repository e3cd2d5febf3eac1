/*
 * Everything is one solid fill: the lines are rectangles one pixel thick, and the colour replaces
 * whatever the pixel held before.
 */
#include "ui/fills.h"

#include "ui/page_pixels.h"

void fillRect(int top, int left, int height, int width, uint16_t colour16) {
    forEachPagePixel(pageSurface(), top, left, height, width,
                     [colour16](uint16_t) { return colour16; });
}

void hLine(int y, int x, int length, uint16_t colour16) {
    fillRect(y, x, 1, length, colour16);
}

void vLine(int y, int x, int length, uint16_t colour16) {
    fillRect(y, x, length, 1, colour16);
}
