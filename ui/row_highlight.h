// The red mark of a chosen menu row, applied and removed in place on the
// surface, so that a first tap shows without redrawing the page.
#pragma once
#include <cstdint>

// Keeps only the red channel: grey turns red of the same brightness.
void highlightRow(int top, int height, int left, int width);
// Turns red-only pixels back to the grey of their red channel.
void restoreRow(int top, int height, int left, int width);

// The highlighted row of the open menu, 1-based; 0 none. UI thread.
extern int32_t selectedRow;

// A menu row's rectangle: top as an offset from the menu's top.
struct MenuRow {
    int16_t offset, height, left, width;
};

// rows[0] is row 1. Restores the row of selectedRow (if any and at least one
// pixel high), makes `row` the selected one and highlights it.
void selectRow(int row, const MenuRow* rows, int rowCount, int menuTop);
// Highlights row `row` again after the menu was redrawn; nothing for 0.
void highlightMenuRow(int row, const MenuRow* rows, int rowCount, int menuTop);
