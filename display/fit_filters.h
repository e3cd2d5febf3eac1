// FULL SCREEN's two scalers and the geometry they share with the damage
// mapping: the four-tap filter up to a 2x reduction, and above it an area
// average over a box of source pixels per screen pixel.
#pragma once
#include "display/surface_area.h"
#include "display/view_frame.h"

#include <cstdint>

// Beyond a 2x reduction on either axis the four taps skip source pixels, and
// fine detail (text) aliases into noise; each screen pixel is then the mean
// of the source area it covers.
inline bool fitAveragesAreas(const ViewFrame& v) {
    return v.fitStepX > 2 * 65536 || v.fitStepY > 2 * 65536;
}

// The 16.16 source row of screen row 0: viewY's term only while the panel is shown.
inline int64_t fitOriginY(const ViewFrame& v) {
    return v.fitOffsetY + (v.keyboardShown ? static_cast<int64_t>(v.viewY) << 16 : 0);
}

// The 16.16 leading edge of screen pixel 0's box. The box of pixel p is
// [edge + p * step, edge + (p + 1) * step): step wide and centred where the
// four-tap filter centres its sample (half a pixel past the sample
// position), so the boxes tile the remote screen.
inline int64_t fitBoxEdge(int64_t sampleOrigin, int32_t step) {
    return sampleOrigin + 32768 - step / 2;
}

// Each writes the area's ScreenSurface pixels only; the area is already cut
// to the view (viewArea).
void composeFourTap(const ViewFrame& v, const SurfaceArea& a);
void composeAreaAverage(const ViewFrame& v, const SurfaceArea& a);
