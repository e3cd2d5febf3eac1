/*
 * Turns a shape function into pixels by asking it about a grid of points inside each pixel, and
 * supplies geometric tests such functions can be built from. sampleInto averages the colours of
 * the accepted points and writes either that mean or the key colour. The tests share no state.
 */
#include "tools/artwork/sampler.h"
#include <algorithm>
#include <cmath>

void sampleInto(Image& image, int left, int top, int width, int height, const Shade& shade,
                Rgb transparent) {
    constexpr int kGrid = 6;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            int drawn = 0, sum[3] = {0, 0, 0};
            for (int s = 0; s < kGrid * kGrid; ++s) {
                Rgb c;
                const int column = s % kGrid, row = s / kGrid;
                // Samples sit at cell centres, and x and y count from the area's own corner, not
                // the image's.
                const double x = px + (column + 0.5) / kGrid, y = py + (row + 0.5) / kGrid;
                if (!shade(x, y, &c)) continue;
                ++drawn;
                sum[0] += c.r;
                sum[1] += c.g;
                sum[2] += c.b;
            }
            Rgb out = transparent;
            // A tie is transparent: of 36 samples, 18 drawn are too few and 19 are enough. This
            // also keeps drawn above zero for the divisions, where drawn / 2 rounds to nearest.
            if (2 * drawn > kGrid * kGrid)
                out = {(sum[0] + drawn / 2) / drawn, (sum[1] + drawn / 2) / drawn,
                       (sum[2] + drawn / 2) / drawn};
            setRgb(image, left + px, top + py, static_cast<uint8_t>(out.r),
                   static_cast<uint8_t>(out.g), static_cast<uint8_t>(out.b));
        }
}

bool inRect(double x, double y, double left, double top, double right, double bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

bool inRoundRect(double x, double y, double left, double top, double right, double bottom,
                 double radius) {
    if (!inRect(x, y, left, top, right, bottom)) return false;
    // The radius may be at most half of either side, or the clamp bounds would cross.
    const double cx = std::clamp(x, left + radius, right - radius);
    const double cy = std::clamp(y, top + radius, bottom - radius);
    return std::hypot(x - cx, y - cy) <= radius;
}

double segmentDistance(double x, double y, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    const double t =
        length2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}
