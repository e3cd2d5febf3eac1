#include "display/view_frame.h"

#include "decode/frame_buffer.h"
#include "display/screen_surface.h"
#include "state/session_state.h"

#include <algorithm>

ViewFrame readViewFrame() {
    ViewFrame v;
    // Sizes the frame buffer cannot hold are treated as empty, so that no
    // loop below can index outside it whatever the fields say.
    v.remoteWidth = std::max<int>(session.remoteWidth(), 0);
    v.remoteHeight = std::max<int>(session.remoteHeight(), 0);
    if (v.remoteWidth == 0 || v.remoteHeight == 0 ||
        static_cast<int64_t>(v.remoteWidth) * v.remoteHeight > kFrameBufferPixels)
        v.remoteWidth = v.remoteHeight = 0;
    v.hiRes = session.hiRes() != 0;
    v.deviceWidth = std::clamp<int>(session.deviceWidth(), 1, kSurfaceWidthMax);
    v.deviceHeight = std::clamp<int>(session.deviceHeight(), 1, kSurfaceHeightMax);
    v.keyboardShown = session.settings.keyboardShown() != 0;
    v.visibleHeight =
        v.keyboardShown ? std::clamp<int>(v.deviceHeight - session.panelHeight(), 0, v.deviceHeight)
                        : v.deviceHeight;
    v.viewX = std::max<int>(session.viewX(), 0);
    v.viewY = std::max<int>(session.viewY(), 0);
    v.fitStepX = session.fitStepX();
    v.fitStepY = session.fitStepY();
    v.fitOffsetX = session.fitOffsetX();
    v.fitOffsetY = session.fitOffsetY();
    v.fitHalfStepX = session.fitHalfStepX();
    v.fitHalfStepY = session.fitHalfStepY();
    v.format = pixelFormat(display565());
    return v;
}

ZoomGeometry zoomGeometry(const ViewFrame& v, ZoomMode mode) {
    // The panel as far as it covers the device, so that the geometry's visible
    // height is the frame's.
    return {mode,
            v.remoteWidth,
            v.remoteHeight,
            v.deviceWidth,
            v.deviceHeight,
            v.deviceHeight - v.visibleHeight,
            v.keyboardShown,
            v.viewX,
            v.viewY};
}

uint16_t remotePixelClamped(const ViewFrame& v, int x, int y) {
    if (v.remoteWidth == 0) return 0;
    x = std::clamp(x, 0, v.remoteWidth - 1);
    y = std::clamp(y, 0, v.remoteHeight - 1);
    return FrameBuffer[y * v.remoteWidth + x];
}
