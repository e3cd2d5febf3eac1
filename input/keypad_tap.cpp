#include "input/input_state.h"
#include "input/keys.h"
#include "input/taps.h"
#include "platform/platform.h"

namespace {
constexpr int kStripWidth = 186, kStripHeight = 12;
constexpr uint32_t kHandleMarker = kKeyControlL;

// The first record covering rx; -1 in the one-pixel gaps between records.
int keypadKeyAt(int rx) {
    for (int i = 0; i < kKeypadKeys; ++i)
        if (keypadKeys[i].firstX <= rx && rx <= keypadKeys[i].lastX) return i;
    return -1;
}
} // namespace

void keypadTap() {
    const int rx = input.pageX - input.keypadX, ry = input.pageY - input.keypadY;
    if (rx < 0 || rx >= kStripWidth || ry < 0 || ry >= kStripHeight) {
        input.keypadDragging = 0; // a press beside the strip may still scroll
        return;
    }
    const int i = keypadKeyAt(rx);
    if (i >= 0 && keypadKeys[i].keysym == kHandleMarker) {
        input.dragAnchorX = input.pageX;
        input.dragAnchorY = input.pageY;
        input.keypadDragging = 1;
    } else if (i >= 0) {
        sendKeySym(keypadKeys[i].keysym, true);
        sendKeySym(keypadKeys[i].keysym, false);
        input.keypadDragging = 0;
        input.lastKeypadHit = i;
        input.lastKeypadHitTick = platTicks();
    } else {
        input.keypadDragging = 0;
    }
    input.stylusDown = 0; // a press on the strip does not start edge scrolling
}
