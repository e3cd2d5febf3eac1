/*
 * Writes and reads pictures through libpng's simplified API and widens 16-bit pixels to the same
 * RGB layout, so that the two can be compared byte by byte.
 */
#include "tests/support/png_file.h"

#include <cstdio>
#include <png.h>

bool writePng(const std::string& path, const RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

bool readPng(const std::string& path, RgbImage* image, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = path + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    // The image already has its new size and a zeroed buffer at this point, so a failure in the
    // decoding below does not leave the old picture in place.
    image->rgb.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr)) {
        *error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

RgbImage deviceToRgb(const uint16_t* pixels, int width, int height, bool colour565) {
    RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    // Copying the top bits into the low ones makes the ends exact: 0 stays 0, 31 becomes 255, and
    // 16 becomes 128 | 4 = 132.
    auto widen5 = [](unsigned v) { return static_cast<uint8_t>(v << 3 | v >> 2); };
    auto widen6 = [](unsigned v) { return static_cast<uint8_t>(v << 2 | v >> 4); };
    for (int i = 0; i < width * height; ++i) {
        const unsigned p = pixels[i];
        uint8_t* out = &image.rgb[static_cast<size_t>(i) * 3];
        if (colour565) {
            // No mask is needed, since a 16-bit pixel leaves just five bits here; the other layout
            // masks off bit 15.
            out[0] = widen5(p >> 11);
            out[1] = widen6((p >> 5) & 63);
        } else {
            out[0] = widen5((p >> 10) & 31);
            out[1] = widen5((p >> 5) & 31);
        }
        out[2] = widen5(p & 31);
    }
    return image;
}
