#include "viewport/zoom_geometry.h"

#include "state/session_state.h"

#include <algorithm>

namespace {
// FULL SCREEN's stylus: device pixels 0 .. deviceSize - 1 are spread over the
// whole remote size, so the last one reaches remoteSize itself, one beyond
// the last remote pixel.
int stretchToRemote(int device, int remoteSize, int deviceSize) {
    return device * remoteSize / (deviceSize - 1);
}

// FULL SCREEN's cursor: remote pixels scaled by deviceSize / remoteSize, rounded down.
int fitToDevice(int remote, int remoteSize, int deviceSize) {
    return remote * deviceSize / remoteSize;
}

// The remote pixels that `length` view pixels of a double view from `start`
// touch: half as many, and one more when the first is the right or lower half
// of a remote pixel.
int doubledSpan(int start, int length) {
    return (length >> 1) + (start & 1);
}

int clampView(int v, int hi) {
    return v < 0 ? 0 : (v > hi ? hi : v);
}
} // namespace

ZoomGeometry sessionZoomGeometry() {
    return {session.settings.zoomMode(),
            session.remoteWidth(),
            session.remoteHeight(),
            session.deviceWidth(),
            session.deviceHeight(),
            session.panelHeight(),
            session.settings.keyboardShown() != 0,
            session.viewX(),
            session.viewY()};
}

ViewScale viewScale(const ZoomGeometry& g) {
    switch (g.mode) {
    case ZoomMode::noZoom:
        return ViewScale::oneToOne;
    case ZoomMode::zoom:
        return isHalfView(g.remoteWidth, g.remoteHeight, g.deviceWidth, g.deviceHeight)
                   ? ViewScale::half
                   : ViewScale::doubled;
    default:
        return ViewScale::fitted;
    }
}

int remoteToView(ViewScale s, int remote) {
    if (s == ViewScale::half) return remote >> 1;
    if (s == ViewScale::doubled) return 2 * remote;
    return remote;
}

int viewToRemote(ViewScale s, int view) {
    if (s == ViewScale::half) return 2 * view;
    if (s == ViewScale::doubled) return view >> 1;
    return view;
}

int visibleHeight(const ZoomGeometry& g) {
    return g.keyboardShown ? g.deviceHeight - g.panelHeight : g.deviceHeight;
}

PixelPoint remoteFromDevice(const ZoomGeometry& g, int sx, int sy) {
    const ViewScale s = viewScale(g);
    if (s == ViewScale::fitted)
        return {stretchToRemote(sx, g.remoteWidth, g.deviceWidth) + g.viewX,
                stretchToRemote(sy, g.remoteHeight, g.deviceHeight) + g.viewY};
    return {viewToRemote(s, g.viewX + sx), viewToRemote(s, g.viewY + sy)};
}

PixelPoint deviceFromRemote(const ZoomGeometry& g, int px, int py) {
    const ViewScale s = viewScale(g);
    if (s == ViewScale::fitted) {
        if (g.remoteWidth == 0) return {0, 0};
        return {fitToDevice(px - g.viewX, g.remoteWidth, g.deviceWidth),
                fitToDevice(py - g.viewY, g.remoteHeight, g.deviceHeight)};
    }
    return {remoteToView(s, px) - g.viewX, remoteToView(s, py) - g.viewY};
}

PixelPoint pannableExtent(const ZoomGeometry& g) {
    const ViewScale s = viewScale(g);
    if (s == ViewScale::fitted) {
        // Only the keyboard panel lets the fitted view move: down by the rows
        // it covers, counted in remote rows.
        const bool pans = g.keyboardShown && g.deviceHeight != 0;
        return {0, pans ? g.remoteHeight * g.panelHeight / g.deviceHeight : 0};
    }
    return {remoteToView(s, g.remoteWidth) - g.deviceWidth,
            remoteToView(s, g.remoteHeight) - visibleHeight(g)};
}

PixelPoint centredView(const ZoomGeometry& g, int px, int py) {
    const int dh = g.deviceHeight, rh = g.remoteHeight, p = g.panelHeight;
    const ViewScale s = viewScale(g);
    if (s == ViewScale::fitted) {
        if (!g.keyboardShown || rh <= 0) return {0, 0};
        // The pointer's device row to the middle of the rows above the panel,
        // never by more than the panel's height, then in remote rows.
        const int wanted = std::max(0, py * dh / rh - ((dh - p) >> 1));
        return {0, rh * std::min(p, wanted) / dh};
    }
    const PixelPoint most = pannableExtent(g);
    return {clampView(remoteToView(s, px) - (g.deviceWidth >> 1), most.x),
            clampView(remoteToView(s, py) - (visibleHeight(g) >> 1), most.y)};
}

RemoteArea visibleRemoteArea(const ZoomGeometry& g) {
    const ViewScale s = viewScale(g);
    const int rows = visibleHeight(g);
    switch (s) {
    case ViewScale::fitted: // every column; the rows from the panel's offset down
        return {0, g.viewY, g.remoteWidth, g.remoteHeight - g.viewY};
    case ViewScale::doubled:
        return {viewToRemote(s, g.viewX), viewToRemote(s, g.viewY),
                doubledSpan(g.viewX, g.deviceWidth), doubledSpan(g.viewY, rows)};
    default:
        return {viewToRemote(s, g.viewX), viewToRemote(s, g.viewY), viewToRemote(s, g.deviceWidth),
                viewToRemote(s, rows)};
    }
}
