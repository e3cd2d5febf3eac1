// Editing a line of typed text with the keys every entry line shares.
#pragma once
#include "state/session_state.h"

#include <cstdint>

// BackSpace removes the last character, Delete empties the text, and a
// character 32..126 is appended while the text is shorter than maxLength.
// True when the text changed; other keys leave it alone.
bool editText(char* text, int maxLength, uint32_t keysym);

// Two options side by side, chosen with the joypad: the chosen one black, the
// other silver, and the arrow pointing at the chosen one red.
struct SideChoice {
    const char* leftText;
    int leftX, lessX, moreX, rightX;
    const char* rightText;
};
void drawSideChoice(const SideChoice& choice, int y, bool rightChosen);
// The choice a joypad keysym makes: 0 left (Left, Up), 1 right (Right, Down),
// -1 for any other key.
int sideForKeySym(uint32_t keysym);

// Sets a side choice's setting; a change is for config.txt to keep.
void chooseSide(Field<int32_t>* setting, int32_t side);
// The keys a page with a side choice takes after a tap: a joypad keysym in
// lastKeySym chooses the side of `setting`, and the typed key in
// pendingTextKey is handed back; both are consumed.
uint32_t takePageKeys(Field<int32_t>* setting);
