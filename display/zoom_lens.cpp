// The zoom lens: a window around the stylus showing the picture under it at
// twice the view's scale, its centre showing what the view shows there.
#include "decode/frame_buffer.h"
#include "display/screen_surface.h"
#include "display/view_frame.h"
#include "input/input_state.h"

#include <algorithm>

LensWindow placeLens(const ViewFrame& v, int tapX, int tapY) {
    const int w = v.hiRes ? 384 : 192, h = v.hiRes ? 128 : 64;
    LensWindow lens{tapX - w / 2, tapY - h / 2, w, h};
    // Cut at the left and top edges the window starts at 0, shortened by
    // what was cut; at the right edge and the visible height it is cut.
    if (lens.left < 0) {
        lens.left = 0;
        lens.width = tapX + w / 2;
    }
    if (lens.top < 0) {
        lens.top = 0;
        lens.height = tapY + h / 2;
    }
    lens.width = std::min(lens.width, v.deviceWidth - lens.left);
    lens.height = std::min(lens.height, v.visibleHeight - lens.top);
    return lens;
}

namespace {
void fullScreenLens(const ViewFrame& v, const LensWindow& lens, int tapX, int tapY) {
    const PixelFormat16& f = v.format;
    const bool wide = v.remoteWidth > 640, tall = v.remoteHeight > 480;
    const int64_t e =
        v.keyboardShown ? 2 * static_cast<int64_t>(v.viewY) * v.deviceHeight / v.remoteHeight : 0;
    const int64_t x0 = v.fitOffsetX + ((lens.left + tapX) * static_cast<int64_t>(v.fitStepX) >> 1);
    int64_t y = v.fitOffsetY + ((lens.top + tapY + e) * v.fitStepY >> 1);
    for (int r = 0; r < lens.height; ++r, y += v.fitHalfStepY) {
        const int row = static_cast<int>(y >> 16);
        uint16_t* out = &ScreenSurface[(lens.top + r) * v.deviceWidth + lens.left];
        int64_t x = x0;
        for (int j = 0; j < lens.width; ++j, x += v.fitHalfStepX) {
            const int column = static_cast<int>(x >> 16);
            const uint16_t p = remotePixelClamped(v, column, row);
            if (wide && tall) {
                out[j] = mean4(p, remotePixelClamped(v, column + 1, row),
                               remotePixelClamped(v, column, row + 1),
                               remotePixelClamped(v, column + 1, row + 1), f);
            } else if (wide) {
                out[j] = mean2(p, remotePixelClamped(v, column + 1, row), f);
            } else if (tall) {
                out[j] = mean2(p, remotePixelClamped(v, column, row + 1), f);
            } else {
                out[j] = p;
            }
        }
    }
}

// Remote pixels of the panned views: (baseX + step(j), baseY + step(r)).
void pannedLens(const ViewFrame& v, const LensWindow& lens, int baseX, int baseY, bool doubled) {
    for (int r = 0; r < lens.height; ++r) {
        const int y = baseY + (doubled ? ((lens.top & 1) + r) >> 1 : r);
        uint16_t* out = &ScreenSurface[(lens.top + r) * v.deviceWidth + lens.left];
        for (int j = 0; j < lens.width; ++j)
            out[j] = remotePixelClamped(v, baseX + (doubled ? ((lens.left & 1) + j) >> 1 : j), y);
    }
}
} // namespace

void drawZoomLens(const ViewFrame& v, LensForm form) {
    const int tapX = input.tapX, tapY = input.tapY;
    if (v.remoteWidth == 0) return;
    if (v.keyboardShown && tapY >= v.visibleHeight) return; // the stylus is on the panel
    const LensWindow lens = placeLens(v, tapX, tapY);
    if (lens.width <= 0 || lens.height <= 0) return;
    switch (form) {
    case LensForm::FullScreen:
        fullScreenLens(v, lens, tapX, tapY);
        break;
    case LensForm::NoZoom:
        pannedLens(v, lens, v.viewX + ((tapX + lens.left) >> 1), v.viewY + ((tapY + lens.top) >> 1),
                   true);
        break;
    case LensForm::HalfView:
        pannedLens(v, lens, 2 * v.viewX + tapX + lens.left, 2 * v.viewY + tapY + lens.top, false);
        break;
    }
}
