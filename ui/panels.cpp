/*
 * Fills a panel's face and frames it with one-pixel lines; grooves pair the same two edge colours.
 */
#include "ui/panels.h"

#include "ui/fills.h"
#include "ui/ui_colours.h"

int32_t menuTop = 0;

void drawPanel(int top, int left, int width, int height) {
    uint16_t light = deviceColour(EdgeLight), shadow = deviceColour(EdgeShadow);
    fillRect(top, left, height, width, deviceColour(FaceGrey));
    // Light lines own both top corners, shadow lines both bottom ones.
    hLine(top - 1, left - 1, width + 2, light);
    vLine(top, left - 1, height, light);
    vLine(top, left + width, height + 1, shadow);
    hLine(top + height, left - 1, width + 1, shadow);
}

void drawSeparator(int y, int left, int width) {
    hLine(y, left, width, deviceColour(EdgeShadow));
    hLine(y + 1, left, width, deviceColour(EdgeLight));
}
