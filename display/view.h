// The remote screen on the glass: composing the view from the frame buffer,
// the overlays over it, and presenting the surface to display memory.
// UI thread only.
#pragma once
#include <cstdint>

// The picture of the current zoom mode, the zoom lens and the cursor.
void ComposeView();
// The remote cursor, or briefly after input the built-in arrow, at screen (x, y).
void DrawCursor(int x, int y);
// Copies the surface to display memory, writing only pixels that changed.
void PresentSurface();
// A built-in 640 x 480 JPEG picture into the surface, halved on a lo-res
// device; false when it does not decode.
bool ShowPicture(const uint8_t* data, uint32_t length);
// Every pixel of the surface to 0.
void ClearSurface();

// Where the remote pointer is on the screen in the current mode.
struct ScreenPoint {
    int x, y;
};
ScreenPoint cursorScreenPosition();

// The miniature map as the last pass drew it, for the stylus hit test.
struct MiniMap {
    int32_t miniMapLeft, miniMapTop, miniMapWidth, miniMapHeight;
    int32_t miniMapVisible;
};
extern MiniMap miniMap;
// Frame numbers of the waiting and busy icons, advanced on each pass that draws them.
extern uint8_t waitingFrame, busyFrame;
