#include "input/pointer.h"

#include "input/keys.h"
#include "rfb/client_messages.h"
#include "state/session_state.h"

#include <algorithm>

namespace {
// Notches waiting for the pass, by direction, so that turns both ways within
// one pass all go out; a wheel spun faster than the passes is cut to this
// many a pass in each direction.
constexpr int kMostNotches = 16;
struct WheelNotches {
    int up = 0, down = 0, left = 0, right = 0;
};
WheelNotches wheel;

// Each notch is a click of its button: pressed, then released, in two
// messages of their own, so that the server sees both whatever the pass.
void sendNotches(int count, uint8_t button) {
    for (int i = 0; i < count; ++i)
        if (sendPointerButtons(button) || sendPointerButtons(0)) return;
}

bool wheelReachesServer() {
    return session.appRunning() && !session.suspended() && !session.firstPointerPending() &&
           session.connectionState() == ConnectionState::ready &&
           isIncremental(session.refreshPhase()) &&
           session.viewerPage() == ViewerPage::remoteScreen && viewerActive();
}

void sendWheel() {
    const WheelNotches turned = wheel;
    wheel = {};
    if (!turned.up && !turned.down && !turned.left && !turned.right) return;
    if (!wheelReachesServer()) return;
    sendNotches(turned.up, kWheelUp);
    sendNotches(turned.down, kWheelDown);
    sendNotches(turned.left, kWheelLeft);
    sendNotches(turned.right, kWheelRight);
}
} // namespace

void sendPointer() {
    PointerPass pass;
    if (pointerChanged(&pass)) {
        // The first event of a connection lets go of any modifier the last one left held.
        if (session.firstPointerPending()) {
            releaseModifiers();
            session.firstPointerPending = 0;
        }
        sendPointerEvent(pass);
    }
    sendWheel();
}

void queueWheel(int dx, int dy) {
    auto add = [](int* notches, int n) {
        *notches = std::min(*notches + std::max(n, 0), kMostNotches);
    };
    add(&wheel.up, dy);
    add(&wheel.down, -dy);
    add(&wheel.left, -dx);
    add(&wheel.right, dx);
}
