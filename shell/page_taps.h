// The taps of the pages that ScreenState puts up over the viewer family.
#pragma once

// A tap on the page shown, at input.pageX, pageY; nothing when no page waits for taps.
void pageTap();
