// The zoom geometry, written once: how each zoom mode maps the remote screen
// to the device and back, how far it lets the view pan, and which remote area
// the device shows. Every rule here is arithmetic on one reading of the sizes,
// so the stylus, the cursor, edge scrolling, recentring and the update
// requests cannot disagree about where a pixel is.
#pragma once
#include "state/states.h"

// The sizes and the view origin the geometry is worked out from.
struct ZoomGeometry {
    ZoomMode mode;
    int remoteWidth, remoteHeight;
    int deviceWidth, deviceHeight;
    int panelHeight; // device rows the keyboard panel covers while it is shown
    bool keyboardShown;
    int viewX, viewY; // the view origin, in view coordinates (see ViewScale)
};

// The session's current sizes, zoom mode, panel and view origin.
ZoomGeometry sessionZoomGeometry();

// ZOOM's two forms: the half view when the remote screen is more than twice
// the device in both directions, else the double view.
constexpr bool isHalfView(int remoteWidth, int remoteHeight, int deviceWidth, int deviceHeight) {
    return remoteWidth > 2 * deviceWidth && remoteHeight > 2 * deviceHeight;
}

// What a view coordinate (viewX, viewY, a screen pixel of a panned view) is
// in remote pixels.
enum class ViewScale {
    fitted,   // FULL SCREEN (any mode but the other two): scaled to fit; the origin is in remote
              // pixels
    oneToOne, // NO ZOOM
    half,     // ZOOM, half view: one view pixel is 2 x 2 remote pixels
    doubled,  // ZOOM, double view: one remote pixel is 2 x 2 view pixels
};
ViewScale viewScale(const ZoomGeometry& g);

// A remote coordinate in view coordinates, and back; halving is an arithmetic
// shift. Unchanged at the fitted and one-to-one scales.
int remoteToView(ViewScale s, int remote);
int viewToRemote(ViewScale s, int view);

// The device rows above the keyboard panel while it is shown, else all of them.
int visibleHeight(const ZoomGeometry& g);

// A position in whichever pixels the function names.
struct PixelPoint {
    int x, y;
};

// The remote pixel under device pixel (sx, sy): where the stylus puts the pointer.
PixelPoint remoteFromDevice(const ZoomGeometry& g, int sx, int sy);
// The device pixel that shows remote pixel (px, py): where the cursor is drawn.
PixelPoint deviceFromRemote(const ZoomGeometry& g, int px, int py);
// The largest view origin that edge scrolling and recentring allow. Negative
// where the remote screen is smaller than the view; callers stop at 0 as well.
PixelPoint pannableExtent(const ZoomGeometry& g);
// The view origin that puts remote pixel (px, py) in the middle of the
// visible area, within the extent.
PixelPoint centredView(const ZoomGeometry& g, int px, int py);

struct RemoteArea {
    int x, y, width, height;
};
// The remote pixels the view shows: the area an update request asks for.
RemoteArea visibleRemoteArea(const ZoomGeometry& g);
