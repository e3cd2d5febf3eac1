// The raised panel every menu is drawn on, and the grooves between its rows.
#pragma once
#include <cstdint>

// Top of the first row of the open menu panel, page y: written by the page
// that draws the panel, read by its taps.
extern int32_t menuTop;

// Face (top, left, width, height) in FaceGrey with a light edge above and to
// the left and a shadow to the right and below, one pixel outside the face.
void drawPanel(int top, int left, int width, int height);

// A groove across a panel's face below a row: shadow at y, light at y + 1.
void drawSeparator(int y, int left, int width);
