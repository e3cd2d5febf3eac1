/*
 * Turns text into glyph indices with markers between the lines, then draws those bytes without
 * working out the wraps again. Calls that build a layout share one buffer and one position, so
 * each continues where the last stopped and overwrites its EndOfText. Drawing centres each line by
 * summing its advances up to the next marker, so a byte of 128 or more must end every line.
 */
#include "ui/paragraph.h"

#include "resources/pictures.h"
#include "ui/glyphs.h"
#include "ui/page_pixels.h"
#include "ui/ui_colours.h"

namespace {

constexpr int kParagraphLevel = 200;
constexpr int kLastTextGlyph = 94;
constexpr int kFirstMarker = ItemBreak20;

// Rows each marker moves down, from ItemBreak20 on.
constexpr int kMarkerStep[] = {9, 7, 11};

} // namespace

void layoutParagraph(LayoutBuffer* buffer, const char* text, int* lineCount, int* position,
                     int wrapWidth) {
    uint8_t* bytes = buffer->bytes;
    int pos = *position, lines = *lineCount;
    if (pos < 0 || pos >= kLayoutBufferSize) return;
    int width = 0, spaceWidth = 0, space = -1; // no break candidate yet
    // Two bytes stay free for the closing LineBreak and EndOfText: the loop stops at 510 at the
    // latest.
    for (; *text && pos < kLayoutBufferSize - 2; ++text, ++pos) {
        int glyph = glyphIndex(*text);
        bytes[pos] = static_cast<uint8_t>(glyph);
        if (glyph == kSpaceGlyph) space = pos;
        width += glyphAdvance(glyph);
        if (glyph == kSpaceGlyph) spaceWidth = width;
        // With wrapWidth 100, a space ending at 60 and a glyph reaching 104, the space becomes the
        // break and the new line starts at width 44.
        if (width > wrapWidth && space >= 0) {
            bytes[space] = LineBreak;
            ++lines;
            width -= spaceWidth;
            spaceWidth = 0;
            space = -1;
        }
    }
    bool endsInGlyph = pos > 0 && bytes[pos - 1] >= 1 && bytes[pos - 1] <= kLastTextGlyph;
    if (endsInGlyph && pos < kLayoutBufferSize - 1) {
        bytes[pos++] = LineBreak;
        ++lines;
    }
    bytes[pos] = EndOfText;
    *position = pos;
    *lineCount = lines;
}

void appendLayoutMarker(LayoutBuffer* buffer, uint8_t marker, int* position) {
    if (*position >= kLayoutBufferSize - 1) return;
    buffer->bytes[(*position)++] = marker;
    buffer->bytes[*position] = EndOfText;
}

int lineStartX(const uint8_t* line) {
    int width = 0;
    for (; *line < 128; ++line)
        width += glyphAdvance(*line);
    // A line wider than the page gets a negative start and sticks out equally on both sides.
    return (kPageWidth - width) >> 1;
}

void drawParagraph(const LayoutBuffer* buffer, int y) {
    const uint8_t* bytes = buffer->bytes;
    const uint8_t* end = bytes + kLayoutBufferSize;
    int x = lineStartX(bytes);
    bool red = false;
    for (const uint8_t* b = bytes; b < end && *b != EndOfText; ++b) {
        int glyph = *b;
        if (glyph >= kFirstMarker) {
            // EndOfText has ended the loop, so the index is 0 to 2.
            y += kMarkerStep[glyph - kFirstMarker];
            x = lineStartX(b + 1);
            red = false;
            continue;
        }
        if (glyph >= kGlyphCount) continue; // not a glyph; never laid out
        if (glyph == kAsteriskGlyph) red = true;
        if (glyph != kSpaceGlyph) { // a space only advances
            if (red)
                drawGlyphTinted(glyph, x, y, kInkRed, kParagraphLevel);
            else
                drawGlyph(glyph, x, y, kParagraphLevel);
        }
        x += glyphAdvance(glyph);
    }
}
