// Where the logical picture lies in display memory: found once at start-up
// from the display's properties, and turned by INVERT SCREEN.
#pragma once
#include "platform/platform.h"

// Sets displayFlags bits 0 and 1, pixelStart and the two steps for a 320 x 240
// or 640 x 480 display, landscape or portrait in memory. -1 (displayFlags
// 0xFFFF) for a format or size the picture cannot be laid out on.
int chooseDisplayLayout(const PlatDisplayProperties& properties, int deviceWidth, int deviceHeight);
// Turns the layout through 180 degrees.
void turnDisplayLayout(int deviceWidth, int deviceHeight);
