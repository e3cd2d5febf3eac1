#include "display/display_layout.h"

#include "display/screen_surface.h"

int chooseDisplayLayout(const PlatDisplayProperties& p, int deviceWidth, int deviceHeight) {
    if ((p.formatFlags & kPlatFormatDirectAny) == 0)
        return display.displayFlags == kDisplayUnknown ? -1 : 0;
    display.displayFlags = (p.formatFlags & kPlatFormatDirect565) ? kDisplay565 : 0;
    const bool portrait =
        (p.width == 240 && p.height == 320) || (p.width == 480 && p.height == 640);
    const bool landscape =
        (p.width == 320 && p.height == 240) || (p.width == 640 && p.height == 480);
    // The memory must hold the device's picture, whichever way round.
    const bool fits = portrait ? p.height == deviceWidth : p.width == deviceWidth;
    if ((!portrait && !landscape) || !fits || deviceHeight <= 0) {
        display.displayFlags = kDisplayUnknown;
        return -1;
    }
    if (portrait) {
        // Logical x runs up the memory's columns from its bottom row.
        display.pixelStart = (p.height - 1) * (p.yPitch / 2);
        display.pixelStepX = -p.yPitch / 2;
        display.pixelStepY = p.xPitch / 2;
    } else {
        display.displayFlags |= kDisplayLandscape;
        display.pixelStart = 0;
        display.pixelStepX = p.xPitch / 2;
        display.pixelStepY = p.yPitch / 2;
    }
    return 0;
}

void turnDisplayLayout(int deviceWidth, int deviceHeight) {
    display.pixelStart +=
        display.pixelStepY * (deviceHeight - 1) + display.pixelStepX * (deviceWidth - 1);
    display.pixelStepX = -display.pixelStepX;
    display.pixelStepY = -display.pixelStepY;
}
