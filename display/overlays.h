// The overlays RefreshView draws over the composed view, in its order.
#pragma once
#include "display/surface_area.h"
#include "state/frame_damage.h"
#include "state/states.h"

// The whole map, or only the pixels it samples from `changed` (its frame
// and the rest are as the last pass drew them).
void drawMiniMap(ZoomMode mode, const FrameArea* changed = nullptr);
void drawKeypadStrip();
void drawStatusIcons();

// Where each was last drawn or would be drawn now; empty when it is not shown.
SurfaceArea miniMapArea();
SurfaceArea keypadStripArea();
SurfaceArea statusIconsArea();
// The icons change on every pass that draws them.
bool statusIconsAnimate();
