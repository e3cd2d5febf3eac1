#include "viewport/viewport.h"

#include "state/session_state.h"
#include "viewport/zoom_geometry.h"

void recentreViewport() {
    const PixelPoint view =
        centredView(sessionZoomGeometry(), session.pointerX(), session.pointerY());
    session.viewX = view.x;
    session.viewY = view.y;
    session.requestDue = 1;
    session.viewportMoved = 1;
    session.settingsSaved = 0;
}
