#include "input/input_state.h"
#include "input/keyboard_layout.h"
#include "input/keys.h"
#include "input/taps.h"
#include "platform/platform.h"
#include "state/session_state.h"

namespace {

// How a modifier key acts: held on the server until tapped again, a lock
// pressed and released at each tap, or a local latch that is never sent.
enum class ModifierKind { Held, Lock, Latch };
struct Modifier {
    uint32_t keysym;
    int32_t KeyState::*flag;
    ModifierKind kind;
};
constexpr Modifier kModifiers[] = {
    {kKeyShiftL, &KeyState::shiftLeftHeld, ModifierKind::Held},
    {kKeyShiftR, &KeyState::shiftRightHeld, ModifierKind::Held},
    {kKeyControlL, &KeyState::controlLeftHeld, ModifierKind::Held},
    {kKeyControlR, &KeyState::controlRightHeld, ModifierKind::Held},
    {kKeyAltL, &KeyState::altLeftHeld, ModifierKind::Held},
    {kKeyAltR, &KeyState::altRightHeld, ModifierKind::Held},
    {kKeyCapsLock, &KeyState::capsLockOn, ModifierKind::Lock},
    {kKeyMetaL, &KeyState::metaLeftLatched, ModifierKind::Latch},
    {kKeyMetaR, &KeyState::metaRightLatched, ModifierKind::Latch},
};

// Strictly inside the key, one pixel in from its edges: a press on the line
// between two keys is neither.
int keyAt(int rx, int ry) {
    for (int i = 0; i < kKeyboardKeys; ++i) {
        const KeyboardKey& k = keyboardKeys[i];
        if (k.x + 1 < rx && rx < k.x + keyWidth(i) - 1 && k.y + 1 < ry && ry < k.y + kKeyHitHeight)
            return i;
    }
    return -1;
}

bool toggleModifier(uint32_t keysym) {
    for (const Modifier& m : kModifiers) {
        if (m.keysym != keysym) continue;
        int32_t& flag = keyState.*m.flag;
        flag = !flag;
        if (m.kind == ModifierKind::Held) sendKeySym(keysym, flag != 0);
        if (m.kind == ModifierKind::Lock) {
            sendKeySym(keysym, true);
            sendKeySym(keysym, false);
        }
        return true;
    }
    return false;
}

// Control+Alt+Delete goes out whole on the left-hand keys, only from the
// remote screen, and leaves the left Control and Alt up.
bool controlAltDelete() {
    bool control = keyState.controlLeftHeld || keyState.controlRightHeld;
    bool alt = keyState.altLeftHeld || keyState.altRightHeld;
    if (session.transferState() != TransferState::none || !control || !alt ||
        session.viewerPage() != ViewerPage::remoteScreen ||
        session.screenState() != ScreenState::viewer)
        return false;
    sendKeySym(kKeyControlL, true);
    sendKeySym(kKeyAltL, true);
    sendKeySym(kKeyDelete, true);
    sendKeySym(kKeyDelete, false);
    sendKeySym(kKeyAltL, false);
    sendKeySym(kKeyControlL, false);
    keyState.controlLeftHeld = 0;
    keyState.altLeftHeld = 0;
    return true;
}

} // namespace

void keyboardTap() {
    const int rx = input.pageX - kKeyboardOriginX, ry = input.pageY - kKeyboardOriginY;
    if (rx < 0 || ry < 0) return;
    const int i = keyAt(rx, ry);
    if (i < 0) return;
    keyState.lastKeyHit = i;
    keyState.lastKeyHitTick = platTicks();
    const uint32_t keysym = chosenKeySym(keyboardKeys[i]);
    if (toggleModifier(keysym)) return;
    if (keysym == kKeyDelete && controlAltDelete()) return;
    typeKeySym(keysym);
}
