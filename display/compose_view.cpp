// The view of each zoom mode, then the lens and the cursor over it.
#include "decode/cursor_shape.h"
#include "display/view.h"
#include "display/view_frame.h"
#include "input/input_state.h"
#include "platform/platform.h"
#include "shell/session_state.h"

namespace {
constexpr uint32_t kLensShownMs = 5000;

enum ZoomMode : uint32_t { kFullScreen = 0, kNoZoom = 1, kZoom = 2 };

bool lensShown() {
    return session.settings.magnify() && platTicks() - input.lastInputTick < kLensShownMs;
}

ScreenPoint cursorPosition(const ViewFrame& v, uint32_t mode) {
    const int px = session.pointerX(), py = session.pointerY();
    if (mode == kNoZoom) return {px - v.viewX, py - v.viewY};
    if (mode == kZoom) {
        if (halfView(v)) return {(px >> 1) - v.viewX, (py >> 1) - v.viewY};
        return {2 * px - v.viewX, 2 * py - v.viewY};
    }
    if (v.remoteWidth == 0) return {0, 0};
    return {(px - v.viewX) * v.deviceWidth / v.remoteWidth,
            (py - v.viewY) * v.deviceHeight / v.remoteHeight};
}
} // namespace

ScreenPoint cursorScreenPosition() {
    return cursorPosition(readViewFrame(), session.settings.zoomMode());
}

void ComposeView() {
    const ViewFrame v = readViewFrame();
    const uint32_t mode = session.settings.zoomMode();
    const bool lens = lensShown();
    if (mode == kZoom) {
        if (halfView(v)) {
            composeHalfView(v);
            if (lens) drawZoomLens(v, LensForm::HalfView);
        } else {
            composeDoubleView(v, v.viewX, v.viewY); // no lens at this scale
        }
    } else if (mode == kNoZoom) {
        composeNoZoom(v);
        if (lens && !halfView(v)) drawZoomLens(v, LensForm::NoZoom);
    } else {
        composeFullScreen(v);
        if (lens) drawZoomLens(v, LensForm::FullScreen);
    }
    const ScreenPoint at = cursorPosition(v, mode);
    // A pointer under the keyboard panel is not drawn.
    if (session.settings.updateVisibleOnly() && v.keyboardShown && at.y >= v.visibleHeight) return;
    DrawCursor(at.x, at.y);
}
