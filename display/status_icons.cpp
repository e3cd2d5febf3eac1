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

void drawStatusIcons() {
    const int dw = session.deviceWidth();
    if (session.busyIconShown()) {
        drawFrame(LinkIcon, 70, 35, 35, waitingFrame & 1, dw - 38, 3, Transparent::PureGreen);
        ++waitingFrame;
    } else if (session.slowUpdate()) {
        drawFrame(BusyAnimation, 192, 24, 25, busyFrame & 7, dw - 25, 1, Transparent::NotGrey);
        ++busyFrame;
    }
}
