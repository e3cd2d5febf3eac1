// The overlays RefreshView draws over the composed view, in its order.
#pragma once
#include <cstdint>

void drawMiniMap(uint32_t zoomMode);
void drawKeypadStrip();
void drawStatusIcons();
// The keyboard panel's light grey under the bottom panelHeight rows.
void fillKeyboardPanel();
