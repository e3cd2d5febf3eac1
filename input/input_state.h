// Where the stylus and the on-screen keypad are, as the window procedure
// leaves them for the main loop and the display. UI thread only.
#pragma once
#include <cstdint>

struct InputState {
    int32_t pageX = 0, pageY = 0; // last stylus position on the 320 x 240 page
    int32_t tapX = 0, tapY = 0;   // the same in device pixels (doubled on hi-res)
    int32_t stylusDown = 0;       // a press is in progress; edge scrolling runs
    uint32_t lastInputTick = 0;   // last key press or release or stylus move
    int32_t miniMapPress = 0;     // the press began inside the miniature map
    uint32_t miniMapPressTick = 0;
    int32_t miniMapAnchorX = 0, miniMapAnchorY = 0;
    int32_t miniMapInsetX = 0, miniMapInsetY = 0; // from the right and bottom edges
    int32_t keypadX = 0, keypadY = 0;             // keypad strip, page coordinates
    int32_t keypadDragging = 0, dragAnchorX = 0, dragAnchorY = 0;
    int32_t lastKeypadHit = 0; // keypad record tapped last, shaded for 100 ms
    uint32_t lastKeypadHitTick = 0;
};
extern InputState input;

// The keypad strip's records: x ranges relative to its left edge, inclusive.
struct KeypadKey {
    int32_t firstX, lastX;
    uint32_t keysym; // Control_L marks the two drag handles
};
constexpr int kKeypadKeys = 16;
extern const KeypadKey keypadKeys[kKeypadKeys];
