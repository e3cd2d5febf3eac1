// Editing a line of typed text with the keys every entry line shares.
#pragma once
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
