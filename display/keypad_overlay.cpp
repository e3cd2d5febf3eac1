// The keypad strip over the remote screen, with the key tapped last shaded
// for a moment.
#include "display/overlays.h"
#include "display/pixel_mix.h"
#include "display/screen_surface.h"
#include "input/input_state.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "state/session_state.h"

#include <algorithm>

namespace {
constexpr int kStripWidth = 186, kStripHeight = 12;
constexpr int kShadeSide = 10; // page pixels
constexpr uint32_t kPressedMs = 100;

// Page rectangle to device pixels, clipped to the screen.
struct DeviceArea {
    int left, top, right, bottom; // right and bottom exclusive
};
DeviceArea toDevice(int x, int y, int width, int height, int scale) {
    const int dw = session.deviceWidth(), dh = session.deviceHeight();
    return {std::max(x * scale, 0), std::max(y * scale, 0), std::min((x + width) * scale, dw),
            std::min((y + height) * scale, dh)};
}
} // namespace

SurfaceArea keypadStripArea() {
    const DeviceArea a =
        toDevice(input.keypadX, input.keypadY, kStripWidth, kStripHeight, session.hiRes() ? 2 : 1);
    return {a.left, a.top, a.right, a.bottom};
}

void drawKeypadStrip() {
    if (!KeypadStrip) return;
    const int scale = session.hiRes() ? 2 : 1, dw = session.deviceWidth();
    const bool is565 = display565();
    const DeviceArea strip =
        toDevice(input.keypadX, input.keypadY, kStripWidth, kStripHeight, scale);
    for (int y = strip.top; y < strip.bottom; ++y) {
        const uint8_t* row = &KeypadStrip[(y / scale - input.keypadY) * kStripWidth * 3];
        for (int x = strip.left; x < strip.right; ++x) {
            const uint8_t* rgb = row + (x / scale - input.keypadX) * 3;
            ScreenSurface[y * dw + x] = rgbToDevice(rgb[0], rgb[1], rgb[2], is565);
        }
    }
    const int hit = input.lastKeypadHit;
    if (hit >= 1 && hit <= 14) { // the drag handles, 0 and 15, are never shaded
        const DeviceArea key = toDevice(input.keypadX + keypadKeys[hit].firstX, input.keypadY + 1,
                                        kShadeSide, kShadeSide, scale);
        const PixelFormat16& f = pixelFormat(is565);
        for (int y = key.top; y < key.bottom; ++y)
            for (int x = key.left; x < key.right; ++x)
                ScreenSurface[y * dw + x] = halve(ScreenSurface[y * dw + x], f);
        if (platTicks() - input.lastKeypadHitTick > kPressedMs) input.lastKeypadHit = 0;
    }
}
