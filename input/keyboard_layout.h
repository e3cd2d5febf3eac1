// The on-screen keyboard: 89 keys of a British layout, searched in table
// order by the hit test and drawn in the same order. The drawing and the hit
// test share this geometry.
#pragma once
#include <cstdint>

struct KeyboardKey {
    int32_t keyCapImage; // which picture of the key-cap strip; its width is the key's
    int32_t x, y;        // top-left corner, relative to the keyboard's origin
    uint32_t keySymPlain, keySymShift, keySymMeta, keySymShiftMeta;
};
constexpr int kKeyboardKeys = 89;
extern const KeyboardKey keyboardKeys[kKeyboardKeys];

// Page position of the keyboard's top-left corner, wherever it is shown.
constexpr int kKeyboardOriginX = 22, kKeyboardOriginY = 144;
// Height of a key for the hit test; the caps themselves are 15 rows.
constexpr int kKeyHitHeight = 14;
// The two records of the tall, L-shaped Return key: upper and lower part.
constexpr int kReturnUpperKey = 46, kReturnLowerKey = 63;

// Width of key i: its cap picture's, as the start-up scan of the strip found it.
int keyWidth(int i);
// The keysym a tap on the key would type now, from Shift, Caps Lock and Meta.
uint32_t chosenKeySym(const KeyboardKey& key);
