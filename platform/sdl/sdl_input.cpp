// The desktop's mouse and keyboard as the handheld's stylus and buttons. A
// few keys are the hardware buttons; every other key is passed on as the X
// keysym a desktop VNC viewer would send (sdl_keys.h), with the desktop's
// modifiers held as they are, so that the user can type into the remote desktop.
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_keys.h"

namespace {
constexpr int16_t kVkUp = 0x26, kVkDown = 0x28, kVkLeft = 0x25, kVkRight = 0x27;
constexpr int16_t kVkApp1 = 0xC1, kVkApp2 = 0xC2, kVkApp3 = 0xC3, kVkAction = 0x86;

// What each key went down as, so that its repeats and its release match its
// press even when the modifiers changed in between.
SdlKeyMeaning keyDown[SDL_NUM_SCANCODES];

// The Windows key is held back until another key goes down with it: with an
// F-key it only makes that a key for the server, and the server never sees
// it; with any other key but a modifier it goes first; alone it is pressed
// and released when it comes up.
struct SuperKey {
    bool held[2];
    bool sent[2];
    bool madeFunctionKey;
};
SuperKey super;

// Windows+Insert sends the desktop's clipboard to the server, and nothing
// of the chord goes there; its release is this mark's.
constexpr uint32_t kClipboardChord = 0xFFFFFFFF;

// The text a key press typed is the next event SDL queued after it.
uint32_t takeTypedText() {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
        next.type != SDL_TEXTINPUT)
        return 0;
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    return sdlKeysymOfText(next.text.text);
}

// A button pressed or released, or a held key's repeat (a button or a keysym).
void queueKey(int32_t type, const SdlKeyMeaning& meaning) {
    PlatEvent e{};
    e.type = type;
    e.virtualKey = meaning.button;
    e.keysym = meaning.button ? 0 : meaning.keysym;
    e.down = type != kEventKeyUp;
    sdlQueueEvent(e);
}

void queueTyped(uint32_t keysym, bool down) {
    PlatEvent e{};
    e.type = kEventTypedKey;
    e.keysym = keysym;
    e.down = down;
    sdlQueueEvent(e);
}

int superSide(uint32_t keysym) {
    return keysym == kSdlKeysymSuperL ? 0 : keysym == kSdlKeysymSuperR ? 1 : -1;
}
uint32_t superKeysym(int side) {
    return side == 0 ? kSdlKeysymSuperL : kSdlKeysymSuperR;
}

// Another key goes down while the Windows key is held back.
void beforeKeyDown(const SdlKeyMeaning& meaning) {
    if (!super.held[0] && !super.held[1]) return;
    if (!meaning.button && sdlIsModifierKeysym(meaning.keysym)) return; // Super+Alt+F4 too
    if (!meaning.button && meaning.keysym >= kSdlKeysymF1 && meaning.keysym <= kSdlKeysymF24) {
        super.madeFunctionKey = true;
        return;
    }
    for (int side = 0; side < 2; ++side)
        if (super.held[side] && !super.sent[side]) {
            queueTyped(superKeysym(side), true);
            super.sent[side] = true;
        }
}

void superKey(int side, bool down) {
    if (down) {
        super.held[side] = true;
        return;
    }
    if (super.sent[side]) {
        queueTyped(superKeysym(side), false);
    } else if (!super.madeFunctionKey && super.held[side] && SDL_GetKeyboardFocus()) {
        // Alone: a press of its own; not when it came up only because the
        // window lost the keyboard (to the desktop's own use of the key).
        queueTyped(superKeysym(side), true);
        queueTyped(superKeysym(side), false);
    }
    super.held[side] = super.sent[side] = false;
    if (!super.held[0] && !super.held[1]) super.madeFunctionKey = false;
}

void keyPressed(const SDL_KeyboardEvent& k, SdlKeyMeaning* slot) {
    const uint32_t typed = takeTypedText(); // a button's or keypad key's text is not wanted
    if (k.repeat) {
        // A held key again: only pressed, as desktop viewers send it; a lock
        // or modifier never, nor a key whose press was not seen, nor a chord.
        if (slot && (slot->button || (slot->keysym && slot->keysym != kClipboardChord &&
                                      !sdlIsModifierKeysym(slot->keysym))))
            queueKey(kEventKeyRepeat, *slot);
        return;
    }
    const SdlKeyMeaning meaning =
        sdlKeyMeaning(k.keysym.sym, k.keysym.mod, typed, sdlDevice.landscapeMemory);
    if (slot) *slot = meaning;
    const int side = meaning.button ? -1 : superSide(meaning.keysym);
    if (side >= 0) {
        superKey(side, true);
        return;
    }
    if ((super.held[0] || super.held[1]) && k.keysym.sym == SDLK_INSERT) {
        super.madeFunctionKey = true; // the Windows key alone is not sent either
        if (slot) *slot = {0, kClipboardChord};
        PlatEvent e{};
        e.type = kEventSendClipboard;
        sdlQueueEvent(e);
        return;
    }
    beforeKeyDown(meaning);
    if (meaning.button) {
        queueKey(kEventKeyDown, meaning);
    } else if (meaning.keysym) {
        queueTyped(meaning.keysym, true);
    }
}

void keyReleased(const SDL_KeyboardEvent& k, SdlKeyMeaning* slot) {
    SdlKeyMeaning meaning = slot ? *slot : SdlKeyMeaning{};
    if (meaning.keysym == kClipboardChord) {
        *slot = {};
        return;
    }
    if (!meaning.button && !meaning.keysym) // pressed before the window had the keyboard
        meaning = sdlKeyMeaning(k.keysym.sym, k.keysym.mod, 0, sdlDevice.landscapeMemory);
    if (slot) *slot = {};
    const int side = meaning.button ? -1 : superSide(meaning.keysym);
    if (side >= 0) {
        superKey(side, false);
    } else if (meaning.button) {
        queueKey(kEventKeyUp, meaning);
    } else if (meaning.keysym) {
        queueTyped(meaning.keysym, false);
    }
}

bool translateKey(const SDL_KeyboardEvent& k) {
    const SDL_Scancode code = k.keysym.scancode;
    SdlKeyMeaning* slot = code >= 0 && code < SDL_NUM_SCANCODES ? &keyDown[code] : nullptr;
    if (k.type == SDL_KEYDOWN) {
        keyPressed(k, slot);
    } else {
        keyReleased(k, slot);
    }
    return true;
}

// One event for a turn of the wheel, in notches the way the user turned it.
void translateWheel(const SDL_MouseWheelEvent& w) {
    if (w.which == SDL_TOUCH_MOUSEID || (w.x == 0 && w.y == 0)) return;
    const int flip = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    PlatEvent e{};
    e.type = kEventWheel;
    e.x = w.x * flip;
    e.y = w.y * flip;
    sdlQueueEvent(e);
}

void queueStylus(int32_t type, int windowX, int windowY) {
    PlatEvent e{};
    e.type = type;
    sdlRawPosition(windowX, windowY, &e.x, &e.y);
    e.down = type != kEventStylusUp;
    sdlQueueEvent(e);
}
} // namespace

int platOpenInput(PlatKeyList* keys) {
    *keys = {kVkUp, kVkDown, kVkLeft, kVkRight, kVkApp1, kVkApp2, kVkApp3, kVkAction};
    return 0;
}

void platCloseInput() {}

bool sdlTranslateInput(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return translateKey(event.key);
    case SDL_TEXTINPUT: // text with no key of its own (an input method): a whole keystroke
        if (uint32_t keysym = sdlKeysymOfText(event.text.text)) {
            queueTyped(keysym, true);
            queueTyped(keysym, false);
        }
        return true;
    case SDL_MOUSEWHEEL:
        translateWheel(event.wheel);
        return true;
    case SDL_MOUSEMOTION:
        queueStylus(kEventStylusMove, event.motion.x, event.motion.y);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) return true;
        queueStylus(event.type == SDL_MOUSEBUTTONDOWN ? kEventStylusDown : kEventStylusUp,
                    event.button.x, event.button.y);
        return true;
    default:
        return false;
    }
}
