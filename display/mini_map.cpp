// The miniature map: the whole remote screen in a small framed window, shown
// in the panned modes while the view is well larger than the screen.
#include "decode/frame_buffer.h"
#include "display/overlays.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "display/view_frame.h"
#include "input/input_state.h"
#include "state/session_state.h"

#include <algorithm>

MiniMap miniMap;

namespace {
// The square root rounded to the nearest integer.
int64_t roundedSqrt(int64_t n) {
    if (n <= 0) return 0;
    int64_t r = 0;
    for (int64_t bit = int64_t{1} << 62; bit > 0; bit >>= 2) {
        if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
    }
    return n > r ? r + 1 : r; // what is left over r is past r + 1/2
}

bool mapWanted(const ViewFrame& v, ZoomMode mode) {
    const int64_t W = v.remoteWidth, H = v.remoteHeight, w = v.deviceWidth, h = v.deviceHeight;
    switch (viewScale(zoomGeometry(v, mode))) {
    case ViewScale::oneToOne:
        return 5 * w < 4 * W || 5 * h < 4 * H;
    case ViewScale::half:
        return 9 * w < 4 * W || 9 * h < 4 * H;
    case ViewScale::doubled:
        return 5 * w < 8 * W || 5 * h < 8 * H;
    case ViewScale::fitted:
        break;
    }
    return false;
}
} // namespace

SurfaceArea miniMapArea() {
    if (!miniMap.miniMapVisible) return {};
    return {miniMap.miniMapLeft, miniMap.miniMapTop, miniMap.miniMapLeft + miniMap.miniMapWidth,
            miniMap.miniMapTop + miniMap.miniMapHeight};
}

void drawMiniMap(ZoomMode mode, const MapRedraw* only) {
    const ViewFrame v = readViewFrame();
    if (v.remoteWidth == 0 || !mapWanted(v, mode)) return;
    const int64_t W = v.remoteWidth, H = v.remoteHeight, w = v.deviceWidth, h = v.deviceHeight;
    // About a sixteenth of the screen in the remote screen's shape, but never
    // larger than the screen: a very wide or tall remote screen would give a
    // map that sticks out of it, and an empty range for the insets below.
    const int mw = static_cast<int>(std::min(roundedSqrt(W * w * h / H) / 4, w));
    const int mh = static_cast<int>(std::min(roundedSqrt(H * w * h / W) / 4, h));
    input.miniMapInsetY = std::clamp<int32_t>(input.miniMapInsetY, 0, v.deviceHeight - mh);
    input.miniMapInsetX = std::clamp<int32_t>(input.miniMapInsetX, 0, v.deviceWidth - mw);
    const int left = v.deviceWidth - input.miniMapInsetX - mw;
    const int top = v.deviceHeight - input.miniMapInsetY - mh;
    miniMap = {left, top, mw, mh, 1};
    if (mw <= 0 || mh <= 0) return;
    // Map pixel (c, r) is drawn when the whole map is, or when it lies in the
    // area composed afresh, or samples a changed remote pixel; the rest are
    // as the last pass drew them.
    const SurfaceArea in =
        only ? SurfaceArea{only->composed.left - left, only->composed.top - top,
                           only->composed.right - left, only->composed.bottom - top}
             : SurfaceArea{0, 0, mw, mh};
    const FrameArea none;
    const FrameArea& changed = only ? only->changed : none;
    auto composed = [&in](int c, int r) {
        return c >= in.left && c < in.right && r >= in.top && r < in.bottom;
    };
    uint16_t* first = &ScreenSurface[top * v.deviceWidth + left];
    auto frame = [&](int c, int r) {
        if (composed(c, r)) first[r * v.deviceWidth + c] = 0;
    };
    for (int c = 0; c < mw; ++c) {
        frame(c, 0);
        frame(c, mh - 1);
    }
    for (int r = 1; r < mh - 1; ++r) {
        frame(0, r);
        frame(mw - 1, r);
    }
    if (mw < 3 || mh < 3) return; // a frame with no inside
    const int64_t stepX = (W << 16) / (mw - 2), stepY = (H << 16) / (mh - 2);
    // The remote column each inside column samples, and the inside columns
    // that sample the changed ones (a run: the samples only grow).
    static int32_t sampled[kSurfaceWidthMax];
    int changedFrom = mw - 1, changedTo = 1;
    int64_t x = 0;
    for (int c = 1; c < mw - 1; ++c, x += stepX) {
        sampled[c] = static_cast<int32_t>(std::min<int64_t>(x >> 16, W - 1));
        if (sampled[c] >= changed.left && sampled[c] < changed.right) {
            changedFrom = std::min(changedFrom, c);
            changedTo = c + 1;
        }
    }
    const int composedFrom = std::max(in.left, 1), composedTo = std::min(in.right, mw - 1);
    int64_t y = 0;
    for (int r = 1; r < mh - 1; ++r, y += stepY) {
        const int64_t row = std::min<int64_t>(y >> 16, H - 1);
        const bool rowChanged = row >= changed.top && row < changed.bottom;
        const bool rowComposed = r >= in.top && r < in.bottom;
        const uint16_t* source = &FrameBuffer[row * W];
        uint16_t* out = first + r * v.deviceWidth;
        if (rowComposed)
            for (int c = composedFrom; c < composedTo; ++c)
                out[c] = source[sampled[c]];
        if (rowChanged)
            for (int c = changedFrom; c < changedTo; ++c)
                out[c] = source[sampled[c]];
    }
}
