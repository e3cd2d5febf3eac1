// The overlays RefreshView draws over the composed view, in its order.
#pragma once
#include "display/surface_area.h"
#include "state/frame_damage.h"
#include "state/states.h"

// What a pass that draws part of the screen draws of the map: its pixels in
// the area composed afresh, and those that sample a changed remote pixel.
struct MapRedraw {
    SurfaceArea composed;
    FrameArea changed;
};
// The whole map, or only what `only` names; the rest is as the last pass drew it.
void drawMiniMap(ZoomMode mode, const MapRedraw* only = nullptr);
void drawKeypadStrip();
void drawStatusIcons();

// Where each was last drawn or would be drawn now; empty when it is not shown.
SurfaceArea miniMapArea();
SurfaceArea keypadStripArea();
SurfaceArea statusIconsArea();
// The icons change on every pass that draws them.
bool statusIconsAnimate();
