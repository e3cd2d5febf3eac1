#include "ui/text_entry.h"

#include "input/keys.h"
#include "ui/glyphs.h"
#include "ui/ui_colours.h"

#include <cstring>

namespace {
constexpr int kChoiceLevel = 224;
} // namespace

bool editText(char* text, int maxLength, uint32_t keysym) {
    const size_t length = strlen(text);
    if (keysym == kKeyBackSpace) {
        if (length == 0) return false;
        text[length - 1] = 0;
        return true;
    }
    if (keysym == kKeyDelete) {
        if (length == 0) return false;
        text[0] = 0;
        return true;
    }
    if (keysym >= 32 && keysym <= 126 && static_cast<int>(length) < maxLength) {
        text[length] = static_cast<char>(keysym);
        text[length + 1] = 0;
        return true;
    }
    return false;
}

void drawSideChoice(const SideChoice& choice, int y, bool rightChosen) {
    drawTextTinted(choice.leftX, y, rightChosen ? kInkSilver : kInkBlack, kChoiceLevel,
                   choice.leftText);
    drawTextTinted(choice.lessX, y, rightChosen ? kInkBlack : kInkRed, kChoiceLevel, "<");
    drawTextTinted(choice.moreX, y, rightChosen ? kInkRed : kInkBlack, kChoiceLevel, ">");
    drawTextTinted(choice.rightX, y, rightChosen ? kInkBlack : kInkSilver, kChoiceLevel,
                   choice.rightText);
}

int sideForKeySym(uint32_t keysym) {
    if (keysym == kKeyLeft || keysym == kKeyUp) return 0;
    if (keysym == kKeyRight || keysym == kKeyDown) return 1;
    return -1;
}

void chooseSide(Field<int32_t>* setting, int32_t side) {
    if ((*setting)() == side) return;
    *setting = side;
    session.settingsSaved = 0;
}

uint32_t takePageKeys(Field<int32_t>* setting) {
    const int side = sideForKeySym(keyState.lastKeySym);
    if (side >= 0) chooseSide(setting, side);
    keyState.lastKeySym = 0;
    const uint32_t key = keyState.pendingTextKey;
    keyState.pendingTextKey = 0;
    return key;
}
