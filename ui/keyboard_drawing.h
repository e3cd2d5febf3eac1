// The on-screen keyboard, drawn whole on every pass wherever it is shown:
// cap pictures, the character each key would type now, the active modifiers
// in red and the key tapped last pressed for 100 ms.
#pragma once

// Always called with the keyboard's origin, kKeyboardOriginX/Y (input/keyboard_layout.h).
void drawKeyboard(int originX, int originY);
