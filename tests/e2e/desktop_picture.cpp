/*
 * Paints test pictures into a row-major array of 0xRRGGBB values. The shapes reach the array
 * through put, which clips them, so they may overhang the edges. Glyphs, grain and noise come from
 * hashing characters, positions and seeds with mix rather than from a running generator, so
 * drawing order does not alter them.
 */
#include "tests/e2e/desktop_picture.h"

#include <cmath>
#include <cstdio>

namespace {
// Xor-shifts and odd multipliers are reversible, so different inputs never give the same full
// 32-bit result; 0 stays 0.
uint32_t mix(uint32_t h) {
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
}

void put(ServerPicture* p, int x, int y, uint32_t rgb) {
    // Without the x test, a column just past the right edge would land at the start of the next
    // row.
    if (x >= 0 && y >= 0 && x < p->width && y < p->height)
        p->rgb[static_cast<size_t>(y) * p->width + x] = rgb;
}
} // namespace

ServerPicture blankPicture(int width, int height, uint32_t rgb) {
    ServerPicture p;
    p.width = width;
    p.height = height;
    p.rgb.assign(static_cast<size_t>(width) * height, rgb);
    return p;
}

void fillArea(ServerPicture* p, int x, int y, int w, int h, uint32_t rgb) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col)
            put(p, col, row, rgb);
}

void drawText(ServerPicture* p, int x, int y, uint32_t rgb, const char* text) {
    for (int i = 0; text[i]; ++i) {
        // A space draws nothing but still advances i, so the next character keeps its 6-pixel
        // step.
        if (text[i] == ' ') continue;
        for (int row = 0; row < 7; ++row) {
            // Five hashed bits make one glyph row; they depend on character and row alone, so a
            // letter looks the same everywhere.
            uint32_t bits = mix(static_cast<unsigned char>(text[i]) * 2654435761u + row) & 0x1F;
            for (int col = 0; col < 5; ++col)
                if (bits >> (4 - col) & 1) put(p, x + 6 * i + col, y + 1 + row, rgb);
        }
    }
}

void drawPhoto(ServerPicture* p, int x, int y, int w, int h, int seed) {
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            uint32_t rgb = 0;
            for (int c = 0; c < 3; ++c) {
                // The waves keep v within 128 ± 120, that is 8 to 248, so grain of one level
                // cannot reach the clamp's limits.
                double v =
                    128 + 80 * std::sin(col * (0.010 + 0.003 * ((seed + c) % 4)) + c * 2.1 + seed) +
                    40 * std::cos(row * (0.014 - 0.002 * ((seed + 2 * c) % 3)) - c * 1.3);
                // The remainder 0 to 2 becomes -1 to 1, and adding c gives each channel its own
                // grain.
                int grain =
                    static_cast<int>(
                        mix(static_cast<uint32_t>((row * 4099 + col) * 3 + c + seed * 7919)) % 3) -
                    1;
                int levelValue = static_cast<int>(v) + grain;
                levelValue = levelValue < 0 ? 0 : levelValue > 255 ? 255 : levelValue;
                rgb = rgb << 8 | static_cast<uint32_t>(levelValue);
            }
            put(p, x + col, y + row, rgb);
        }
}

void drawLevels(ServerPicture* p, int x, int y, int h) {
    for (uint32_t v = 0; v < 256; ++v)
        fillArea(p, x + static_cast<int>(v), y, 1, h, v << 16 | v << 8 | v);
}

// The hash takes coordinates relative to the area, so moving the area keeps its pattern.
void drawNoise(ServerPicture* p, int x, int y, int w, int h, int seed) {
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            put(p, x + col, y + row,
                mix(static_cast<uint32_t>(row * 65599 + col + seed * 104729)) & 0xFFFFFF);
}

bool writePpm(const ServerPicture& p, const std::string& path) {
    FILE* f = fopen(path.c_str(), "wbe");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
    for (uint32_t v : p.rgb) {
        // Shifts put red first whatever the machine's byte order.
        unsigned char px[3] = {static_cast<unsigned char>(v >> 16),
                               static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        fwrite(px, 1, 3, f);
    }
    return fclose(f) == 0;
}
