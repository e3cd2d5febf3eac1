// FULL SCREEN: the whole remote screen on the device, through a four-tap
// filter whose weights are sums (not products) of the two axes' fractions up
// to a 2x reduction, and through an area average beyond it.
#include "decode/frame_buffer.h"
#include "display/fit_filters.h"
#include "display/screen_surface.h"
#include "display/view_frame.h"

#include <algorithm>
#include <cstring>

namespace {
// Per screen column: the source column, its right neighbour (the edge
// repeats) and the fraction, computed once per pass.
struct ColumnTap {
    int32_t column, next;
    int32_t fraction;
};
ColumnTap columnTaps[kSurfaceWidthMax];

struct Channels {
    int32_t red, green, blue;
};

inline Channels split(uint16_t p, const PixelFormat16& f) {
    return {p & f.red, p & f.green, p & f.blue};
}

void copyExactSize(const ViewFrame& v, const SurfaceArea& a) {
    int top = v.keyboardShown ? v.viewY : 0;
    int rows = std::min(a.bottom, v.remoteHeight - top);
    for (int sy = a.top; sy < rows; ++sy)
        memcpy(&ScreenSurface[sy * v.deviceWidth + a.left],
               &FrameBuffer[(top + sy) * v.remoteWidth + a.left],
               static_cast<size_t>(a.right - a.left) * sizeof(uint16_t));
}
} // namespace

void composeFourTap(const ViewFrame& v, const SurfaceArea& a) {
    const PixelFormat16& f = v.format;
    const int lastColumn = v.remoteWidth - 1, lastRow = v.remoteHeight - 1;
    int64_t x = v.fitOffsetX + int64_t{a.left} * v.fitStepX;
    for (int sx = a.left; sx < a.right; ++sx, x += v.fitStepX) {
        int32_t column = std::clamp(static_cast<int32_t>(x >> 16), 0, lastColumn);
        columnTaps[sx] = {column, std::min(column + 1, lastColumn),
                          static_cast<int32_t>(x & 0xFFFF)};
    }
    int64_t y = fitOriginY(v) + int64_t{a.top} * v.fitStepY;
    for (int sy = a.top; sy < a.bottom; ++sy, y += v.fitStepY) {
        int32_t row = std::clamp(static_cast<int32_t>(y >> 16), 0, lastRow);
        const uint16_t* upper = &FrameBuffer[row * v.remoteWidth];
        const uint16_t* lower = &FrameBuffer[std::min(row + 1, lastRow) * v.remoteWidth];
        const int32_t fy = static_cast<int32_t>(y & 0xFFFF);
        uint16_t* out = &ScreenSurface[sy * v.deviceWidth];
        for (int sx = a.left; sx < a.right; ++sx) {
            const ColumnTap& tap = columnTaps[sx];
            const int32_t fx = tap.fraction;
            // Weights sum to 262,144 = 2^18. Channels stay in place, so a
            // 5-6-5 red (up to 0xF800) times 2^18 needs 64 bits.
            const int64_t w00 = (65536 - fx) + (65536 - fy), w01 = fx + (65536 - fy),
                          w10 = (65536 - fx) + fy, w11 = fx + fy;
            Channels a = split(upper[tap.column], f), b = split(upper[tap.next], f),
                     c = split(lower[tap.column], f), d = split(lower[tap.next], f);
            int64_t red = (a.red * w00 + b.red * w01 + c.red * w10 + d.red * w11) >> 18;
            int64_t green = (a.green * w00 + b.green * w01 + c.green * w10 + d.green * w11) >> 18;
            int64_t blue = (a.blue * w00 + b.blue * w01 + c.blue * w10 + d.blue * w11) >> 18;
            out[sx] = static_cast<uint16_t>((red & f.red) | (green & f.green) | (blue & f.blue));
        }
    }
}

void composeFullScreen(const ViewFrame& v, const SurfaceArea& area) {
    if (v.remoteWidth == 0) return;
    const SurfaceArea a = viewArea(v, area);
    if (a.empty()) return;
    if (v.remoteWidth * 2 == v.deviceWidth && v.remoteHeight * 2 == v.deviceHeight) {
        // A quarter-size remote screen on a hi-res device: shown doubled, with
        // remote row viewY at the top.
        composeDoubleView(v, 0, 2 * v.viewY, a);
    } else if (v.remoteWidth == v.deviceWidth && v.remoteHeight == v.deviceHeight) {
        copyExactSize(v, a);
    } else if (fitAveragesAreas(v)) {
        composeAreaAverage(v, a);
    } else {
        composeFourTap(v, a);
    }
}
