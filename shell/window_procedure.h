// The program's one window: stylus and button events turned into pointer
// positions, key events and page taps; focus and the ways out.
#pragma once
#include "platform/platform.h"

void windowProcedure(const PlatEvent& event);
