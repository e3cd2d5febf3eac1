#include "platform/sdl/sdl_keys.h"

namespace {
// The device's default key list: the joypad, the application buttons and the
// joypad's centre as a Pocket PC reports them.
constexpr int16_t kVkUp = 0x26, kVkDown = 0x28, kVkLeft = 0x25, kVkRight = 0x27;
constexpr int16_t kVkApp1 = 0xC1, kVkApp2 = 0xC2, kVkApp3 = 0xC3, kVkApp4 = 0xC4;
constexpr int16_t kVkApp5 = 0xC5, kVkApp6 = 0xC6, kVkAction = 0x86;

// The joypad as the device is held for the picture on the screen: over
// portrait memory it is turned a quarter, so the desktop's Right arrow is the
// button that points right then, the upright device's Up.
struct JoypadKey {
    SDL_Keycode key;
    int16_t portraitVk, landscapeVk;
};
constexpr JoypadKey kJoypad[] = {
    {SDLK_RIGHT, kVkUp, kVkRight},
    {SDLK_LEFT, kVkDown, kVkLeft},
    {SDLK_UP, kVkLeft, kVkUp},
    {SDLK_DOWN, kVkRight, kVkDown},
};

// F1..F6 are the application buttons unless the Windows key is held, which
// no button uses: then they are function keys for the server.
constexpr SDL_Keycode kAppButtonKeys[] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6};
constexpr int16_t kAppButtons[] = {kVkApp1, kVkApp2, kVkApp3, kVkApp4, kVkApp5, kVkApp6};

// Keys that type no character, as X keysyms.
struct NamedKey {
    SDL_Keycode key;
    uint32_t keysym;
};
constexpr uint32_t kKeysymTab = 0xFF09, kKeysymLeftTab = 0xFE20; // ISO_Left_Tab: Shift+Tab
constexpr NamedKey kNamedKeys[] = {
    {SDLK_BACKSPACE, 0xFF08},
    {SDLK_TAB, kKeysymTab},
    {SDLK_RETURN, 0xFF0D},
    {SDLK_RETURN2, 0xFF0D},
    {SDLK_ESCAPE, 0xFF1B},
    {SDLK_DELETE, 0xFFFF},
    {SDLK_INSERT, 0xFF63},
    {SDLK_HOME, 0xFF50},
    {SDLK_END, 0xFF57},
    {SDLK_PAGEUP, 0xFF55},
    {SDLK_PAGEDOWN, 0xFF56},
    {SDLK_LSHIFT, 0xFFE1},
    {SDLK_RSHIFT, 0xFFE2},
    {SDLK_LCTRL, 0xFFE3},
    {SDLK_RCTRL, 0xFFE4},
    {SDLK_LALT, 0xFFE9},
    {SDLK_RALT, 0xFFEA},
    {SDLK_LGUI, kSdlKeysymSuperL},
    {SDLK_RGUI, kSdlKeysymSuperR},
    {SDLK_MODE, 0xFE03}, // AltGr: ISO_Level3_Shift
    {SDLK_CAPSLOCK, 0xFFE5},
    {SDLK_NUMLOCKCLEAR, 0xFF7F},
    {SDLK_SCROLLLOCK, 0xFF14},
    {SDLK_APPLICATION, 0xFF67}, // the Menu key
    {SDLK_MENU, 0xFF67},
    {SDLK_PRINTSCREEN, 0xFF61},
    {SDLK_SYSREQ, 0xFF15},
    {SDLK_PAUSE, 0xFF13},
    {SDLK_CLEAR, 0xFF0B},
    {SDLK_SELECT, 0xFF60},
    {SDLK_EXECUTE, 0xFF62},
    {SDLK_UNDO, 0xFF65},
    {SDLK_AGAIN, 0xFF66},
    {SDLK_FIND, 0xFF68},
    {SDLK_CANCEL, 0xFF69},
    {SDLK_HELP, 0xFF6A},
    // The desktop's media and browser keys, as XFree86's keysyms.
    {SDLK_VOLUMEDOWN, 0x1008FF11},
    {SDLK_MUTE, 0x1008FF12},
    {SDLK_VOLUMEUP, 0x1008FF13},
    {SDLK_AUDIOPLAY, 0x1008FF14},
    {SDLK_AUDIOSTOP, 0x1008FF15},
    {SDLK_AUDIOPREV, 0x1008FF16},
    {SDLK_AUDIONEXT, 0x1008FF17},
    {SDLK_AC_HOME, 0x1008FF18},
    {SDLK_MAIL, 0x1008FF19},
    {SDLK_AC_SEARCH, 0x1008FF1B},
    {SDLK_CALCULATOR, 0x1008FF1D},
    {SDLK_AC_BACK, 0x1008FF26},
    {SDLK_AC_FORWARD, 0x1008FF27},
    {SDLK_AC_STOP, 0x1008FF28},
    {SDLK_AC_REFRESH, 0x1008FF29},
    {SDLK_POWER, 0x1008FF2A},
    {SDLK_EJECT, 0x1008FF2C},
    {SDLK_WWW, 0x1008FF2E},
    {SDLK_SLEEP, 0x1008FF2F},
    {SDLK_AC_BOOKMARKS, 0x1008FF30},
    {SDLK_MEDIASELECT, 0x1008FF32},
    {SDLK_COMPUTER, 0x1008FF33},
};

// The keypad: its keysym with Num Lock on, and off. X turns Num Lock round
// while Shift is held, and so does this.
struct KeypadKey {
    SDL_Keycode key;
    uint32_t numeric, other;
};
constexpr KeypadKey kKeypad[] = {
    {SDLK_KP_0, 0xFFB0, 0xFF9E},        {SDLK_KP_1, 0xFFB1, 0xFF9C},
    {SDLK_KP_2, 0xFFB2, 0xFF99},        {SDLK_KP_3, 0xFFB3, 0xFF9B},
    {SDLK_KP_4, 0xFFB4, 0xFF96},        {SDLK_KP_5, 0xFFB5, 0xFF9D},
    {SDLK_KP_6, 0xFFB6, 0xFF98},        {SDLK_KP_7, 0xFFB7, 0xFF95},
    {SDLK_KP_8, 0xFFB8, 0xFF97},        {SDLK_KP_9, 0xFFB9, 0xFF9A},
    {SDLK_KP_PERIOD, 0xFFAE, 0xFF9F},   {SDLK_KP_DIVIDE, 0xFFAF, 0xFFAF},
    {SDLK_KP_MULTIPLY, 0xFFAA, 0xFFAA}, {SDLK_KP_MINUS, 0xFFAD, 0xFFAD},
    {SDLK_KP_PLUS, 0xFFAB, 0xFFAB},     {SDLK_KP_EQUALS, 0xFFBD, 0xFFBD},
    {SDLK_KP_COMMA, 0xFFAC, 0xFFAC},
};

constexpr uint32_t kModifierKeysyms[] = {
    0xFFE1, 0xFFE2, 0xFFE3, 0xFFE4, 0xFFE5, 0xFFE6, 0xFFE7, 0xFFE8, 0xFFE9,
    0xFFEA, 0xFFEB, 0xFFEC, 0xFFED, 0xFFEE, 0xFE03, 0xFF7E, 0xFF7F, 0xFF14,
};

bool shifted(uint16_t mod) {
    return (mod & KMOD_SHIFT) != 0;
}

int16_t buttonOf(SDL_Keycode key, uint16_t mod, bool landscapeMemory) {
    for (const JoypadKey& j : kJoypad)
        if (j.key == key) return landscapeMemory ? j.landscapeVk : j.portraitVk;
    // The centre: keypad Enter, and keypad 5 where it is no digit (Num Lock off).
    if (key == SDLK_KP_ENTER) return kVkAction;
    if (key == SDLK_KP_5 && ((mod & KMOD_NUM) != 0) == shifted(mod)) return kVkAction;
    if (mod & KMOD_GUI) return 0;
    for (int i = 0; i < 6; ++i)
        if (kAppButtonKeys[i] == key) return kAppButtons[i];
    return 0;
}

uint32_t functionKeysym(SDL_Keycode key) {
    if (key >= SDLK_F1 && key <= SDLK_F12) return kSdlKeysymF1 + (key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return kSdlKeysymF1 + 12 + (key - SDLK_F13);
    return 0;
}

// A character key that typed nothing (Control held): the key's own
// character, a letter in the case Shift and Caps Lock give it.
uint32_t characterOfKey(SDL_Keycode key, uint16_t mod) {
    if ((key & SDLK_SCANCODE_MASK) || key < 0x20 || key == 0x7F || key > 0x10FFFF) return 0;
    const auto c = static_cast<uint32_t>(key);
    const bool upper = shifted(mod) != ((mod & KMOD_CAPS) != 0);
    const bool latinLetter = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
    if (upper && latinLetter) return c - 0x20;
    return c < 0x100 ? c : 0x01000000u | c;
}
} // namespace

SdlKeyMeaning sdlKeyMeaning(SDL_Keycode key, uint16_t mod, uint32_t typed, bool landscapeMemory) {
    if (int16_t vk = buttonOf(key, mod, landscapeMemory)) return {vk, 0};
    if (uint32_t f = functionKeysym(key)) return {0, f};
    for (const NamedKey& n : kNamedKeys) {
        if (n.key != key) continue;
        // Shift+Tab as the desktop's layout gives it: servers that make each
        // keysym from the keys that produce it (x11vnc) would lift Shift for a Tab.
        if (n.keysym == kKeysymTab && shifted(mod)) return {0, kKeysymLeftTab};
        return {0, n.keysym};
    }
    for (const KeypadKey& k : kKeypad)
        if (k.key == key) return {0, ((mod & KMOD_NUM) != 0) != shifted(mod) ? k.numeric : k.other};
    if (typed) return {0, typed};
    return {0, characterOfKey(key, mod)};
}

uint32_t sdlKeysymOfText(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    uint32_t c = s[0];
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    for (int i = 1; i <= more; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = c << 6 | (s[i] & 0x3F);
    }
    if (c < 0x20 || c == 0x7F) return 0;
    return c < 0x100 ? c : 0x01000000u | c;
}

bool sdlIsModifierKeysym(uint32_t keysym) {
    for (uint32_t k : kModifierKeysyms)
        if (k == keysym) return true;
    return false;
}
