// Wrapped, centred paragraphs: texts are laid out once into a buffer of glyph
// indices and markers, then drawn line by line.
#pragma once
#include <cstdint>

constexpr int kLayoutBufferSize = 512;

// Bytes 0..94 of a layout are glyph indices; these are the markers.
enum LayoutMarker : uint8_t {
    ItemBreak20 = 252, // next line y + 9: after a LineBreak, an item pitch of 20
    ItemBreak18 = 253, // next line y + 7: after a LineBreak, an item pitch of 18
    LineBreak = 254,   // next line y + 11
    EndOfText = 255,
};

struct LayoutBuffer {
    uint8_t bytes[kLayoutBufferSize];
};

// Appends the text's glyph indices at *position, turning the last space that
// fits into a LineBreak whenever a line grows wider than wrapWidth; each
// LineBreak adds one to *lineCount. A text that ends in a glyph other than the
// space is closed with a LineBreak; one that ends in a space runs on into the
// next text's line. A word wider than wrapWidth stays whole on its line.
// An EndOfText always follows the position (not counted in it), and the
// buffer never overflows: text that does not fit is dropped.
void layoutParagraph(LayoutBuffer* buffer, const char* text, int* lineCount, int* position,
                     int wrapWidth);

// Writes a marker (an ItemBreak or EndOfText) at *position and advances.
void appendLayoutMarker(LayoutBuffer* buffer, uint8_t marker, int* position);

// Draws the layout from row y, each line centred, at level 200. An asterisk
// and the rest of its line are red.
void drawParagraph(const LayoutBuffer* buffer, int y);

// (320 - width of the line from `line` up to the next marker) >> 1.
int lineStartX(const uint8_t* line);
