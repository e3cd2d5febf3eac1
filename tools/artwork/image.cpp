/*
 * Creates pixel buffers and draws single pixels and rectangles into them. Rows follow each other
 * without padding, and pixelAt turns a position into a byte address for the setters. The fills go
 * through the setters, so shapes are clipped at the edges.
 */
#include "tools/artwork/image.h"

Image makeImage(int width, int height, int channels, uint8_t fill) {
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(static_cast<size_t>(width) * height * channels, fill);
    return image;
}

// No bounds check: callers must stay inside. In a 186-wide RGB image, (2, 1) is byte (186 + 2) * 3
// = 564.
uint8_t* pixelAt(Image& image, int x, int y) {
    return &image.pixels[(static_cast<size_t>(y) * image.width + x) * image.channels];
}

const uint8_t* pixelAt(const Image& image, int x, int y) {
    return &image.pixels[(static_cast<size_t>(y) * image.width + x) * image.channels];
}

void setGrey(Image& image, int x, int y, uint8_t v) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = pixelAt(image, x, y);
    for (int c = 0; c < image.channels; ++c)
        p[c] = v;
}

// Needs at least three channels, since three bytes are written regardless.
void setRgb(Image& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = pixelAt(image, x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

void fillGrey(Image& image, int x, int y, int width, int height, uint8_t v) {
    for (int r = y; r < y + height; ++r)
        for (int c = x; c < x + width; ++c)
            setGrey(image, c, r, v);
}

void fillRgb(Image& image, int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    for (int row = y; row < y + height; ++row)
        for (int c = x; c < x + width; ++c)
            setRgb(image, c, row, r, g, b);
}
