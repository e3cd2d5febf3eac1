#include "ui/text_lines.h"

#include "ui/glyphs.h"
#include "ui/page_pixels.h"

#include <cstring>

namespace {

constexpr char kDel = 127;
constexpr int kShortMark = 3; // "..."

int plainAdvance(char c) {
    return glyphAdvance(glyphIndex(c));
}

// DEL is measured as the underscore it stands in for.
int centredAdvance(char c) {
    return c == kDel ? glyphAdvance(kUnderscoreGlyph) : plainAdvance(c);
}

int measure(const char* text, int length, int (*advance)(char)) {
    int width = 0;
    for (int i = 0; i < length; ++i)
        width += advance(text[i]);
    return width;
}

// Copies at most size - 1 characters; the copied length.
int copyText(char* out, const char* text, int size) {
    int length = 0;
    while (length < size - 1 && text[length]) {
        out[length] = text[length];
        ++length;
    }
    out[length] = 0;
    return length;
}

// While the text is wider than budget: "..." in front, then one character
// after the dots removed, measured again. Done here in one pass by finding the
// shortest cut; the buffer (size bytes) never overflows. The new length.
int shortenFromLeft(char* text, int length, int* width, int budget, int size,
                    int (*advance)(char)) {
    if (*width <= budget || length == 0) return length;
    if (size <= kShortMark) { // no room even for the dots
        text[0] = 0;
        *width = 0;
        return 0;
    }
    int dots = kShortMark * plainAdvance('.');
    int cut = 1, tail = *width - advance(text[0]);
    while (cut < length && (dots + tail > budget || kShortMark + length - cut > size - 1)) {
        tail -= advance(text[cut]);
        ++cut;
    }
    memmove(text + kShortMark, text + cut, static_cast<size_t>(length - cut));
    memcpy(text, "...", kShortMark);
    length = kShortMark + length - cut;
    text[length] = 0;
    *width = dots + tail;
    return length;
}

void drawInk(int x, int y, uint32_t rgb, int level, const char* text) {
    if (rgb == 0)
        drawText(x, y, level, text);
    else
        drawTextTinted(x, y, rgb, level, text);
}

} // namespace

int textWidth(const char* text) {
    return measure(text, static_cast<int>(strlen(text)), plainAdvance);
}

int drawCentredLine(const char* text, int y, uint32_t rgb, int level) {
    char work[kCentredLineSize];
    int length = copyText(work, text, kCentredLineSize);
    if (length == 0) return 0;
    int width = measure(work, length, centredAdvance);
    length = shortenFromLeft(work, length, &width, kLineBudget, kCentredLineSize, centredAdvance);
    drawInk((kPageWidth - width) >> 1, y, rgb, level, work);
    return length;
}

void drawLabelValueLine(const char* label, const char* value, int y, uint32_t rgb, int level) {
    char work[kLabelValueLineSize];
    int labelLength = copyText(work, label, kLabelValueLineSize);
    char* tail = work + labelLength;
    int room = kLabelValueLineSize - labelLength;
    int valueLength = copyText(tail, value, room);
    int budget = kLineBudget - measure(work, labelLength, plainAdvance);
    int valueWidth = measure(tail, valueLength, plainAdvance);
    shortenFromLeft(tail, valueLength, &valueWidth, budget, room, plainAdvance);
    drawInk((budget - valueWidth + 4) >> 1, y, rgb, level, work);
}
