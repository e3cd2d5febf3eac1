/* Drawing on a picture of 0xRRGGBB pixels: what the demo desktop is drawn
 * on before it goes to libvncserver. Everything is clipped to the picture. */
#ifndef KESTREL_DEMO_CANVAS_H
#define KESTREL_DEMO_CANVAS_H

#include <stdint.h>

typedef struct {
    uint32_t* rgb;
    int width, height;
} DemoCanvas;

void canvasFill(DemoCanvas* c, int x, int y, int w, int h, uint32_t rgb);
void canvasFrame(DemoCanvas* c, int x, int y, int w, int h, uint32_t rgb);
/* Left to right from the first colour to the second. */
void canvasGradient(DemoCanvas* c, int x, int y, int w, int h, uint32_t from, uint32_t to);
void canvasDisc(DemoCanvas* c, int cx, int cy, int radius, uint32_t rgb);
/* One line of text, each font pixel a scale x scale square; returns the x
 * after its last character. */
int canvasText(DemoCanvas* c, int x, int y, int scale, uint32_t rgb, const char* text);
int canvasTextWidth(int scale, const char* text);

/* Hue 0..359 at full value and the given saturation (0..255). */
uint32_t hueRgb(int hue, int saturation);
/* The colour part of the way from one to the other, weight 0..255. */
uint32_t mixRgb(uint32_t from, uint32_t to, int weight);

#endif
