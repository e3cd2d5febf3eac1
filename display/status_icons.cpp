// The waiting icon while a connection is rebuilt, else the busy animation
// while updates are slow; device pixels, never doubled.
#include "display/overlays.h"
#include "display/pixel_mix.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "resources/pictures.h"
#include "state/session_state.h"

uint8_t waitingFrame = 0, busyFrame = 0;

namespace {
enum class Transparent { PureGreen, NotGrey };

// Frame `frame` of a strip of equal frames, RGB, at (x, y), clipped.
void drawFrame(const uint8_t* strip, int stripWidth, int width, int height, int frame, int x, int y,
               Transparent rule) {
    if (!strip) return;
    const int dw = session.deviceWidth(), dh = session.deviceHeight();
    const bool is565 = display565();
    for (int r = 0; r < height && y + r < dh; ++r) {
        if (y + r < 0) continue;
        const uint8_t* rgb = &strip[(r * stripWidth + frame * width) * 3];
        for (int c = 0; c < width && x + c < dw; ++c, rgb += 3) {
            if (x + c < 0) continue;
            const bool skip =
                rule == Transparent::PureGreen ? rgb[0] == 0 && rgb[1] == 255 : rgb[0] != rgb[1];
            if (!skip)
                ScreenSurface[(y + r) * dw + x + c] = rgbToDevice(rgb[0], rgb[1], rgb[2], is565);
        }
    }
}
} // namespace

namespace {
struct Icon {
    const uint8_t* const* strip;
    int stripWidth, width, height, frames, insetRight, top;
    Transparent rule;
    uint8_t* frame;
};
const Icon kWaiting{&LinkIcon, 70, 35, 35, 2, 38, 3, Transparent::PureGreen, &waitingFrame};
const Icon kBusy{&BusyAnimation, 192, 24, 25, 8, 25, 1, Transparent::NotGrey, &busyFrame};

const Icon* iconShown() {
    if (session.busyIconShown()) return &kWaiting;
    if (session.slowUpdate()) return &kBusy;
    return nullptr;
}
} // namespace

void drawStatusIcons() {
    const Icon* icon = iconShown();
    if (!icon) return;
    drawFrame(*icon->strip, icon->stripWidth, icon->width, icon->height,
              *icon->frame % icon->frames, session.deviceWidth() - icon->insetRight, icon->top,
              icon->rule);
    ++*icon->frame;
}

SurfaceArea statusIconsArea() {
    const Icon* icon = iconShown();
    if (!icon) return {};
    const int left = session.deviceWidth() - icon->insetRight;
    return {left, icon->top, left + icon->width, icon->top + icon->height};
}

bool statusIconsAnimate() {
    return iconShown() != nullptr;
}
