// The overlays RefreshView draws over the composed view, in its order.
#pragma once
#include "display/surface_area.h"
#include "state/states.h"

void drawMiniMap(ZoomMode mode);
void drawKeypadStrip();
void drawStatusIcons();

// Where each was last drawn or would be drawn now; empty when it is not shown.
SurfaceArea miniMapArea();
SurfaceArea keypadStripArea();
SurfaceArea statusIconsArea();
// The icons change on every pass that draws them.
bool statusIconsAnimate();
