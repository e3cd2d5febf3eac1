// The size of the remote screen as the client receives it: the scale choice,
// the size limits, the full-screen fit parameters and the zoom reset rule.
#pragma once
#include "state/screen_limits.h"

#include <cstdint>

// The SetScale divisor for a native server size under the given settings.
int chooseScaleFactor(int width, int height, int optimiseFor, bool scalingOff);
// True when a received size is one the frame buffer can hold and the display can fit.
bool remoteSizeAcceptable(int width, int height);
// Writes the fit parameters for remoteWidth x remoteHeight and the device resolution.
void computeFitParameters(int remoteWidth, int remoteHeight);
// After a size change: back to full screen where the zoom modes have nothing to show.
void applyZoomResetRule();
