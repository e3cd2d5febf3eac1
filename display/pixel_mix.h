// Channel arithmetic on 16-bit device pixels, for both display formats.
#pragma once
#include <cstdint>

struct PixelFormat16 {
    uint16_t red, green, blue; // channel masks in place
    uint16_t halfMask;         // what survives v >> 1 without bleeding
};
constexpr PixelFormat16 kFormat565{0xF800, 0x07E0, 0x001F, 0x7BEF};
constexpr PixelFormat16 kFormat555{0x7C00, 0x03E0, 0x001F, 0x3DEF};

inline const PixelFormat16& pixelFormat(bool is565) {
    return is565 ? kFormat565 : kFormat555;
}

// Each channel the mean of four pixels' channels, rounded down.
inline uint16_t mean4(uint16_t a, uint16_t b, uint16_t c, uint16_t d, const PixelFormat16& f) {
    uint32_t red =
        (static_cast<uint32_t>(a & f.red) + (b & f.red) + (c & f.red) + (d & f.red)) >> 2;
    uint32_t green =
        (static_cast<uint32_t>(a & f.green) + (b & f.green) + (c & f.green) + (d & f.green)) >> 2;
    uint32_t blue =
        (static_cast<uint32_t>(a & f.blue) + (b & f.blue) + (c & f.blue) + (d & f.blue)) >> 2;
    return static_cast<uint16_t>((red & f.red) | (green & f.green) | (blue & f.blue));
}

inline uint16_t mean2(uint16_t a, uint16_t b, const PixelFormat16& f) {
    uint32_t red = (static_cast<uint32_t>(a & f.red) + (b & f.red)) >> 1;
    uint32_t green = (static_cast<uint32_t>(a & f.green) + (b & f.green)) >> 1;
    uint32_t blue = (static_cast<uint32_t>(a & f.blue) + (b & f.blue)) >> 1;
    return static_cast<uint16_t>((red & f.red) | (green & f.green) | (blue & f.blue));
}

// Every channel at half brightness: pressed keys, shaded areas.
inline uint16_t halve(uint16_t v, const PixelFormat16& f) {
    return static_cast<uint16_t>((v >> 1) & f.halfMask);
}

// 8-bit RGB to a device pixel, as the built-in RGB pictures are drawn.
inline uint16_t rgbToDevice(uint8_t r, uint8_t g, uint8_t b, bool is565) {
    return is565 ? static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))
                 : static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}
