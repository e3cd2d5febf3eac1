// What a desktop key means, from SDL's key, modifiers and typed text: a
// button of the handheld or the keysym a desktop viewer sends for it.
#include "platform/sdl/sdl_keys.h"

#include <gtest/gtest.h>

namespace {
constexpr int16_t kCentre = 0x86;

struct Case {
    const char* what;
    SDL_Keycode key;
    uint16_t mod;
    uint32_t typed;
    int16_t button;
    uint32_t keysym;
};

TEST(SdlKeys, KeysAndModifiersGiveTheDesktopsKeysym) {
    const Case cases[] = {
        {"Tab", SDLK_TAB, KMOD_NONE, 0, 0, 0xFF09},
        {"Shift+Tab: ISO_Left_Tab, as X layouts give it", SDLK_TAB, KMOD_LSHIFT, 0, 0, 0xFE20},
        {"Ctrl+Shift+a: a capital", 'a', KMOD_LCTRL | KMOD_LSHIFT, 0, 0, 'A'},
        {"Ctrl+a", 'a', KMOD_LCTRL, 0, 0, 'a'},
        {"Ctrl+a under Caps Lock", 'a', KMOD_LCTRL | KMOD_CAPS, 0, 0, 'A'},
        {"Ctrl+Shift+a under Caps Lock", 'a', KMOD_LCTRL | KMOD_RSHIFT | KMOD_CAPS, 0, 0, 'a'},
        {"Ctrl+Shift+e acute", 0xE9, KMOD_LCTRL | KMOD_LSHIFT, 0, 0, 0xC9},
        {"Ctrl+Shift+[: the key's own character", '[', KMOD_LCTRL | KMOD_LSHIFT, 0, 0, '['},
        {"Ctrl+ef of a Cyrillic layout", 0x444, KMOD_LCTRL, 0, 0, 0x01000444},
        {"Shift+2 as the layout typed it", '2', KMOD_LSHIFT, '@', 0, '@'},
        {"Alt+Shift+x as typed", 'x', KMOD_LALT | KMOD_LSHIFT, 'X', 0, 'X'},
        {"AltGr+e typed the euro", 'e', KMOD_MODE, 0x010020AC, 0, 0x010020AC},
        {"AltGr itself", SDLK_MODE, KMOD_NONE, 0, 0, 0xFE03},
        {"Menu key", SDLK_APPLICATION, KMOD_NONE, 0, 0, 0xFF67},
        {"Caps Lock", SDLK_CAPSLOCK, KMOD_NONE, 0, 0, 0xFFE5},
        {"Num Lock", SDLK_NUMLOCKCLEAR, KMOD_NUM, 0, 0, 0xFF7F},
        {"Scroll Lock", SDLK_SCROLLLOCK, KMOD_NONE, 0, 0, 0xFF14},
        {"Super", SDLK_LGUI, KMOD_NONE, 0, 0, 0xFFEB},
        {"Print", SDLK_PRINTSCREEN, KMOD_NONE, 0, 0, 0xFF61},
        {"Pause", SDLK_PAUSE, KMOD_NONE, 0, 0, 0xFF13},
        {"volume up", SDLK_VOLUMEUP, KMOD_NONE, 0, 0, 0x1008FF13},
        {"F1 is a button", SDLK_F1, KMOD_NONE, 0, 0xC1, 0},
        {"Alt+F4 is a button still", SDLK_F4, KMOD_LALT, 0, 0xC4, 0},
        {"Shift+F1 is a button still: a shift-click", SDLK_F1, KMOD_LSHIFT, 0, 0xC1, 0},
        {"Super+F5: the key F5", SDLK_F5, KMOD_LGUI, 0, 0, 0xFFC2},
        {"Super+Alt+F4: the key F4", SDLK_F4, KMOD_RGUI | KMOD_LALT, 0, 0, 0xFFC1},
        {"F7 is always a key", SDLK_F7, KMOD_NONE, 0, 0, 0xFFC4},
        {"F12", SDLK_F12, KMOD_NONE, 0, 0, 0xFFC9},
        {"F13", SDLK_F13, KMOD_NONE, 0, 0, 0xFFCA},
        {"keypad 1 under Num Lock", SDLK_KP_1, KMOD_NUM, '1', 0, 0xFFB1},
        {"keypad 1 without: End", SDLK_KP_1, KMOD_NONE, 0, 0, 0xFF9C},
        {"Shift turns Num Lock round", SDLK_KP_1, KMOD_NUM | KMOD_LSHIFT, 0, 0, 0xFF9C},
        {"keypad 8 without Num Lock: Up", SDLK_KP_8, KMOD_NONE, 0, 0, 0xFF97},
        {"keypad point", SDLK_KP_PERIOD, KMOD_NUM, '.', 0, 0xFFAE},
        {"keypad point without: Delete", SDLK_KP_PERIOD, KMOD_NONE, 0, 0, 0xFF9F},
        {"keypad plus", SDLK_KP_PLUS, KMOD_NONE, '+', 0, 0xFFAB},
        {"keypad 5 under Num Lock: a digit", SDLK_KP_5, KMOD_NUM, '5', 0, 0xFFB5},
        {"keypad 5 without: the joypad centre", SDLK_KP_5, KMOD_NONE, 0, kCentre, 0},
        {"keypad Enter: the joypad centre", SDLK_KP_ENTER, KMOD_NUM, 0, kCentre, 0},
        {"Return types", SDLK_RETURN, KMOD_NONE, 0, 0, 0xFF0D},
        {"Right, portrait memory: vkUp", SDLK_RIGHT, KMOD_NONE, 0, 0x26, 0},
        {"Ctrl+Right: the joypad still", SDLK_RIGHT, KMOD_LCTRL, 0, 0x26, 0},
        {"a dead key types nothing yet", SDLK_SCANCODE_MASK | 0x123, KMOD_NONE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SdlKeyMeaning m = sdlKeyMeaning(c.key, c.mod, c.typed, false);
        EXPECT_EQ(m.button, c.button) << c.what;
        EXPECT_EQ(m.keysym, c.keysym) << std::hex << m.keysym << " " << c.what;
    }
    // Over landscape memory the joypad is not turned here: the core turns it.
    EXPECT_EQ(sdlKeyMeaning(SDLK_RIGHT, KMOD_NONE, 0, true).button, 0x27);
    EXPECT_EQ(sdlKeyMeaning(SDLK_UP, KMOD_NONE, 0, true).button, 0x26);
}

TEST(SdlKeys, TypedTextToKeysyms) {
    const struct {
        const char* text;
        uint32_t keysym;
    } cases[] = {
        {"a", 'a'},
        {"\xc3\xa9", 0xE9},
        {"\xe2\x82\xac", 0x010020AC},
        {"\xf0\x9f\x98\x80", 0x0101F600},
        {"\x01", 0},
        {"\x7f", 0},
        {"", 0},
        {"\xc3", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sdlKeysymOfText(c.text), c.keysym) << c.text;
}

TEST(SdlKeys, LocksAndModifiersNeverRepeat) {
    for (uint32_t k : {0xFFE1u, 0xFFE4u, 0xFFE5u, 0xFFE9u, 0xFFEBu, 0xFF7Fu, 0xFF14u, 0xFE03u})
        EXPECT_TRUE(sdlIsModifierKeysym(k)) << std::hex << k;
    for (uint32_t k : {0xFF08u, 0xFF09u, 0x61u, 0xFFC2u, 0xFF67u})
        EXPECT_FALSE(sdlIsModifierKeysym(k)) << std::hex << k;
}
} // namespace
