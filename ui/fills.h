// Solid rectangles and one-pixel lines in page coordinates. Note the order:
// the row comes first, then the column.
#pragma once
#include <cstdint>

void fillRect(int top, int left, int height, int width, uint16_t colour16);
// length pixels from (x, y) to the right.
void hLine(int y, int x, int length, uint16_t colour16);
// length pixels from (x, y) down.
void vLine(int y, int x, int length, uint16_t colour16);
