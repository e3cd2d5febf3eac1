#include "ui/text_cursor.h"

#include "platform/platform.h"

#include <cstring>

uint32_t blinkStart = 0;

void textCursor(char* text, int size) {
    uint32_t now = platTicks();
    size_t length = strlen(text);
    if (static_cast<int>(length) < size - 1) {
        text[length] = now - blinkStart < 256 ? kHiddenCursor : '_';
        text[length + 1] = 0;
    }
    if (now - blinkStart > 511) blinkStart = now;
}
