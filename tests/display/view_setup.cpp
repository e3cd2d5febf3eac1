/*
 * Overwrites the global session, input and display state field by field, so a view can be drawn
 * with no peer attached, and packs and unpacks single pixels. Call setUpView first: it sets the
 * pixel format and ages the input, which inputJustNow then refreshes, and fillNoise masks its
 * pixels by display565().
 */
#include "tests/display/view_setup.h"

#include "decode/frame_buffer.h"
#include "display/screen_surface.h"
#include "input/input_state.h"
#include "platform/platform.h"
#include "state/session_state.h"
#include "tests/support/harness.h"
#include "viewport/geometry.h"

#include <algorithm>

void setUpView(const ViewSetup& s) {
    // Both resets come first, as they would wipe the fields assigned below.
    resetSession();
    input = InputState{};
    input.lastInputTick = platTicks() - 60000;
    // Bit 0 carries the 565 choice and bit 1 is set either way, giving 3 or 2.
    display.displayFlags = static_cast<uint16_t>((s.colour565 ? 1 : 0) | 2);
    fillColourTables(s.colour565);
    session.hiRes = s.hiRes ? 1 : 0;
    session.deviceWidth = s.hiRes ? 640 : 320;
    session.deviceHeight = s.hiRes ? 480 : 240;
    session.panelHeight = s.hiRes ? 200 : 100;
    session.remoteWidth = static_cast<int16_t>(s.remoteWidth);
    session.remoteHeight = static_cast<int16_t>(s.remoteHeight);
    computeFitParameters(s.remoteWidth, s.remoteHeight);
    session.settings.zoomMode = s.zoomMode;
    session.settings.keyboardShown = s.keyboardShown ? 1 : 0;
    session.settings.magnify = s.magnify ? 1 : 0;
    session.viewX = 0;
    session.viewY = 0;
    session.viewerPage = ViewerPage::remoteScreen;
    // A non-zero pattern, so pixels that drawing leaves untouched still read 0x1234.
    std::fill_n(ScreenSurface, kSurfacePixels, 0x1234);
}

void inputJustNow() {
    input.lastInputTick = platTicks();
}

void fillNoise(uint32_t seed) {
    uint32_t x = seed * 2654435761u + 1;
    for (int i = 0; i < kFrameBufferPixels; ++i) {
        x = x * 1664525u + 1013904223u;
        // The upper half is used because the low bits of such a generator repeat after short
        // periods; 555 pixels keep bit 15 clear.
        FrameBuffer[i] = static_cast<uint16_t>((x >> 16) & (display565() ? 0xFFFF : 0x7FFF));
    }
}

Rgb channels(uint16_t p, bool colour565) {
    if (colour565) return {p >> 11, (p >> 5) & 63, p & 31};
    return {(p >> 10) & 31, (p >> 5) & 31, p & 31};
}

uint16_t fromChannels(Rgb c, bool colour565) {
    // Nothing is masked, so a channel over its range spills into its neighbour; 565 {1, 2, 3}
    // gives 2048 + 64 + 3 = 2115.
    return colour565 ? static_cast<uint16_t>(c.r << 11 | c.g << 5 | c.b)
                     : static_cast<uint16_t>(c.r << 10 | c.g << 5 | c.b);
}
