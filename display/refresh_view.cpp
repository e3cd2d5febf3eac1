// One finished picture of the remote screen: the view, then the overlays.
#include "display/overlays.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "shell/session_state.h"
#include "ui/keyboard_drawing.h"

#include <algorithm>

namespace {
constexpr int kKeyboardX = 22, kKeyboardY = 144; // page position of the keyboard's origin
}

void fillKeyboardPanel() {
    const int dw = session.deviceWidth(), dh = session.deviceHeight();
    const int top = std::clamp<int>(dh - session.panelHeight(), 0, dh);
    std::fill(&ScreenSurface[top * dw], &ScreenSurface[dh * dw], display565() ? 0xE71C : 0x739C);
}

void RefreshView() {
    if (session.viewerPage() != 2) return;
    ComposeView();
    miniMap.miniMapVisible = 0;
    if (session.settings.keyboardShown()) {
        // Neither the map nor the keypad strip shows over the keyboard panel.
        fillKeyboardPanel();
        drawKeyboard(kKeyboardX, kKeyboardY);
    } else {
        drawMiniMap(session.settings.zoomMode());
        if (session.settings.keypadShown()) drawKeypadStrip();
    }
    drawStatusIcons();
}
