#include "shell/buttons.h"

#include "display/screen_surface.h"
#include "input/button_map.h"
#include "input/keys.h"
#include "platform/platform.h"
#include "state/session_state.h"
#include "ui/menu_rows.h"
#include "ui/pages.h"
#include "ui/row_highlight.h"
#include "ui/text_entry.h"

namespace {
constexpr int16_t kWindowsKey = 0x5B;                // never captured by the wizard
constexpr uint8_t kLeftButton = 1, kRightButton = 4; // buttonMask bits
int16_t menuPressed = 0; // the button whose press a menu took: its release is the menu's too

bool isJoypad(int16_t code) {
    return code == keyList.vkUp || code == keyList.vkDown || code == keyList.vkLeft ||
           code == keyList.vkRight;
}

void pressMouseButton(uint8_t bit, bool down) {
    const uint8_t mask = session.buttonMask();
    session.buttonMask = static_cast<uint8_t>(down ? mask | bit : mask & ~bit);
}

// A joypad key or a mouse button, pressed or released; false for any other button.
bool keyOrMouseButton(int16_t code, bool down) {
    const uint32_t keysym = joypadKeysym(code);
    if (keysym != 0) {
        sendKeySym(keysym, down);
    } else if (code == buttonMap.leftButtonKey) {
        pressMouseButton(kLeftButton, down);
    } else if (code == buttonMap.rightButtonKey) {
        pressMouseButton(kRightButton, down);
    } else {
        return false;
    }
    return true;
}

// On the remote screen: into the menus, one menu deeper, and back out.
void optionsButton() {
    const ScreenState screen = session.screenState();
    if (isErrorPage(screen) || screen == ScreenState::saveConnection ||
        screen == shown(ScreenState::saveConnection))
        return;
    if (screen == shown(ScreenState::settingsMenu) || screen == shown(ScreenState::netstats)) {
        session.screenState = ScreenState::viewer;
        return;
    }
    if (screen == shown(ScreenState::optionsMenu)) {
        // As the CONNECTION row does: the menu edits copies of what is in use.
        loadPendingSettings();
        session.screenState = ScreenState::settingsMenu;
    } else {
        session.screenState = ScreenState::optionsMenu;
    }
    selectedRow = 0;
}

// The key routine of the page shown, as after a tap on it.
void pageKeys() {
    const ViewerPage page = session.viewerPage();
    const ScreenState screen = session.screenState();
    if (page == ViewerPage::chooser && !settingsOverlay) {
        chooserKeys();
    } else if (page == ViewerPage::password) {
        passwordKeys();
    } else if (screen == shown(ScreenState::saveConnection)) {
        saveKeys();
    } else if (screen == shown(ScreenState::netstats)) {
        netstatsKeys();
    } else if (screen == shown(ScreenState::transferConfirm)) {
        confirmPageKeys();
    }
}
} // namespace

int16_t turnedButton(int16_t code) {
    if (display.displayFlags & kDisplayLandscape) {
        if (code == keyList.vkUp) return keyList.vkLeft;
        if (code == keyList.vkDown) return keyList.vkRight;
        if (code == keyList.vkLeft) return keyList.vkDown;
        if (code == keyList.vkRight) return keyList.vkUp;
    }
    return code;
}

uint32_t joypadKeysym(int16_t code) {
    const bool nominal = ((display.displayFlags & kDisplayProbeMoved) != 0) ==
                         (session.settings.invertScreen() != 0);
    if (code == keyList.vkStart) return kKeyReturn;
    if (code == keyList.vkUp) return nominal ? kKeyRight : kKeyLeft;
    if (code == keyList.vkDown) return nominal ? kKeyLeft : kKeyRight;
    if (code == keyList.vkLeft) return nominal ? kKeyUp : kKeyDown;
    if (code == keyList.vkRight) return nominal ? kKeyDown : kKeyUp;
    return 0;
}

void buttonPress(int16_t code) {
    const ViewerPage page = session.viewerPage();
    const uint32_t keysym = joypadKeysym(code);
    if (keysym != 0 && menuKey(keysym)) { // a menu takes the joypad and the start button
        menuPressed = code;
        return;
    }
    if (isLogOnPage(page)) {
        // The joypad picks one of the two options the page shows side by side.
        const int side = sideForKeySym(keysym);
        if (side >= 0)
            chooseSide(page == ViewerPage::chooser ? &session.settings.localLink
                                                   : &session.settings.scalingOff,
                       side);
        if (code == keyList.vkStart && wizard.wizardStep == kWizardDue) session.exitRequested = 1;
    }
    if (wizard.wizardStep != kWizardOff || session.transferState() != TransferState::none) return;
    if (keyOrMouseButton(code, true)) return;
    if (code == buttonMap.optionsKey) {
        if (page == ViewerPage::remoteScreen) optionsButton();
    } else if (code == buttonMap.quickExitKey) {
        session.exitRequested = 1;
    }
}

void buttonRelease(int16_t code) {
    if (wizard.wizardStep != kWizardOff) {
        if (session.transferState() == TransferState::none && !isJoypad(code) &&
            code != kWindowsKey) {
            wizard.capturedKey = code;
            wizard.capturedKeyTick = platTicks();
        }
        return;
    }
    if (session.transferState() != TransferState::none) return;
    if (code == menuPressed) {
        menuPressed = 0;
        return;
    }
    keyOrMouseButton(code, false);
}

// A key of a desktop keyboard beyond the handheld's buttons goes to the
// server as it is pressed and released; a page takes it as the on-screen
// keyboard's key, at once rather than at the next tap.
void typedKey(uint32_t keysym, bool down) {
    if (viewerActive()) {
        sendKeySym(keysym, down);
        return;
    }
    if (!down || menuKey(keysym)) return;
    typeKeySym(keysym);
    pageKeys();
}
