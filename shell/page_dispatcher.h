// Which page to draw, from ScreenState and ViewerPage; the connecting page
// and the automatic retry; then the surface to display memory.
#pragma once
#include <cstdint>

void dispatchPages(uint32_t elapsedMs);
