// Single centred lines. A line wider than kLineBudget loses characters from
// its start behind "...", so that the end of a path or host name stays shown.
#pragma once
#include <cstdint>

constexpr int kLineBudget = 316;
constexpr int kCentredLineSize = 280;    // work buffer: up to 279 characters
constexpr int kLabelValueLineSize = 320; // label and value together: up to 319

// Width of the text with the plain glyph mapping, advances included.
int textWidth(const char* text);

// Centred at row y; DEL takes the room of "_" but shows nothing (the hidden
// cursor). rgb 0 draws black ink, anything else that colour, blended toward
// grey `level`. The number of characters drawn, "..." included.
int drawCentredLine(const char* text, int y, uint32_t rgb, int level);

// Label and value on one centred line; only the value is shortened.
void drawLabelValueLine(const char* label, const char* value, int y, uint32_t rgb, int level);
