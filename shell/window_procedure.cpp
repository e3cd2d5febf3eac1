#include "shell/window_procedure.h"

#include "display/screen_surface.h"
#include "display/view.h"
#include "input/button_map.h"
#include "input/input_state.h"
#include "input/keys.h"
#include "input/pointer.h"
#include "input/taps.h"
#include "platform/platform.h"
#include "rfb/clipboard.h"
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
    // With both flags set or both clear the axes are turned a quarter: raw (0, 0) becomes page
    // (319, 0) and raw (239, 319) becomes (0, 239). With just one set, raw and page positions
    // agree.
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
    // The panel takes the bottom rows: on a device 240 high with a panel of 100, row 140 and
    // below.
    return session.settings.keyboardShown() &&
           input.tapY >= session.deviceHeight() - session.panelHeight();
}

void mapPointer() {
    const PixelPoint p = remoteFromDevice(sessionZoomGeometry(), input.tapX, input.tapY);
    session.pointerX = static_cast<int16_t>(p.x);
    session.pointerY = static_cast<int16_t>(p.y);
}

void dragMiniMap() {
    // The insets grow as the stylus goes left or up: from anchor 200 to 190 adds 10. The anchor
    // then follows, so the next call adds only new movement.
    input.miniMapInsetX += input.miniMapAnchorX - input.tapX;
    input.miniMapInsetY += input.miniMapAnchorY - input.tapY;
    input.miniMapAnchorX = input.tapX;
    input.miniMapAnchorY = input.tapY;
}

void stylusMove() {
    if (session.screenState() == ScreenState::viewer && !overKeyboardPanel()) {
        mapPointer();
        // Until the delay has passed the anchor stays at the press point, so the first drag step
        // makes up all the movement since then.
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
    // Leaves out a one-pixel border: a width of 80 accepts 1 to 78. A zero width or height accepts
    // nothing, which keeps centreOnMiniMap from dividing by zero.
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
    // Without this, the coming release would still drag the map or recentre the view.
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
    // The upper bound is applied last and wins even if it is below 0, a case std::clamp does not
    // allow. On a device 320 wide, a tap at 512 puts the left edge at 352, and one at 100 gives
    // -60, raised to 0.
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
        // A press of exactly 500 ms still counts as a tap. The position is already that of the
        // release, so a drag includes its last stretch, and a tap that slid off the map changes
        // nothing.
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

// The key pressed last, which is the one the desktop repeats while it is
// held, and whether its press went to the server or to a page.
struct HeldKey {
    bool toServer = false;
    uint32_t keysym = 0; // a typed key
    int16_t button = 0;  // or a button
};
HeldKey held;
// The joypad centre's press that a page took as Return: its release is the page's too.
bool centreTakenAsReturn = false;

// The centre is the desktop's keypad Enter. Over a page it is Return, at
// once, as the desktop's own Return; so it never ends the program on the
// connection pages (the handheld's way out before any button is defined),
// where a desktop user presses it to connect. The button wizard still takes
// it as a button.
bool centreAsReturn(int16_t code) {
    return code == keyList.vkStart && !viewerActive() &&
           (wizard.wizardStep == kWizardOff || wizard.wizardStep == kWizardDue);
}

void buttonEvent(const PlatEvent& event) {
    const int16_t code = turnedButton(event.virtualKey);
    input.lastInputTick = platTicks();
    if (event.type == kEventKeyDown) {
        held = {viewerActive(), 0, code};
        if (centreAsReturn(code)) {
            centreTakenAsReturn = true;
            typedKey(kKeyReturn, true);
        } else {
            buttonPress(code);
        }
    } else if (code == keyList.vkStart && centreTakenAsReturn) {
        centreTakenAsReturn = false;
    } else {
        buttonRelease(code);
    }
}

// A desktop key beyond the buttons: to the server as it is, to a page as the
// main keyboard's key.
void desktopKey(uint32_t keysym, bool down) {
    input.lastInputTick = platTicks();
    if (!viewerActive()) {
        if (down) held = {false, keysym, 0};
        typedKey(pageKeySym(keysym), down);
        return;
    }
    if (down) held = {true, keysym, 0};
    // The server's Caps Lock turns with the desktop's: the on-screen keyboard
    // keeps its copy of it, for the letters it types and shows.
    if (down && keysym == kKeyCapsLock && keysReachServer())
        keyState.capsLockOn = !keyState.capsLockOn;
    typedKey(keysym, down);
}

// A key held down on the desktop, again. To the server it goes as one more
// press, as desktop viewers send it: a joypad button as its cursor key, the
// other buttons never (a held options button opens its menu once). A page
// takes only repeats of the keys that edit text.
void keyRepeat(const PlatEvent& event) {
    input.lastInputTick = platTicks();
    if (event.virtualKey != 0) {
        const int16_t code = turnedButton(event.virtualKey);
        const uint32_t keysym = joypadKeysym(code);
        if (keysym && held.button == code && held.toServer && viewerActive() &&
            wizard.wizardStep == kWizardOff)
            sendKeySym(keysym, true);
        return;
    }
    if (held.keysym != event.keysym || held.toServer != viewerActive()) return;
    if (held.toServer) {
        sendKeySym(event.keysym, true);
        return;
    }
    const uint32_t keysym = pageKeySym(event.keysym);
    if (keysym == kKeyBackSpace || (keysym >= 0x20 && keysym <= 0xFF)) typedKey(keysym, true);
}

// The wheel scrolls the remote desktop under the pointer, and only there.
void wheelTurned(const PlatEvent& event) {
    input.lastInputTick = platTicks();
    if (session.viewerPage() == ViewerPage::remoteScreen && viewerActive() && !overKeyboardPanel())
        queueWheel(event.x, event.y);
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
    case kEventKeyUp:
        buttonEvent(event);
        break;
    case kEventTypedKey:
        desktopKey(event.keysym, event.down);
        break;
    case kEventKeyRepeat:
        keyRepeat(event);
        break;
    case kEventWheel:
        wheelTurned(event);
        break;
    case kEventFocusLost:
        // The keys and buttons held go up with the focus: their releases go
        // to another window now. A desktop window stays in sight, and drawn.
        session.buttonMask = 0;
        releaseModifiers();
        break;
    case kEventFocusGained:
        offerClipboardToServer();
        break;
    case kEventSendClipboard:
        sendClipboardToServer();
        break;
    case kEventHidden: // the handheld's suspension: nothing drawn, nothing sent
        if (display.displayOpened && !session.suspended()) {
            platSuspendDisplay();
            session.suspended = 1;
        }
        break;
    case kEventShown:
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
