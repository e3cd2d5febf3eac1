#include "rfb/client_messages.h"

#include "input/keys.h"
#include "platform/platform.h"
#include "rfb/transport.h"
#include "rfb/wire.h"
#include "shell/session_state.h"

namespace {
uint8_t requestMessage[10] = {3};
uint8_t pointerMessage[6] = {5, 0, 0xFF, 0xFF, 0xFF, 0xFF}; // a position no pointer has
uint32_t lastRequestTime = 0;
uint32_t lastPointerTime = 0;

constexpr uint32_t kOverdueRequestMs = 2000;
constexpr uint32_t kPointerRepeatMs = 500;
constexpr uint32_t kPointerMoveMs = 250;

bool requestDue(uint32_t now) {
    if (!session.appRunning() || session.suspended() || session.connectionState() != 10 ||
        session.transferState() != 0)
        return false;
    if (now - lastRequestTime <= session.settings.minRefreshMs() && session.refreshPhase() != 2)
        return false;
    if (!session.updateOutstanding()) return true;
    bool moved =
        session.requestDue() || (session.settings.updateVisibleOnly() && session.viewportMoved());
    return moved && now - lastRequestTime > kOverdueRequestMs;
}

// The area to ask for: the visible part of the remote screen, or all of it.
void requestArea(int* x, int* y, int* w, int* h) {
    int rw = session.remoteWidth(), rh = session.remoteHeight();
    int vx = session.viewX(), vy = session.viewY();
    int dw = session.deviceWidth(), dh = session.deviceHeight();
    int visibleHeight = session.settings.keyboardShown() ? dh - session.panelHeight() : dh;
    if (!session.settings.updateVisibleOnly()) {
        *x = 0, *y = 0, *w = rw, *h = rh;
        return;
    }
    switch (session.settings.zoomMode()) {
    case 2:
        if (2 * dw < rw && 2 * dh < rh) { // shown at half size
            *x = 2 * vx, *y = 2 * vy, *w = 2 * dw, *h = 2 * visibleHeight;
        } else { // shown at double size
            *x = vx >> 1, *y = vy >> 1, *w = (dw >> 1) + (vx & 1),
            *h = (visibleHeight >> 1) + (vy & 1);
        }
        return;
    case 1:
        *x = vx, *y = vy, *w = dw, *h = visibleHeight;
        return;
    default:
        *x = 0, *y = vy, *w = rw, *h = rh - vy;
        return;
    }
}
} // namespace

void resetClientMessages() {
    uint32_t start = platTicks() - 1000;
    lastRequestTime = lastPointerTime = start;
    pointerMessage[1] = 0;
    putBig16(pointerMessage + 2, static_cast<uint32_t>(0xFFFF));
    putBig16(pointerMessage + 4, static_cast<uint32_t>(0xFFFF));
}

void requestUpdate() {
    uint32_t now = platTicks();
    if (!requestDue(now)) return;
    session.requestDue = 0;
    session.viewportMoved = 0;
    lastRequestTime = now;
    uint8_t phase = session.refreshPhase();
    int x, y, w, h;
    requestArea(&x, &y, &w, &h);
    requestMessage[1] = phase & 1;
    putBig16(requestMessage + 2, static_cast<uint32_t>(x)); // every value cut to 16 bits
    putBig16(requestMessage + 4, static_cast<uint32_t>(y));
    putBig16(requestMessage + 6, static_cast<uint32_t>(w));
    putBig16(requestMessage + 8, static_cast<uint32_t>(h));
    if (sendExactUi(requestMessage, sizeof requestMessage)) return;
    session.updateOutstanding = 1;
    session.refreshPhase = phase & 1;
}

void sendPointer() {
    if (!session.appRunning() || session.suspended()) return;
    if (!(session.refreshPhase() & 1) || session.transferState() != 0) return;
    int16_t state = session.connectionState();
    uint8_t mask = session.buttonMask();
    bool maskChanged = mask != pointerMessage[1];
    if (!(state == 10 || state >= 100 || (state >= 10 && maskChanged))) return;
    int16_t px = session.pointerX(), py = session.pointerY();
    uint32_t now = platTicks();
    bool samePlace = pointerMessage[2] == static_cast<uint8_t>(px >> 8) &&
                     pointerMessage[3] == static_cast<uint8_t>(px) &&
                     pointerMessage[4] == static_cast<uint8_t>(py >> 8) &&
                     pointerMessage[5] == static_cast<uint8_t>(py);
    if (samePlace && !maskChanged && now - lastPointerTime <= kPointerRepeatMs) return;
    // The first event of a connection lets go of any modifier the last one left held.
    if (session.firstPointerPending()) {
        releaseModifiers();
        session.firstPointerPending = 0;
    }
    putBig16(pointerMessage + 2, static_cast<uint32_t>(px));
    putBig16(pointerMessage + 4, static_cast<uint32_t>(py));
    if (!maskChanged && state < 100 && now - lastPointerTime <= kPointerMoveMs) return;
    pointerMessage[1] = mask;
    if (sendExactUi(pointerMessage, sizeof pointerMessage)) return;
    lastPointerTime = now;
}

int sendKeyEvent(uint32_t keysym, bool down) {
    uint8_t message[8] = {4,
                          static_cast<uint8_t>(down ? 1 : 0),
                          0,
                          0,
                          static_cast<uint8_t>(keysym >> 24),
                          static_cast<uint8_t>(keysym >> 16),
                          static_cast<uint8_t>(keysym >> 8),
                          static_cast<uint8_t>(keysym)};
    return sendExactUi(message, sizeof message);
}

int sendFlushRequest() {
    uint8_t message[10] = {3, 0,    0,    0,    0,
                           0, 0x20, 0x00, 0x20, 0x00}; // 8192 x 8192, not incremental
    return sendExactUi(message, sizeof message);
}
