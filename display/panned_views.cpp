// NO ZOOM and ZOOM: the views that show part of the remote screen, panned by
// viewX and viewY. Parts of the surface the remote screen does not reach are
// black.
#include "decode/frame_buffer.h"
#include "display/screen_surface.h"
#include "display/view_frame.h"

#include <algorithm>
#include <cstring>

PixelPoint noZoomOrigin(const ViewFrame& v) {
    const PixelPoint most = pannableExtent(zoomGeometry(v, ZoomMode::noZoom));
    return {std::min(v.viewX, std::max(most.x, 0)), std::min(v.viewY, std::max(most.y, 0))};
}

PixelPoint halfViewOrigin(const ViewFrame& v) {
    const PixelPoint most = pannableExtent(zoomGeometry(v, ZoomMode::zoom)); // a half view
    return {std::min(v.viewX, most.x), std::min(v.viewY, most.y)};
}

void composeNoZoom(const ViewFrame& v, const SurfaceArea& area) {
    const SurfaceArea a = viewArea(v, area);
    const PixelPoint view = noZoomOrigin(v);
    const int columns = std::min(v.deviceWidth, v.remoteWidth - view.x);
    for (int sy = a.top; sy < a.bottom; ++sy) {
        uint16_t* out = &ScreenSurface[sy * v.deviceWidth];
        const int shown = std::clamp(view.y + sy < v.remoteHeight ? columns : 0, a.left, a.right);
        if (shown > a.left)
            memcpy(out + a.left, &FrameBuffer[(view.y + sy) * v.remoteWidth + view.x + a.left],
                   static_cast<size_t>(shown - a.left) * sizeof(uint16_t));
        std::fill(out + shown, out + a.right, 0);
    }
}

void composeHalfView(const ViewFrame& v, const SurfaceArea& area) {
    const PixelFormat16& f = v.format;
    const SurfaceArea a = viewArea(v, area);
    const PixelPoint view = halfViewOrigin(v);
    for (int sy = a.top; sy < a.bottom; ++sy) {
        const uint16_t* upper = &FrameBuffer[2 * (view.y + sy) * v.remoteWidth + 2 * view.x];
        const uint16_t* lower = upper + v.remoteWidth;
        uint16_t* out = &ScreenSurface[sy * v.deviceWidth];
        for (int sx = a.left; sx < a.right; ++sx)
            out[sx] = mean4(upper[2 * sx], upper[2 * sx + 1], lower[2 * sx], lower[2 * sx + 1], f);
    }
}

int sharpenChannel(int centre, int neighbourSum, bool sixBit, int pos, int shift, int max) {
    int d = sixBit ? 3 * centre - neighbourSum : 6 * centre - 2 * neighbourSum;
    int t = (d >= 0 ? 255 - d : 255 + d) * d * d;
    int adjusted = (centre << pos) + (d >= 0 ? (t >> shift) : -(t >> shift));
    adjusted &= ~((1 << pos) - 1); // as a signed value: rounds down
    return std::clamp(adjusted, 0, max << pos) >> pos;
}

namespace {
struct ChannelRule {
    uint8_t pos, shift, max;
    bool sixBit;
};
// Red, green and blue of each display format.
constexpr ChannelRule kSharpen565[3] = {{11, 6, 31, false}, {5, 11, 63, true}, {0, 17, 31, false}};
constexpr ChannelRule kSharpen555[3] = {{10, 7, 31, false}, {5, 12, 31, false}, {0, 17, 31, false}};

// P sharpened against the three neighbours on one of its corners.
uint16_t sharpen(uint16_t p, uint16_t a, uint16_t b, uint16_t c, const ChannelRule* rules) {
    if (p == a && p == b && p == c) return p; // flat: d = 0 in every channel
    uint16_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const ChannelRule& r = rules[i];
        int centre = (p >> r.pos) & r.max;
        int sum = ((a >> r.pos) & r.max) + ((b >> r.pos) & r.max) + ((c >> r.pos) & r.max);
        out |= static_cast<uint16_t>(sharpenChannel(centre, sum, r.sixBit, r.pos, r.shift, r.max)
                                     << r.pos);
    }
    return out;
}
} // namespace

void composeDoubleView(const ViewFrame& v, int viewX, int viewY, const SurfaceArea& area) {
    const ChannelRule* rules = v.format.green == kFormat565.green ? kSharpen565 : kSharpen555;
    const SurfaceArea a = viewArea(v, area);
    const int firstRow = viewY >> 1, firstColumn = viewX >> 1;
    const int rows = std::min((viewY + v.visibleHeight) >> 1, v.remoteHeight) - firstRow;
    const int columns = std::min(v.deviceWidth / 2, (a.right + 1) / 2);
    // Each remote pixel is two rows and two columns of the screen: only those
    // inside the area are written.
    int r = a.top / 2;
    for (; r < rows && 2 * r < a.bottom; ++r) {
        const int y = firstRow + r;
        uint16_t* top = 2 * r >= a.top ? &ScreenSurface[2 * r * v.deviceWidth] : nullptr;
        uint16_t* bottom =
            2 * r + 1 < a.bottom ? &ScreenSurface[(2 * r + 1) * v.deviceWidth] : nullptr;
        const bool edgeRow = y == 0 || y == v.remoteHeight - 1;
        for (int c = a.left / 2; c < columns; ++c) {
            const int x = firstColumn + c;
            const uint16_t p = remotePixelClamped(v, x, y);
            uint16_t tl = p, tr = p, bl = p, br = p;
            if (!edgeRow && x < v.remoteWidth) {
                const uint16_t left = remotePixelClamped(v, x - 1, y);
                const uint16_t right = remotePixelClamped(v, x + 1, y);
                const uint16_t up = remotePixelClamped(v, x, y - 1);
                const uint16_t down = remotePixelClamped(v, x, y + 1);
                tl = sharpen(p, left, up, remotePixelClamped(v, x - 1, y - 1), rules);
                tr = sharpen(p, up, right, remotePixelClamped(v, x + 1, y - 1), rules);
                bl = sharpen(p, left, down, remotePixelClamped(v, x - 1, y + 1), rules);
                br = sharpen(p, right, down, remotePixelClamped(v, x + 1, y + 1), rules);
            } else if (x >= v.remoteWidth) {
                tl = tr = bl = br = 0;
            }
            const bool leftIn = 2 * c >= a.left, rightIn = 2 * c + 1 < a.right;
            if (top) {
                if (leftIn) top[2 * c] = tl;
                if (rightIn) top[2 * c + 1] = tr;
            }
            if (bottom) {
                if (leftIn) bottom[2 * c] = bl;
                if (rightIn) bottom[2 * c + 1] = br;
            }
        }
    }
    // Below the remote screen.
    for (int sy = std::max(2 * std::max(r, 0), a.top); sy < a.bottom; ++sy)
        std::fill(&ScreenSurface[sy * v.deviceWidth + a.left],
                  &ScreenSurface[sy * v.deviceWidth + a.right], 0);
}
