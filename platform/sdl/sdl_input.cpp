// The desktop's mouse and keyboard as the handheld's stylus and buttons. A
// few keys are the hardware buttons; every other key that means something is
// passed on as an X keysym, so that the user can type into the remote desktop.
#include "platform/sdl/sdl_internal.h"

namespace {
// The device's default key list: the joypad, the application buttons and the
// joypad's centre as a Pocket PC reports them.
constexpr int16_t kVkUp = 0x26, kVkDown = 0x28, kVkLeft = 0x25, kVkRight = 0x27;
constexpr int16_t kVkApp1 = 0xC1, kVkApp2 = 0xC2, kVkApp3 = 0xC3, kVkApp4 = 0xC4;
constexpr int16_t kVkApp5 = 0xC5, kVkApp6 = 0xC6, kVkAction = 0x86;

// The joypad as the device is held for the picture on the screen: over
// portrait memory it is turned a quarter, so the desktop's Right arrow is the
// button that points right then, the upright device's Up.
struct ButtonKey {
    SDL_Keycode key;
    int16_t portraitVk, landscapeVk;
};
// The joypad's centre is on the keypad, not Return: Return types, since on the
// connection pages the centre quits while no buttons are assigned.
constexpr ButtonKey kButtons[] = {
    {SDLK_RIGHT, kVkUp, kVkRight},
    {SDLK_LEFT, kVkDown, kVkLeft},
    {SDLK_UP, kVkLeft, kVkUp},
    {SDLK_DOWN, kVkRight, kVkDown},
    {SDLK_KP_ENTER, kVkAction, kVkAction},
    {SDLK_KP_5, kVkAction, kVkAction},
    {SDLK_F1, kVkApp1, kVkApp1},
    {SDLK_F2, kVkApp2, kVkApp2},
    {SDLK_F3, kVkApp3, kVkApp3},
    {SDLK_F4, kVkApp4, kVkApp4},
    {SDLK_F5, kVkApp5, kVkApp5},
    {SDLK_F6, kVkApp6, kVkApp6},
};

// Keys that type no character, as X keysyms.
struct TypedKey {
    SDL_Keycode key;
    uint32_t keysym;
};
constexpr TypedKey kTypedKeys[] = {
    {SDLK_BACKSPACE, 0xFF08}, {SDLK_TAB, 0xFF09},         {SDLK_ESCAPE, 0xFF1B},
    {SDLK_DELETE, 0xFFFF},    {SDLK_INSERT, 0xFF63},      {SDLK_HOME, 0xFF50},
    {SDLK_END, 0xFF57},       {SDLK_PAGEUP, 0xFF55},      {SDLK_PAGEDOWN, 0xFF56},
    {SDLK_RETURN, 0xFF0D},    {SDLK_F7, 0xFFC4},          {SDLK_F8, 0xFFC5},
    {SDLK_F9, 0xFFC6},        {SDLK_F10, 0xFFC7},         {SDLK_F11, 0xFFC8},
    {SDLK_F12, 0xFFC9},       {SDLK_LSHIFT, 0xFFE1},      {SDLK_RSHIFT, 0xFFE2},
    {SDLK_LCTRL, 0xFFE3},     {SDLK_RCTRL, 0xFFE4},       {SDLK_LALT, 0xFFE9},
    {SDLK_RALT, 0xFFEA},      {SDLK_LGUI, 0xFFEB},        {SDLK_RGUI, 0xFFEC},
    {SDLK_MENU, 0xFF67},      {SDLK_PRINTSCREEN, 0xFF61}, {SDLK_PAUSE, 0xFF13},
};

// The keysym each key went down with, so that its release matches even when
// the modifiers changed in between.
uint32_t keysymDown[SDL_NUM_SCANCODES];

int16_t buttonOf(SDL_Keycode key) {
    for (const ButtonKey& b : kButtons)
        if (b.key == key) return sdlDevice.landscapeMemory ? b.landscapeVk : b.portraitVk;
    return 0;
}

uint32_t keysymOfKey(SDL_Keycode key) {
    for (const TypedKey& t : kTypedKeys)
        if (t.key == key) return t.keysym;
    // Characters typed with Control or Alt arrive without text: the key's own character.
    if (key >= 0x20 && key <= 0xFF && key != 0x7F) return static_cast<uint32_t>(key);
    return 0;
}

// The first character of UTF-8 text as a keysym: Latin-1 as itself, the rest
// as Unicode keysyms.
uint32_t keysymOfText(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    uint32_t c = s[0];
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    for (int i = 1; i <= more; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = c << 6 | (s[i] & 0x3F);
    }
    if (c < 0x20) return 0;
    return c < 0x100 ? c : 0x01000000u | c;
}

// The text a key press typed is the next event SDL queued after it.
uint32_t takeTypedText() {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
        next.type != SDL_TEXTINPUT)
        return 0;
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    return keysymOfText(next.text.text);
}

void queueTyped(uint32_t keysym, bool down) {
    PlatEvent e{};
    e.type = kEventTypedKey;
    e.keysym = keysym;
    e.down = down;
    sdlQueueEvent(e);
}

bool translateKey(const SDL_KeyboardEvent& k) {
    const bool down = k.type == SDL_KEYDOWN;
    if (int16_t vk = buttonOf(k.keysym.sym)) {
        if (down) takeTypedText(); // keypad 5 under Num Lock also types a 5: not here
        PlatEvent e{};
        e.type = down ? kEventKeyDown : kEventKeyUp;
        e.virtualKey = vk;
        e.down = down;
        sdlQueueEvent(e);
        return true;
    }
    const SDL_Scancode code = k.keysym.scancode;
    uint32_t keysym = 0;
    if (down) {
        keysym = takeTypedText();
        if (!keysym) keysym = keysymOfKey(k.keysym.sym);
        if (code < SDL_NUM_SCANCODES) keysymDown[code] = keysym;
    } else {
        keysym = code < SDL_NUM_SCANCODES && keysymDown[code] ? keysymDown[code]
                                                              : keysymOfKey(k.keysym.sym);
        if (code < SDL_NUM_SCANCODES) keysymDown[code] = 0;
    }
    if (keysym) queueTyped(keysym, down);
    return true;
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
        if (uint32_t keysym = keysymOfText(event.text.text)) {
            queueTyped(keysym, true);
            queueTyped(keysym, false);
        }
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
