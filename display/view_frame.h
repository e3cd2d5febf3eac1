// One pass's reading of the shared fields the view is composed from: read
// once, so that a value the connection thread changes mid-pass cannot tear
// the picture, and so that the pixel loops touch no atomics.
#pragma once
#include "display/pixel_mix.h"
#include "display/surface_area.h"
#include "viewport/zoom_geometry.h"

#include <cstdint>

struct ViewFrame {
    int remoteWidth, remoteHeight;
    int deviceWidth, deviceHeight;
    int visibleHeight; // above the keyboard panel while it is shown
    int viewX, viewY;
    int32_t fitStepX, fitStepY, fitOffsetX, fitOffsetY, fitHalfStepX, fitHalfStepY;
    bool keyboardShown, hiRes;
    PixelFormat16 format;
};

ViewFrame readViewFrame();

// The pass's sizes, panel and view origin as the zoom geometry takes them.
ZoomGeometry zoomGeometry(const ViewFrame& v, ZoomMode mode);

// The remote screen is large enough for ZOOM's half view.
inline bool halfView(const ViewFrame& v) {
    return isHalfView(v.remoteWidth, v.remoteHeight, v.deviceWidth, v.deviceHeight);
}

// Frame-buffer pixel at (x, y), clamped to the frame: edges repeat outward.
uint16_t remotePixelClamped(const ViewFrame& v, int x, int y);

// The area cut to the view's part of the surface, rows above the keyboard panel.
inline SurfaceArea viewArea(const ViewFrame& v, const SurfaceArea& area) {
    return clipArea(area, v.deviceWidth, v.visibleHeight);
}

// The pictures of each mode, into the area's ScreenSurface pixels above the
// keyboard panel; nothing outside it is written.
void composeFullScreen(const ViewFrame& v, const SurfaceArea& area);
void composeNoZoom(const ViewFrame& v, const SurfaceArea& area);
void composeHalfView(const ViewFrame& v, const SurfaceArea& area);
void composeDoubleView(const ViewFrame& v, int viewX, int viewY, const SurfaceArea& area);
// Where NO ZOOM and ZOOM's half view show the remote screen from.
PixelPoint noZoomOrigin(const ViewFrame& v);
PixelPoint halfViewOrigin(const ViewFrame& v);

// The zoom lens around the stylus, in the form of the mode shown.
enum class LensForm { FullScreen, NoZoom, HalfView };
struct LensWindow {
    int left, top, width, height;
};
LensWindow placeLens(const ViewFrame& v, int tapX, int tapY);
void drawZoomLens(const ViewFrame& v, LensForm form);

// The double view's sharpening of one channel value against the sum of its
// three corner neighbours. pos, shift and max as the channel's row says.
int sharpenChannel(int centre, int neighbourSum, bool sixBit, int pos, int shift, int max);
