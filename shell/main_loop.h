// The UI thread's one polling loop: a message, the connection's sends, the
// redraw, the settings commands and edge scrolling, pass after pass.
#pragma once
#include <cstdint>

// Timers 1000 ms in the past, no exit seen, loop flag set.
void resetMainLoop();
// One pass; false once the quit message has been taken.
bool mainLoopPass();
// Passes until the quit message; its exit code.
int runMainLoop();
// The edge-scrolling step on its own, for tests: the rules of one pass.
void edgeScroll();
// Pixels an edge-scroll pass moves the view once the stylus has scrolled it
// without a pause for heldMs.
int edgeScrollStep(uint32_t heldMs);
