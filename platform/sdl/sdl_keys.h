// What one key of the desktop keyboard means to the handheld: one of its
// hardware buttons, or an X keysym for the server, as a desktop VNC viewer
// would send it. Pure: the key, the modifiers SDL reports with it and the
// text it typed (if any) decide.
#pragma once
#include <SDL.h>

#include <cstdint>

struct SdlKeyMeaning {
    int16_t button;  // a virtual-key code, or 0
    uint32_t keysym; // with no button: what goes to the server; 0 for nothing
};

// typed: the keysym of the text the key typed in the desktop's layout
// (sdlKeysymOfText), 0 when it typed none (Control held, or no character key).
// landscapeMemory: the joypad as the device is held for landscape memory.
SdlKeyMeaning sdlKeyMeaning(SDL_Keycode key, uint16_t mod, uint32_t typed, bool landscapeMemory);

// The first character of UTF-8 text as a keysym: Latin-1 as itself, the rest
// as Unicode keysyms; 0 for none or a control character.
uint32_t sdlKeysymOfText(const char* text);

// A keysym the desktop's own modifier and lock keys send: held or locked,
// never repeated.
bool sdlIsModifierKeysym(uint32_t keysym);

// The function keys F1..F24, in keysyms.
constexpr uint32_t kSdlKeysymF1 = 0xFFBE, kSdlKeysymF24 = 0xFFD5;
constexpr uint32_t kSdlKeysymSuperL = 0xFFEB, kSdlKeysymSuperR = 0xFFEC;
