// What a stylus press on the on-screen keyboard or the keypad strip does; the
// window procedure calls these with the press in pageX, pageY.
#pragma once

// The key under the press, typed or toggled; nothing on a border or outside.
void keyboardTap();
// A keypad key sent, or a drag of the strip begun at one of its handles.
// Ends edge scrolling for a press on the strip.
void keypadTap();
