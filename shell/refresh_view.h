// One finished picture of the remote screen: the view composed by display/,
// then the overlays and, where it is shown, the on-screen keyboard panel.
#pragma once
#include "display/surface_area.h"
#include "state/frame_damage.h"

// ComposeView, then the miniature map, the keyboard panel, the keypad strip
// and the icons; nothing unless ViewerPage is remoteScreen. Only the area is
// composed, and only the overlays that meet it are drawn again, so it must
// hold the whole of every overlay it meets (the pass plan grows it so); a map
// outside it is drawn again where it samples the frame buffer's changes.
void RefreshView(const SurfaceArea& area = kWholeSurface, const FrameArea& changed = {});
