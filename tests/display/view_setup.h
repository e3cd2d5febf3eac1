// A device, a remote screen and a frame-buffer picture for display tests,
// without a connection: the fields the handshake and start-up would set.
#pragma once
#include "state/states.h"

#include <cstdint>

struct ViewSetup {
    int remoteWidth = 640, remoteHeight = 480;
    bool hiRes = false;
    bool colour565 = true;
    ZoomMode zoomMode = ZoomMode::fullScreen;
    bool keyboardShown = false;
    bool magnify = false;
};

// Fresh session and input state, display format, fit parameters; the zoom
// lens and the arrow timed out (no recent input).
void setUpView(const ViewSetup& s);
// Marks input as just now, so that the lens and the built-in arrow show.
void inputJustNow();
// Fills the frame buffer with reproducible noise of device pixels.
void fillNoise(uint32_t seed);

// One device pixel's channels as plain numbers.
struct Rgb {
    int r, g, b;
};
Rgb channels(uint16_t pixel, bool colour565);
uint16_t fromChannels(Rgb c, bool colour565);
