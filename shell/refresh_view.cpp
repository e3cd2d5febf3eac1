#include "shell/refresh_view.h"

#include "display/overlays.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "input/keyboard_layout.h"
#include "state/session_state.h"
#include "ui/keyboard_drawing.h"

#include <algorithm>

namespace {
// The keyboard panel's light grey under the bottom panelHeight rows.
void fillKeyboardPanel() {
    const int dw = session.deviceWidth(), dh = session.deviceHeight();
    const int top = std::clamp<int>(dh - session.panelHeight(), 0, dh);
    std::fill(&ScreenSurface[top * dw], &ScreenSurface[dh * dw], display565() ? 0xE71C : 0x739C);
}

} // namespace

void RefreshView(const SurfaceArea& area, const FrameArea& changed) {
    if (session.viewerPage() != ViewerPage::remoteScreen) return;
    const bool whole = area == kWholeSurface;
    ComposeView(area);
    if (session.settings.keyboardShown()) {
        // Neither the map nor the keypad strip shows over the keyboard panel,
        // which only a whole pass draws: the view never reaches it.
        miniMap.miniMapVisible = 0;
        if (whole) {
            fillKeyboardPanel();
            drawKeyboard(kKeyboardOriginX, kKeyboardOriginY);
        }
    } else {
        if (whole) {
            miniMap.miniMapVisible = 0;
            drawMiniMap(session.settings.zoomMode());
        } else if (miniMap.miniMapVisible) {
            const MapRedraw part{area, changed};
            drawMiniMap(session.settings.zoomMode(), &part);
        }
        if (session.settings.keypadShown() && keypadStripArea().meets(area)) drawKeypadStrip();
    }
    if (statusIconsArea().meets(area)) drawStatusIcons();
}
