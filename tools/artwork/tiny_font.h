// A hand-drawn pixel font for the legends of the key caps and the keypad:
// capitals and digits 5 rows high, small letters 4 (one row of descender).
#pragma once
#include "tools/artwork/image.h"

int tinyTextWidth(const char* text);
// Draws `text` with its capitals' top row at y, in grey `ink` (1-byte images)
// or colour `rgb` (3-byte images).
void drawTinyText(Image& image, int x, int y, const char* text, int rgb);
// A picture given as rows of '#' (ink) and '.' (left alone).
void drawPattern(Image& image, int x, int y, const char* const* rows, int count, int rgb);
