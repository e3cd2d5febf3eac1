// A picture being drawn: rows top to bottom, `channels` bytes a pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// makeImage sizes `pixels` to width * height * channels, and pixelAt relies on that; change the
// dimensions and the buffer together.
struct Image {
    int width = 0, height = 0, channels = 1;
    std::vector<uint8_t> pixels;
};

Image makeImage(int width, int height, int channels, uint8_t fill);
// The pointer goes stale once `pixels` is reallocated.
uint8_t* pixelAt(Image& image, int x, int y);
const uint8_t* pixelAt(const Image& image, int x, int y);
void setGrey(Image& image, int x, int y, uint8_t v);
void setRgb(Image& image, int x, int y, uint8_t r, uint8_t g, uint8_t b);
void fillGrey(Image& image, int x, int y, int width, int height, uint8_t v);
void fillRgb(Image& image, int x, int y, int width, int height, uint8_t r, uint8_t g, uint8_t b);
