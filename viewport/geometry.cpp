#include "viewport/geometry.h"

#include "state/session_state.h"
#include "viewport/viewport.h"

namespace {
struct Box {
    int width, height;
};
// Target sizes by optimiseFor: speed, quality, highest quality.
constexpr Box kTargetBox[] = {{320, 240}, {640, 512}, {1280, 1024}};
} // namespace

int chooseScaleFactor(int width, int height, int optimiseFor, bool scalingOff) {
    if (scalingOff) return 1;
    if (optimiseFor < 0 || optimiseFor > 2) optimiseFor = 1;
    bool portrait = width < height;
    Box box = kTargetBox[optimiseFor];
    if (portrait) box = {box.height, box.width};
    int s = 1;
    while (width / s > box.width || height / s > box.height)
        ++s;
    if (portrait && optimiseFor == 0) {
        while (s > 1 && (height / s < kMinRemoteWidth || width / s < kMinRemoteHeight))
            --s;
    }
    while (s > 1 && (height / s < kMinRemoteHeight || width / s < kMinRemoteWidth))
        --s;
    return s;
}

bool remoteSizeAcceptable(int width, int height) {
    return width >= kMinRemoteWidth && height >= kMinRemoteHeight && width <= kMaxRemoteSide &&
           height <= kMaxRemoteSide && static_cast<int64_t>(width) * height <= kFrameBufferPixels;
}

void computeFitParameters(int remoteWidth, int remoteHeight) {
    bool hiRes = session.hiRes() != 0;
    int32_t wf = remoteWidth * 65536;
    int32_t hf = remoteHeight * 65536;
    int32_t stepX = hiRes ? wf / 640 : wf / 320;
    int32_t stepY = hiRes ? hf / 480 : hf / 240;
    int32_t offsetX = (wf - 65536 - stepX * (hiRes ? 639 : 319)) / 2;
    int32_t offsetY = (hf - 65536 - stepY * (hiRes ? 479 : 239)) / 2;
    if (hiRes) {
        if (offsetX < 0) offsetX = 0;
        if (offsetY < 0) offsetY = 0;
    }
    session.fitStepX = stepX;
    session.fitStepY = stepY;
    session.fitOffsetX = offsetX;
    session.fitOffsetY = offsetY;
    session.fitHalfStepX = hiRes ? wf / 1280 : wf / 640;
    session.fitHalfStepY = hiRes ? hf / 960 : hf / 480;
}

void applyZoomResetRule() {
    int w = session.remoteWidth();
    int h = session.remoteHeight();
    bool vgaOrSmaller = w < 640 || h < 480 || (w == 640 && h == 480);
    if (h < 240 || (w == 320 && h == 240) ||
        (session.settings.zoomMode() == ZoomMode::noZoom && vgaOrSmaller)) {
        session.settings.zoomMode = ZoomMode::fullScreen;
        session.viewX = 0;
        session.viewY = 0;
        recentreViewport();
    }
}
