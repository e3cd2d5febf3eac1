// Which surface pixels a change of remote pixels reaches, mode by mode. The
// margins cover what each filter reads around a pixel, so that composing
// only the area gives the pixels a whole pass would.
#include "display/fit_filters.h"
#include "display/view.h"
#include "display/view_frame.h"
#include "state/session_state.h"

namespace {
int floorDiv(int64_t n, int64_t d) {
    return static_cast<int>(n >= 0 ? n / d : -((-n + d - 1) / d));
}

// The fitted filter's screen positions p (origin + p * step, 16.16) that read
// source positions first .. last - 1, or their right or lower neighbour.
void fittedSpan(int first, int last, int64_t origin, int64_t step, int* from, int* to) {
    *from = floorDiv((int64_t{first - 1} << 16) - origin, step) - 1;
    *to = floorDiv((int64_t{last} << 16) - origin, step) + 2;
}

// The area average's screen positions p whose box [edge + p * step, + step)
// meets source positions first .. last - 1 of a side of `side`, with a
// margin of one. Boxes past an end of the side read its edge pixel, so a
// change there reaches every one of them.
void boxSpan(int first, int last, int side, int64_t edge, int64_t step, int* from, int* to) {
    *from = first <= 0 ? kWholeSurface.left : floorDiv((int64_t{first} << 16) - edge, step) - 1;
    *to = last >= side ? kWholeSurface.right : floorDiv((int64_t{last} << 16) - edge, step) + 2;
}

SurfaceArea shifted(const FrameArea& r, int dx, int dy) {
    return {r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

// Each remote pixel is two by two screen pixels, sharpened against its neighbours.
SurfaceArea doubled(const FrameArea& r, int viewX, int viewY) {
    const int firstColumn = viewX >> 1, firstRow = viewY >> 1;
    return growArea({2 * (r.left - firstColumn), 2 * (r.top - firstRow),
                     2 * (r.right - firstColumn), 2 * (r.bottom - firstRow)},
                    2);
}

SurfaceArea fitted(const ViewFrame& v, const FrameArea& r) {
    if (v.remoteWidth * 2 == v.deviceWidth && v.remoteHeight * 2 == v.deviceHeight)
        return doubled(r, 0, 2 * v.viewY);
    if (v.remoteWidth == v.deviceWidth && v.remoteHeight == v.deviceHeight)
        return shifted(r, 0, v.keyboardShown ? v.viewY : 0);
    if (v.fitStepX <= 0 || v.fitStepY <= 0) return kWholeSurface;
    SurfaceArea a;
    if (fitAveragesAreas(v)) {
        boxSpan(r.left, r.right, v.remoteWidth, fitBoxEdge(v.fitOffsetX, v.fitStepX), v.fitStepX,
                &a.left, &a.right);
        boxSpan(r.top, r.bottom, v.remoteHeight, fitBoxEdge(fitOriginY(v), v.fitStepY), v.fitStepY,
                &a.top, &a.bottom);
        return a;
    }
    fittedSpan(r.left, r.right, v.fitOffsetX, v.fitStepX, &a.left, &a.right);
    fittedSpan(r.top, r.bottom, fitOriginY(v), v.fitStepY, &a.top, &a.bottom);
    return a;
}
} // namespace

SurfaceArea viewAreaOfRemote(const FrameArea& remote) {
    if (remote.empty()) return {};
    const ViewFrame v = readViewFrame();
    if (v.remoteWidth == 0) return {};
    SurfaceArea a;
    switch (viewScale(zoomGeometry(v, session.settings.zoomMode()))) {
    case ViewScale::half: {
        const PixelPoint o = halfViewOrigin(v);
        a = growArea({floorDiv(remote.left - 2 * o.x, 2), floorDiv(remote.top - 2 * o.y, 2),
                      floorDiv(remote.right - 2 * o.x + 1, 2),
                      floorDiv(remote.bottom - 2 * o.y + 1, 2)},
                     1);
        break;
    }
    case ViewScale::doubled:
        a = doubled(remote, v.viewX, v.viewY);
        break;
    case ViewScale::oneToOne: {
        const PixelPoint o = noZoomOrigin(v);
        a = shifted(remote, o.x, o.y);
        break;
    }
    case ViewScale::fitted:
        a = fitted(v, remote);
        break;
    }
    return viewArea(v, a);
}
