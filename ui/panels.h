// The raised panel every menu is drawn on, and the grooves between its rows.
#pragma once

// Face (top, left, width, height) in FaceGrey with a light edge above and to
// the left and a shadow to the right and below, one pixel outside the face.
void drawPanel(int top, int left, int width, int height);

// A groove across a panel's face below a row: shadow at y, light at y + 1.
void drawSeparator(int y, int left, int width);
