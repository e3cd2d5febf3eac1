/*
 * Turns each platform event into changes of the shared `input`, `session` and `wizard` state. A
 * stylus event is first converted to page and device coordinates, which the later handlers read
 * from `input`; a button event first has its joypad code turned. Viewer page, screen state,
 * transfer state and wizard step then decide which page routine, map, keypad or button job takes
 * the event. Pointer position and button mask are only left in `session` here, while keys leave at
 * once through sendKeySym.
 */
#include "input/window_procedure.h"

#include "display/screen_surface.h"
#include "display/view.h"
#include "input/button_map.h"
#include "input/input_state.h"
#include "input/keys.h"
#include "input/taps.h"
#include "platform/platform.h"
#include "rfb/transport.h"
#include "shell/session_state.h"
#include "shell/transfer_files.h"
#include "ui/pages.h"
#include "ui/row_highlight.h"
#include "ui/text_entry.h"

#include <algorithm>

namespace {
constexpr uint32_t kDragAfterMs = 500; // a press on the map held longer drags it
constexpr uint32_t kLeft = 0xFF51, kUp = 0xFF52, kRight = 0xFF53, kDown = 0xFF54;
constexpr uint32_t kReturn = 0xFF0D;
constexpr int16_t kWindowsKey = 0x5B; // never captured by the wizard

// Step 1 of every stylus message: raw window position to page and device.
void stylusPosition(int rawX, int rawY) {
    // Bits 1 and 2 of displayFlags being equal, both set or both clear, means the raw axes are
    // swapped: raw (10, 20) becomes page (299, 10). An inverted screen then mirrors both axes,
    // giving (20, 229).
    const bool upright = ((display.displayFlags >> 1) & 1) == ((display.displayFlags >> 2) & 1);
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

// Converts the device pixel under the stylus to a remote pixel. Its scale must stay the inverse of
// the one centreOnMiniMap uses for viewX and viewY, or the pointer lands away from the stylus.
void mapPointer() {
    const int tx = input.tapX, ty = input.tapY;
    const int vx = session.viewX(), vy = session.viewY();
    const int rw = session.remoteWidth(), rh = session.remoteHeight();
    const int dw = session.deviceWidth(), dh = session.deviceHeight();
    int px, py;
    switch (session.settings.zoomMode()) {
    case 1:
        px = vx + tx, py = vy + ty;
        break;
    case 2:
        // The view offset is in zoomed pixels, so it is scaled together with the tap. With vx 80
        // and tx 20, a remote screen over twice the device size both ways is shown halved and
        // gives 200; otherwise it is doubled and gives 50.
        if (rw > 2 * dw && rh > 2 * dh) {
            px = 2 * (vx + tx), py = 2 * (vy + ty);
        } else {
            px = (vx + tx) >> 1, py = (vy + ty) >> 1;
        }
        break;
    default:
        // Multiplying first keeps the fraction the integer division would drop: tx 100, rw 640, dw
        // 320 gives 64000 / 319 = 200.
        px = tx * rw / (dw - 1) + vx, py = ty * rh / (dh - 1) + vy;
        break;
    }
    session.pointerX = static_cast<int16_t>(px);
    session.pointerY = static_cast<int16_t>(py);
}

void dragMiniMap() {
    // Insets count from the right and bottom edges, so they grow as the stylus goes left or up:
    // anchor 200 and tap 190 add 10. The anchor then follows the tap, so the next call adds only
    // the new movement.
    input.miniMapInsetX += input.miniMapAnchorX - input.tapX;
    input.miniMapInsetY += input.miniMapAnchorY - input.tapY;
    input.miniMapAnchorX = input.tapX;
    input.miniMapAnchorY = input.tapY;
}

void stylusMove() {
    if (session.screenState() == 0 && !overKeyboardPanel()) {
        mapPointer();
        // Until the delay is over the anchor stays where the press began, so the first drag step
        // also takes in whatever the stylus moved while waiting.
        if (input.miniMapPress && platTicks() - input.miniMapPressTick > kDragAfterMs)
            dragMiniMap();
        if (!session.settings.keyboardShown() && session.settings.keypadShown() &&
            input.keypadDragging) {
            // The strip is 186 wide with 8-pixel handles. At -178 its right handle lies at page x
            // 0 to 8, so it can still be caught and pulled back.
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
    // The border pixels do not count: a map 80 wide accepts rx 1 to 78. A hit therefore implies a
    // width and height of at least 3, which centreOnMiniMap relies on when it divides by them.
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

void errorPageTap() {
    if (input.pageY <= menuTop || input.pageY >= menuTop + 15) return;
    if (input.pageX > 96 && input.pageX < 136) { // RETRY
        if (session.transferState() != 0) {
            transferFiles.copyFromServer = 0;
            transferFiles.copyToServer = 0;
            session.screenState = 2;
            session.transferState = 0;
        } else {
            // The page changes before releaseModifiers runs, so the viewer is inactive and the
            // flags are cleared without KeyEvents going out.
            session.viewerPage = -2;
            releaseModifiers();
            session.screenState = 0;
        }
    } else if (input.pageX > 200 && input.pageX < 224) { // EXIT
        session.exitRequested = 1;
    }
}

// The page up, by ScreenState.
void pageTap() {
    switch (session.screenState()) {
    case -1:
        errorPageTap();
        break;
    case -2:
        optionsTap();
        break;
    case -3:
        settingsTap();
        break;
    case -4:
        netstatsTap();
        break;
    // keyboardTap must come first: it leaves the tapped key in pendingTextKey, where the page's
    // own routine picks it up in the same press.
    case -5:
        keyboardTap();
        saveConnectionTap();
        break;
    case -6:
    case -7:
        browserTap();
        break;
    case -8:
        keyboardTap();
        confirmPageKeys();
        break;
    case 10:
    case 14:
    case -11:
    case -12:
    case -15:
    case -16:
        transferPageTap();
        break;
    default:
        break;
    }
}

void leaveForPage() {
    input.miniMapPress = 0;
    session.buttonMask = 0; // a button held while leaving the viewer is not left pressed
    pageTap();
}

void stylusPress() {
    // Set before the dispatch because keypadTap clears it again for a press on the strip.
    input.stylusDown = 1;
    const int32_t page = session.viewerPage(), screen = session.screenState();
    if (page == 1 && screen == 0) {
        if (input.pageY > 220 && input.pageX > 210) { // cancel, in the bottom-right corner
            session.viewerPage = -2;
            releaseModifiers();
            abortConnectionUi();
        }
    } else if (page == -3) {
        connectionListTap(input.pageY);
    } else if (page == -2 && settingsOverlay) {
        // The overlay covers the chooser, so it is tested before the exit row and the keyboard and
        // takes the whole press.
        overlayTap();
    } else if ((page == -2 || page == -1) && input.pageY > 125 && input.pageY < 135) {
        if (input.pageX > 236) session.exitRequested = 1;
    } else if (page == -2 || page == -1) {
        keyboardTap();
        if (page == -2) {
            chooserKeys();
        } else {
            passwordKeys();
        }
    } else if (screen != 0) { // also the connecting page, with a page up over it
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
    const int rw = session.remoteWidth(), rh = session.remoteHeight();
    const int dw = session.deviceWidth(), dh = session.deviceHeight();
    const int mw = miniMap.miniMapWidth, mh = miniMap.miniMapHeight;
    int vx = session.viewX(), vy = session.viewY();
    // Unlike std::clamp, this allows a negative upper limit: when the remote screen is smaller
    // than the view, the result is `most` itself.
    auto place = [](int v, int most) { return std::min(std::max(v, 0), most); };
    switch (session.settings.zoomMode()) {
    case 1:
        // With rw 800, mw 80 and dw 320, a tap at rx 50 means remote x 500, and half a view less
        // gives 340. A tap at rx 10 gives -60, held at 0.
        vx = place(rx * rw / mw - dw / 2, rw - dw);
        vy = place(ry * rh / mh - dh / 2, rh - dh);
        break;
    case 2:
        if (rw > 2 * dw && rh > 2 * dh) {
            // The view is counted in halved pixels here: the same tap gives 250 - 160 = 90, held
            // at the limit 400 - 320 = 80.
            vx = place((rx * rw / 2) / mw - dw / 2, rw / 2 - dw);
            vy = place((ry * rh / 2) / mh - dh / 2, rh / 2 - dh);
        } else {
            vx = place((rx * rw * 2) / mw - dw / 2, 2 * rw - dw);
            vy = place((ry * rh * 2) / mh - dh / 2, 2 * rh - dh);
        }
        break;
    default:
        return;
    }
    // A tap that leaves the view where it was raises neither flag, so it causes no redraw or
    // request from here.
    if (vx != session.viewX() || vy != session.viewY()) {
        session.viewX = vx;
        session.viewY = vy;
        session.viewportMoved = 1;
        session.requestDue = 1;
    }
}

void stylusRelease() {
    if (input.miniMapPress) {
        // Exactly 500 ms still counts as a tap. After a longer hold, the last drag step takes in
        // the movement up to the release position.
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

// Steps 1 and 2 of both button messages: the joypad turned with the memory.
int16_t turnedButton(int16_t code) {
    if (display.displayFlags & 2) {
        // Each test returns at once, so a code is turned one quarter only; codes other than the
        // four directions pass unchanged.
        if (code == keyList.vkUp) return keyList.vkLeft;
        if (code == keyList.vkDown) return keyList.vkRight;
        if (code == keyList.vkLeft) return keyList.vkDown;
        if (code == keyList.vkRight) return keyList.vkUp;
    }
    return code;
}

bool isJoypad(int16_t code) {
    return code == keyList.vkUp || code == keyList.vkDown || code == keyList.vkLeft ||
           code == keyList.vkRight;
}

void buttonPress(int16_t code) {
    const int32_t page = session.viewerPage();
    const uint32_t keysym = joypadKeysym(code);
    if (page == -2 || page == -1) {
        if (keysym == kLeft || keysym == kUp || keysym == kRight || keysym == kDown) {
            const int32_t right = keysym == kRight || keysym == kDown;
            chooseSide(page == -2 ? &session.settings.localLink : &session.settings.scalingOff,
                       right);
        }
        // While the wizard is due no button has the quick exit job yet, so Start is the way out.
        if (code == keyList.vkStart && wizard.wizardStep == 0) session.exitRequested = 1;
    }
    if (wizard.wizardStep != -1 || session.transferState() != 0) return;
    if (keysym != 0) {
        // Joypad and Start are tested before the assigned jobs, and of two jobs with one code the
        // earlier branch wins.
        sendKeySym(keysym, true);
    } else if (code == buttonMap.leftButtonKey) {
        // Bits of the RFB button mask: 1 is the left button and 4 the right, so both held make 5
        // and each release clears its own bit.
        session.buttonMask = static_cast<uint8_t>(session.buttonMask() | 1);
    } else if (code == buttonMap.rightButtonKey) {
        session.buttonMask = static_cast<uint8_t>(session.buttonMask() | 4);
    } else if (code == buttonMap.optionsKey) {
        // Works only on viewer page 2. The error and save pages keep the screen, settings and
        // statistics return to the viewer, and the states without a case, the viewer's 0 among
        // them, go to 2 with the first row selected.
        if (page != 2) return;
        switch (session.screenState()) {
        case 1:
        case -1:
        case 5:
        case -5:
            break;
        case -3:
        case -4:
            session.screenState = 0;
            break;
        case -2:
            session.screenState = 3;
            selectedRow = 0;
            break;
        default:
            session.screenState = 2;
            selectedRow = 0;
            break;
        }
    } else if (code == buttonMap.quickExitKey) {
        session.exitRequested = 1;
    }
}

// The key routine of the page shown, as after a tap on it.
void pageKeys() {
    // Matches the page choice of a stylus press but without keyboardTap, since typedKey has
    // already handed over the keysym.
    const int32_t page = session.viewerPage(), screen = session.screenState();
    if (page == -2 && !settingsOverlay) {
        chooserKeys();
    } else if (page == -1) {
        passwordKeys();
    } else if (screen == -5) {
        saveConnectionTap();
    } else if (screen == -8) {
        confirmPageKeys();
    }
}

// A key of a desktop keyboard beyond the handheld's buttons goes to the
// server as it is pressed and released; a page takes it as the on-screen
// keyboard's key, at once rather than at the next tap.
void typedKey(uint32_t keysym, bool down) {
    if (viewerActive()) {
        sendKeySym(keysym, down);
        return;
    }
    // A page takes a keysym once, so acting on the release too would enter each character twice.
    if (!down) return;
    typeKeySym(keysym);
    pageKeys();
}

void buttonRelease(int16_t code) {
    if (wizard.wizardStep != -1) {
        if (session.transferState() == 0 && !isJoypad(code) && code != kWindowsKey) {
            // Captured on release; buttonPress ignores assigned jobs while the wizard runs, so the
            // button being chosen does not also act.
            wizard.capturedKey = code;
            wizard.capturedKeyTick = platTicks();
        }
        return;
    }
    if (session.transferState() != 0) return;
    const uint32_t keysym = joypadKeysym(code);
    if (keysym != 0) {
        sendKeySym(keysym, false);
    } else if (code == buttonMap.leftButtonKey) {
        session.buttonMask = static_cast<uint8_t>(session.buttonMask() & ~1);
    } else if (code == buttonMap.rightButtonKey) {
        session.buttonMask = static_cast<uint8_t>(session.buttonMask() & ~4);
    }
}
} // namespace

// Expects a code already passed through turnedButton and makes the second quarter turn. With
// displayFlags 2 and no inversion, a physical Up becomes vkLeft there and kUp here, so the
// direction comes out unchanged. When bit 3 and the inversion setting disagree, each direction is
// reversed.
uint32_t joypadKeysym(int16_t code) {
    const bool nominal =
        ((display.displayFlags >> 3) & 1) == (session.settings.invertScreen() != 0);
    if (code == keyList.vkStart) return kReturn;
    if (code == keyList.vkUp) return nominal ? kRight : kLeft;
    if (code == keyList.vkDown) return nominal ? kLeft : kRight;
    if (code == keyList.vkLeft) return nominal ? kUp : kDown;
    if (code == keyList.vkRight) return nominal ? kDown : kUp;
    return 0;
}

void windowProcedure(const PlatEvent& event) {
    switch (event.type) {
    case kEventStylusMove:
        // The position is stored before each stylus handler, which takes no coordinates and would
        // otherwise act on the previous event's.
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
        // The suspended flag pairs the two calls: a repeated focus message, or one before the
        // display is opened, does nothing.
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
