// The program's one window: stylus and button events turned into pointer
// positions, key events and page taps; focus and the ways out.
#pragma once
#include "platform/platform.h"

void windowProcedure(const PlatEvent& event);

// The joypad keysym of a button after the orientation turn; 0 when the code
// is not one of the joypad's five.
uint32_t joypadKeysym(int16_t virtualKey);
