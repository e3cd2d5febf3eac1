// The hardware buttons and the desktop keyboard's other keys, as the window
// procedure hands them on: the joypad, the mouse buttons, the options and
// quick-exit buttons, and the button wizard's capture.
#pragma once
#include <cstdint>

// The joypad turned through 90 degrees with landscape display memory.
int16_t turnedButton(int16_t virtualKey);
void buttonPress(int16_t virtualKey);
void buttonRelease(int16_t virtualKey);
// A key beyond the handheld's buttons, pressed or released.
void typedKey(uint32_t keysym, bool down);

// The joypad keysym of a button after the orientation turn; 0 when the code
// is not one of the joypad's five.
uint32_t joypadKeysym(int16_t virtualKey);
