#include "shell/window_procedure.h"

#include "display/screen_surface.h"
#include "display/view.h"
#include "input/input_state.h"
#include "input/taps.h"
#include "platform/platform.h"
#include "shell/buttons.h"
#include "shell/page_taps.h"
#include "shell/pass_plan.h"
#include "state/session_state.h"
#include "ui/connecting_page.h"
#include "ui/pages.h"
#include "viewport/zoom_geometry.h"

#include <algorithm>

namespace {
constexpr uint32_t kDragAfterMs = 500; // a press on the map held longer drags it

// Step 1 of every stylus message: raw window position to page and device.
void stylusPosition(int rawX, int rawY) {
    const bool upright = ((display.displayFlags & kDisplayLandscape) != 0) ==
                         ((display.displayFlags & kDisplayTurned) != 0);
    int x = upright ? 319 - rawY : rawX, y = upright ? rawX : rawY;
    if (session.settings.invertScreen()) {
        x = 319 - x;
        y = 239 - y;
    }
    input.pageX = x;
    input.pageY = y;
    const int scale = session.hiRes() ? 2 : 1;
    input.tapX = x * scale;
    input.tapY = y * scale;
}

bool overKeyboardPanel() {
    return session.settings.keyboardShown() &&
           input.tapY >= session.deviceHeight() - session.panelHeight();
}

void mapPointer() {
    const PixelPoint p = remoteFromDevice(sessionZoomGeometry(), input.tapX, input.tapY);
    session.pointerX = static_cast<int16_t>(p.x);
    session.pointerY = static_cast<int16_t>(p.y);
}

void dragMiniMap() {
    input.miniMapInsetX += input.miniMapAnchorX - input.tapX;
    input.miniMapInsetY += input.miniMapAnchorY - input.tapY;
    input.miniMapAnchorX = input.tapX;
    input.miniMapAnchorY = input.tapY;
}

void stylusMove() {
    if (session.screenState() == ScreenState::viewer && !overKeyboardPanel()) {
        mapPointer();
        if (input.miniMapPress && platTicks() - input.miniMapPressTick > kDragAfterMs)
            dragMiniMap();
        if (!session.settings.keyboardShown() && session.settings.keypadShown() &&
            input.keypadDragging) {
            input.keypadX = std::clamp(input.keypadX + input.pageX - input.dragAnchorX, -178,
                                       session.deviceWidth() - 8);
            input.keypadY = std::clamp(input.keypadY + input.pageY - input.dragAnchorY, 0,
                                       session.deviceHeight() - 12);
            input.dragAnchorX = input.pageX;
            input.dragAnchorY = input.pageY;
        }
    }
    input.lastInputTick = platTicks();
}

bool insideMiniMap(int rx, int ry) {
    return rx > 0 && ry > 0 && rx + 1 < miniMap.miniMapWidth && ry + 1 < miniMap.miniMapHeight;
}

void miniMapPressTest() {
    if (!miniMap.miniMapVisible) {
        input.miniMapPress = 0;
        return;
    }
    const int rx = input.tapX - miniMap.miniMapLeft, ry = input.tapY - miniMap.miniMapTop;
    if (insideMiniMap(rx, ry) && !input.miniMapPress) {
        input.miniMapPressTick = platTicks();
        input.miniMapAnchorX = input.tapX;
        input.miniMapAnchorY = input.tapY;
        input.miniMapPress = 1;
    }
}

void leaveForPage() {
    input.miniMapPress = 0;
    session.buttonMask = 0; // a button held while leaving the viewer is not left pressed
    pageTap();
}

// Which page the press is for: the viewer family's own pages by ViewerPage,
// then a page up over them, then the remote screen itself.
void stylusPress() {
    input.stylusDown = 1;
    const ViewerPage page = session.viewerPage();
    const ScreenState screen = session.screenState();
    if (page == ViewerPage::connecting && screen == ScreenState::viewer) {
        connectingPageTap();
    } else if (page == ViewerPage::savedList) {
        connectionListTap(input.pageY);
    } else if (page == ViewerPage::chooser && settingsOverlay) {
        overlayTap();
    } else if (page == ViewerPage::chooser) {
        chooserTap();
    } else if (page == ViewerPage::password) {
        passwordTap();
    } else if (screen != ScreenState::viewer) { // also the connecting page, with a page up over it
        leaveForPage();
    } else if (session.settings.keyboardShown()) {
        input.miniMapPress = 0;
        keyboardTap();
    } else {
        miniMapPressTest();
        if (session.settings.keypadShown()) keypadTap();
    }
}

// A tap on the miniature map centres the view on the point tapped.
void centreOnMiniMap() {
    const int rx = input.tapX - miniMap.miniMapLeft, ry = input.tapY - miniMap.miniMapTop;
    if (!insideMiniMap(rx, ry)) return;
    ZoomGeometry g = sessionZoomGeometry();
    const ViewScale s = viewScale(g);
    if (s == ViewScale::fitted) return;
    g.keyboardShown = false; // the map is shown only without the panel
    const PixelPoint most = pannableExtent(g);
    // The tapped point in view coordinates: scaled to the view before it is
    // divided by the map's size. Clamped at 0 first and at the extent last.
    const int tappedX = remoteToView(s, rx * g.remoteWidth) / miniMap.miniMapWidth;
    const int tappedY = remoteToView(s, ry * g.remoteHeight) / miniMap.miniMapHeight;
    auto place = [](int v, int hi) { return std::min(std::max(v, 0), hi); };
    const int vx = place(tappedX - g.deviceWidth / 2, most.x);
    const int vy = place(tappedY - g.deviceHeight / 2, most.y);
    if (vx != g.viewX || vy != g.viewY) {
        session.viewX = vx;
        session.viewY = vy;
        session.viewportMoved = 1;
        session.requestDue = 1;
    }
}

void stylusRelease() {
    if (input.miniMapPress) {
        if (platTicks() - input.miniMapPressTick > kDragAfterMs) {
            dragMiniMap();
        } else {
            centreOnMiniMap();
        }
    }
    input.miniMapPress = 0;
    input.keypadDragging = 0;
    input.stylusDown = 0;
}

} // namespace

void windowProcedure(const PlatEvent& event) {
    notePassInput(); // whatever it changes shows on the next pass
    switch (event.type) {
    case kEventStylusMove:
        stylusPosition(event.x, event.y);
        stylusMove();
        break;
    case kEventStylusDown:
        stylusPosition(event.x, event.y);
        stylusPress();
        break;
    case kEventStylusUp:
        stylusPosition(event.x, event.y);
        stylusRelease();
        break;
    case kEventKeyDown:
    case kEventKeyUp: {
        const int16_t code = turnedButton(event.virtualKey);
        input.lastInputTick = platTicks();
        if (event.type == kEventKeyDown) {
            buttonPress(code);
        } else {
            buttonRelease(code);
        }
        break;
    }
    case kEventTypedKey:
        input.lastInputTick = platTicks();
        typedKey(event.keysym, event.down);
        break;
    case kEventFocusLost:
        if (display.displayOpened && !session.suspended()) {
            platSuspendDisplay();
            session.suspended = 1;
        }
        break;
    case kEventFocusGained:
        if (display.displayOpened && session.suspended()) {
            platResumeDisplay();
            session.suspended = 0;
        }
        break;
    case kEventClose:
        platDestroyWindow(0);
        break;
    default:
        break;
    }
}
