#include "display/screen_surface.h"

uint16_t ScreenSurface[kSurfacePixels];
DisplayState display;
