// The bottom line of the connection chooser and the password page: the page's
// hint on the left, and on the right the corner that ends the program.
#pragma once
#include "ui/page_target.h"

// The whole line takes its taps; only the corner does anything with them.
extern const PageTarget exitStripTarget, exitCornerTarget;

void drawExitStrip(const char* hint);
// True when the tap at input.pageX, pageY was on the line (the corner sets
// exitRequested); the page's own taps are the rest.
bool exitStripTap();
