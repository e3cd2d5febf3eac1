#include "input/keys.h"

#include "rfb/client_messages.h"
#include "state/session_state.h"

KeyState keyState;

namespace {

// What the page may take as typed text besides the Latin-1 characters.
constexpr uint32_t kTextKeys[] = {kKeyReturn, kKeyBackSpace, kKeyDelete, kKeyEscape, kKeyTab};

bool isPageKey(uint32_t keysym) {
    if ((keysym & 0xFF00) == 0) return true;
    for (uint32_t k : kTextKeys)
        if (k == keysym) return true;
    // F1 is the connection chooser's own key.
    return keysym == kKeyF1 && session.viewerPage() == ViewerPage::chooser;
}

void pressAndRelease(uint32_t keysym) {
    sendKeySym(keysym, true);
    sendKeySym(keysym, false);
}

struct HeldKey {
    uint32_t keysym;
    int32_t KeyState::*held;
};
// The modifiers an Alt code lifts for its digits, in the order they go up and
// come down again; Alt_L is the Alt code's own key.
constexpr HeldKey kLiftedForAltCode[] = {
    {kKeyShiftL, &KeyState::shiftLeftHeld},      {kKeyShiftR, &KeyState::shiftRightHeld},
    {kKeyAltR, &KeyState::altRightHeld},         {kKeyControlL, &KeyState::controlLeftHeld},
    {kKeyControlR, &KeyState::controlRightHeld},
};

void sendLifted(bool down) {
    for (const HeldKey& k : kLiftedForAltCode)
        if (keyState.*k.held) sendKeySym(k.keysym, down);
}

// Alt held while 0 and the three decimal digits are typed on the numeric pad:
// a Windows server then produces the Latin-1 character whatever its layout.
void typeAltCode(uint32_t code) {
    const bool ownAlt = !keyState.altLeftHeld;
    sendLifted(false);
    if (ownAlt) sendKeySym(kKeyAltL, true);
    pressAndRelease(kKeyPad0);
    pressAndRelease(kKeyPad0 + code / 100);
    pressAndRelease(kKeyPad0 + code / 10 % 10);
    pressAndRelease(kKeyPad0 + code % 10);
    if (ownAlt) sendKeySym(kKeyAltL, false);
    sendLifted(true);
}

// The keypad's keysyms that stand for a key of the main keyboard.
struct PageKey {
    uint32_t keypad, main;
};
constexpr PageKey kPageKeys[] = {
    {kKeyPadEnter, kKeyReturn},
    {0xFF95, 0xFF50},       // KP_Home: Home
    {0xFF96, kKeyLeft},     // KP_Left
    {0xFF97, kKeyUp},       // KP_Up
    {0xFF98, kKeyRight},    // KP_Right
    {0xFF99, kKeyDown},     // KP_Down
    {0xFF9A, 0xFF55},       // KP_Prior: Prior
    {0xFF9B, 0xFF56},       // KP_Next: Next
    {0xFF9C, 0xFF57},       // KP_End: End
    {0xFF9E, 0xFF63},       // KP_Insert: Insert
    {0xFF9F, kKeyDelete},   // KP_Delete
    {0xFFAA, '*'},          // KP_Multiply
    {0xFFAB, '+'},          // KP_Add
    {0xFFAC, ','},          // KP_Separator
    {0xFFAD, '-'},          // KP_Subtract
    {0xFFAE, '.'},          // KP_Decimal
    {0xFFAF, '/'},          // KP_Divide
    {0xFFBD, '='},          // KP_Equal
    {kKeyLeftTab, kKeyTab}, // Shift+Tab
};

// What releaseModifiers lifts on the server, in this order.
constexpr uint32_t kReleasedModifiers[] = {kKeyShiftL, kKeyShiftR,   kKeyAltL,
                                           kKeyAltR,   kKeyControlL, kKeyControlR};

} // namespace

bool viewerActive() {
    return session.transferState() == TransferState::none &&
           !isConnectionPage(session.viewerPage()) && session.screenState() == ScreenState::viewer;
}

void sendKeySym(uint32_t keysym, bool down) {
    if (viewerActive()) {
        if (!isConnected(session.connectionState()) || !session.appRunning()) return;
        sendKeyEvent(keysym, down); // a failure raises the error page itself
        return;
    }
    keyState.lastKeySym = keysym;
    if (isPageKey(keysym)) keyState.pendingTextKey = keysym;
}

void releaseModifiers() {
    keyState.shiftLeftHeld = keyState.shiftRightHeld = 0;
    keyState.controlLeftHeld = keyState.controlRightHeld = 0;
    keyState.altLeftHeld = keyState.altRightHeld = 0;
    keyState.capsLockOn = 0;
    keyState.metaLeftLatched = keyState.metaRightLatched = 0;
    for (uint32_t k : kReleasedModifiers)
        sendKeySym(k, false);
    keyState.lastKeyHit = -1;
}

void typeKeySym(uint32_t keysym) {
    if (!viewerActive()) {
        sendKeySym(keysym, false); // a page takes the keysym once
        return;
    }
    if (metaLatched() && keysym >= 160 && keysym <= 255) {
        typeAltCode(keysym);
        return;
    }
    pressAndRelease(keysym);
}

bool keysReachServer() {
    return viewerActive() && isConnected(session.connectionState()) && session.appRunning();
}

uint32_t pageKeySym(uint32_t keysym) {
    if (keysym >= kKeyPad0 && keysym <= kKeyPad0 + 9) return '0' + (keysym - kKeyPad0);
    for (const PageKey& k : kPageKeys)
        if (k.keypad == keysym) return k.main;
    return keysym;
}
