// The remote screen on the glass: composing the view from the frame buffer,
// the overlays over it, and presenting the surface to display memory.
// UI thread only.
#pragma once
#include "display/surface_area.h"
#include "state/frame_damage.h"

#include <cstdint>

// The picture of the current zoom mode, the zoom lens and the cursor, in the
// area: the lens only in a whole pass, the cursor where it meets the area.
void ComposeView(const SurfaceArea& area = kWholeSurface);
// The lens is up (it follows the stylus for a while after input).
bool lensShown();
// The remote cursor, or briefly after input the built-in arrow, at screen (x, y).
void DrawCursor(int x, int y);
// Where DrawCursor may write for a pointer at (x, y); the built-in arrow is up.
SurfaceArea cursorArea(int x, int y);
bool arrowShown();
// The surface pixels that show remote pixels of the area, in the current
// mode and view, with the margins the filters reach; empty when none do.
SurfaceArea viewAreaOfRemote(const FrameArea& remote);
// Copies the area of the surface to display memory, writing only pixels that
// changed; true when any did.
bool PresentSurface(const SurfaceArea& area = kWholeSurface);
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
