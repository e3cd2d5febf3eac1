// What a pass of the page dispatcher draws: nothing when nothing a page shows
// has changed, only the areas the server changed, or the whole page. Every
// input, every change of page or geometry and every moment an overlay is
// alive on a timer (the lens, the arrow, a key's shading) makes a whole pass;
// the remote screen is otherwise drawn where its frame buffer changed.
#pragma once
#include "display/surface_area.h"
#include "state/frame_damage.h"
#include "state/states.h"

enum class PassKind { skip, partial, whole };
struct PassPlan {
    PassKind kind = PassKind::whole;
    SurfaceArea area = kWholeSurface;  // what to compose and draw overlays in
    FrameArea changed;                 // the frame buffer's changes, for the map
    SurfaceArea shown = kWholeSurface; // what to present: the area and the map
};

// An event was handled: the next pass is drawn whole.
void notePassInput();
// The plan of the pass about to draw `screen`, taking the frame buffer's marks.
PassPlan planPass(ScreenState screen);
// After a pass that drew, with the screen state it left: the next pass is
// compared with what this one read before drawing.
void notePassDrawn(ScreenState screen);
