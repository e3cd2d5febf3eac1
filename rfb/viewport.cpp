#include "rfb/viewport.h"

#include "shell/session_state.h"

#include <algorithm>

namespace {
int clampView(int v, int hi) {
    return v < 0 ? 0 : (v > hi ? hi : v);
}
} // namespace

void recentreViewport() {
    int px = session.pointerX(), py = session.pointerY();
    int rw = session.remoteWidth(), rh = session.remoteHeight();
    int dw = session.deviceWidth(), dh = session.deviceHeight();
    int p = session.panelHeight();
    bool panel = session.settings.keyboardShown() != 0;
    int x = 0, y = 0;
    switch (session.settings.zoomMode()) {
    case 0:
        if (panel && rh > 0) {
            int wanted = std::max(0, py * dh / rh - ((dh - p) >> 1));
            y = rh * std::min(p, wanted) / dh;
        }
        break;
    case 1:
        x = clampView(px - (dw >> 1), rw - dw);
        y = panel ? clampView(py - ((dh - p) >> 1), p + rh - dh)
                  : clampView(py - (dh >> 1), rh - dh);
        break;
    default:
        if (2 * dw < rw && 2 * dh < rh) { // shown at half size
            x = clampView((px >> 1) - (dw >> 1), (rw >> 1) - dw);
            y = panel ? clampView((py >> 1) - ((dh - p) >> 1), p + (rh >> 1) - dh)
                      : clampView((py >> 1) - (dh >> 1), (rh >> 1) - dh);
        } else { // shown at double size
            x = clampView(2 * px - (dw >> 1), 2 * rw - dw);
            y = panel ? clampView(2 * py - ((dh - p) >> 1), p + 2 * rh - dh)
                      : clampView(2 * py - (dh >> 1), 2 * rh - dh);
        }
        break;
    }
    session.viewX = x;
    session.viewY = y;
    session.requestDue = 1;
    session.viewportMoved = 1;
    session.settingsSaved = 0;
}
