// The error page's tap targets and taps; the page is drawn by drawErrorPage
// (ui/pages.h).
#pragma once
#include "ui/page_target.h"

// RETRY and EXIT, side by side on the panel's last line.
enum ErrorChoice { kErrorRetry, kErrorExit, kErrorChoices };
// Their rows count from menuTop, which moves with the height of the text.
extern const PageTarget errorChoiceTargets[kErrorChoices];

// A tap on the drawn page: RETRY leaves it (for the options menu after a
// failed copy, else for the chooser), EXIT ends the program.
void errorPageTap();
