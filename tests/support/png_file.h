// 8-bit RGB PNG files for golden pictures and contact sheets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // row-major, 3 bytes a pixel
};

bool writePng(const std::string& path, const RgbImage& image);
// False, with *error set, when the file is missing or not an 8-bit RGB PNG.
bool readPng(const std::string& path, RgbImage* image, std::string* error);

// 16-bit device pixels (stride `width`) as RGB, each channel widened by
// repeating its top bits, so that the picture is exact and comparable.
RgbImage deviceToRgb(const uint16_t* pixels, int width, int height, bool colour565);
