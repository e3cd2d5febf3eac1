// Keys reach the server as RFB KeyEvents (X keysyms) through sendKeySym, or
// the page shown instead when the viewer is not active. The modifier flags
// mirror what was really pressed on the server. UI thread only.
#pragma once
#include <cstdint>

struct KeyState {
    // Pressed on the server and not yet released. Written by the keyboard's
    // modifier keys and by the Control+Alt+Delete rule; releaseModifiers clears them.
    int32_t shiftLeftHeld = 0, shiftRightHeld = 0;
    int32_t controlLeftHeld = 0, controlRightHeld = 0;
    int32_t altLeftHeld = 0, altRightHeld = 0;
    int32_t capsLockOn = 0; // the Caps_Lock key; local copy; releaseModifiers clears it
    // Local latches choosing the accented characters; never sent. The Meta keys
    // toggle them; releaseModifiers clears them.
    int32_t metaLeftLatched = 0, metaRightLatched = 0;
    int32_t lastKeyHit = -1;     // keyboardTap; drawKeyboard and releaseModifiers reset it to -1
    uint32_t lastKeyHitTick = 0; // keyboardTap
    uint32_t pendingTextKey = 0; // sendKeySym for a page; the page consumes it and writes 0
    uint32_t lastKeySym = 0;     // sendKeySym for a page, pressed or released
};
extern KeyState keyState;

// Keysyms this code gives a meaning to.
enum KeySym : uint32_t {
    kKeyBackSpace = 0xFF08,
    kKeyTab = 0xFF09,
    kKeyReturn = 0xFF0D,
    kKeyEscape = 0xFF1B,
    kKeyLeft = 0xFF51, // the cursor keys, which the joypad sends
    kKeyUp = 0xFF52,
    kKeyRight = 0xFF53,
    kKeyDown = 0xFF54,
    kKeyLeftTab = 0xFE20, // ISO_Left_Tab: Shift+Tab as X layouts give it
    kKeyPadEnter = 0xFF8D,
    kKeyPad0 = 0xFFB0,
    kKeyF1 = 0xFFBE,
    kKeyShiftL = 0xFFE1,
    kKeyShiftR = 0xFFE2,
    kKeyControlL = 0xFFE3,
    kKeyControlR = 0xFFE4,
    kKeyCapsLock = 0xFFE5,
    kKeyMetaL = 0xFFE7,
    kKeyMetaR = 0xFFE8,
    kKeyAltL = 0xFFE9,
    kKeyAltR = 0xFFEA,
    kKeyDelete = 0xFFFF,
};

inline bool shiftHeld() {
    return keyState.shiftLeftHeld || keyState.shiftRightHeld;
}
inline bool metaLatched() {
    return keyState.metaLeftLatched || keyState.metaRightLatched;
}

// TransferState 0, ViewerPage not negative and ScreenState 0: keys go to the server.
bool viewerActive();
// The one way keys leave: a KeyEvent while the viewer is active (and connected),
// otherwise the keysym is handed to the page through lastKeySym/pendingTextKey.
void sendKeySym(uint32_t keysym, bool down);
// Clears every modifier flag and sends the releases of Shift_L, Shift_R, Alt_L,
// Alt_R, Control_L and Control_R, held or not.
void releaseModifiers();
// Press and release; with Meta latched, Latin-1 160..255 as a Windows Alt code.
void typeKeySym(uint32_t keysym);

// The viewer is active and connected: a KeyEvent would go out now.
bool keysReachServer();
// A desktop key as a page takes it: the keypad's characters and Enter as the
// main keyboard's, its cursor keys as the cursor keys, Shift+Tab as Tab; any
// other keysym as it is.
uint32_t pageKeySym(uint32_t keysym);
