// The view of each zoom mode, then the lens and the cursor over it.
#include "decode/cursor_shape.h"
#include "display/view.h"
#include "display/view_frame.h"
#include "input/input_state.h"
#include "platform/platform.h"
#include "state/session_state.h"

namespace {
constexpr uint32_t kLensShownMs = 5000;

ScreenPoint cursorPosition(const ViewFrame& v, ZoomMode mode) {
    const PixelPoint at =
        deviceFromRemote(zoomGeometry(v, mode), session.pointerX(), session.pointerY());
    return {at.x, at.y};
}
} // namespace

bool lensShown() {
    return session.settings.magnify() && platTicks() - input.lastInputTick < kLensShownMs;
}

ScreenPoint cursorScreenPosition() {
    return cursorPosition(readViewFrame(), session.settings.zoomMode());
}

void ComposeView(const SurfaceArea& area) {
    const ViewFrame v = readViewFrame();
    const ZoomMode mode = session.settings.zoomMode();
    // The lens follows the stylus over the whole picture: only a whole pass draws it.
    const bool lens = lensShown() && viewArea(v, area) == viewArea(v, kWholeSurface);
    switch (viewScale(zoomGeometry(v, mode))) {
    case ViewScale::half:
        composeHalfView(v, area);
        if (lens) drawZoomLens(v, LensForm::HalfView);
        break;
    case ViewScale::doubled:
        composeDoubleView(v, v.viewX, v.viewY, area); // no lens at this scale
        break;
    case ViewScale::oneToOne:
        composeNoZoom(v, area);
        if (lens && !halfView(v)) drawZoomLens(v, LensForm::NoZoom);
        break;
    case ViewScale::fitted:
        composeFullScreen(v, area);
        if (lens) drawZoomLens(v, LensForm::FullScreen);
        break;
    }
    const ScreenPoint at = cursorPosition(v, mode);
    // A pointer under the keyboard panel is not drawn.
    if (session.settings.updateVisibleOnly() && v.keyboardShown && at.y >= v.visibleHeight) return;
    if (cursorArea(at.x, at.y).meets(area)) DrawCursor(at.x, at.y);
}
