// The overlays RefreshView draws over the composed view, in its order.
#pragma once
#include "state/states.h"

void drawMiniMap(ZoomMode mode);
void drawKeypadStrip();
void drawStatusIcons();
