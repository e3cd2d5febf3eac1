// The options menu: twelve rows over the remote screen; the first tap on a
// row marks it red, a second tap on the marked row performs it.
#include "display/display_layout.h"
#include "display/screen_surface.h"
#include "input/button_map.h"
#include "input/input_state.h"
#include "input/keys.h"
#include "state/session_state.h"
#include "ui/menu_rows.h"
#include "ui/pages.h"
#include "ui/paragraph.h"
#include "viewport/viewport.h"

#include <algorithm>

namespace {
constexpr int kTapLeft = 83, kTapRight = 237; // both inclusive

constexpr uint16_t kUnknownPixel = 0x8000; // as start-up leaves the shadow

constexpr const char* kZoomLabels[] = {"FULL SCREEN", "NO ZOOM", "ZOOM"};

const char* optionsLabel(int row) {
    switch (row) {
    case kRedefineButtonsRow:
        return "REDEFINE BUTTONS";
    case kInvertScreenRow:
        return "INVERT SCREEN";
    case kToggleMagnifyRow:
        return "TOGGLE MAGNIFY";
    case kToggleKeyboardRow:
        return "TOGGLE KEYBOARD";
    case kToggleKeypadRow:
        return "TOGGLE KEYPAD";
    case kZoomRow: {
        const auto mode = static_cast<uint32_t>(session.settings.zoomMode());
        return kZoomLabels[mode < 3 ? mode : 0];
    }
    case kUpdatingRow:
        return session.settings.updateVisibleOnly() ? "UPDATING VISIBLE" : "UPDATING ALL";
    case kConnectionRow:
        return "CONNECTION";
    case kNetstatsRow:
        return "NETSTATS";
    case kSaveConnectionRow:
        return "SAVE CONNECTION";
    case kExitProgramRow:
        return "EXIT PROGRAM";
    default:
        return "EXIT OPTIONS";
    }
}

// The rows that work on the remote screen act only while connected.
bool optionsRowAvailable(int row) {
    if (row == kToggleKeyboardRow || row == kToggleKeypadRow || row == kZoomRow ||
        row == kConnectionRow)
        return isConnected(session.connectionState());
    return row >= 1 && row <= kOptionsRows;
}

struct RemoteSize {
    bool large;        // more than twice the device both ways: ZOOM halves it
    bool vgaOrSmaller; // NO ZOOM would show no more than ZOOM or FULL SCREEN
    bool deviceSized;  // no bigger than the device: only FULL SCREEN makes sense
};

RemoteSize remoteSize() {
    const int w = session.remoteWidth(), h = session.remoteHeight();
    return {w > 2 * session.deviceWidth() && h > 2 * session.deviceHeight(),
            w < 640 || h < 480 || (w == 640 && h == 480),
            w < 320 || h < 240 || (w == 320 && h == 240)};
}

void setZoom(ZoomMode mode) {
    session.settings.zoomMode = mode;
    recentreViewport();
}

void toggleMagnify() {
    Settings& s = session.settings;
    const RemoteSize size = remoteSize();
    const ZoomMode zoom = s.zoomMode();
    const ZoomMode panned = size.vgaOrSmaller ? ZoomMode::fullScreen : ZoomMode::noZoom;
    if (!s.magnify()) {
        s.magnify = 1;
        if (!size.large && zoom == ZoomMode::noZoom) {
            setZoom(ZoomMode::zoom);
        } else if (!size.large && zoom == ZoomMode::zoom) {
            setZoom(panned);
        }
    } else if (zoom == ZoomMode::zoom && !size.large) {
        setZoom(panned); // the lens stays on
    } else if (zoom != ZoomMode::noZoom || !size.large) {
        s.magnify = 0; // NO ZOOM on a large screen keeps it
    }
    session.settingsSaved = 0;
}

void nextZoomMode() {
    const RemoteSize size = remoteSize();
    uint32_t mode = (static_cast<uint32_t>(session.settings.zoomMode()) + 1) % 3;
    if (size.deviceSized) {
        mode = static_cast<uint32_t>(ZoomMode::fullScreen);
    } else if (mode == static_cast<uint32_t>(ZoomMode::noZoom) && size.vgaOrSmaller) {
        mode = static_cast<uint32_t>(ZoomMode::zoom);
    }
    session.settings.zoomMode = static_cast<ZoomMode>(mode);
}

void invertScreen() {
    session.settings.invertScreen = session.settings.invertScreen() ? 0 : 1;
    turnDisplayLayout(session.deviceWidth(), session.deviceHeight());
    // Display memory still holds the picture the old way round: the shadow of
    // it no longer says what is where, so every pixel is written again.
    std::fill_n(display.shadowPicture, kSurfacePixels, kUnknownPixel);
    session.settingsSaved = 0;
}

void toggleKeyboard() {
    Settings& s = session.settings;
    releaseModifiers();
    if (s.keyboardShown() && !s.keypadShown()) {
        s.keyboardShown = 0;
    } else {
        s.keypadShown = 0;
        s.keyboardShown = 1;
    }
    recentreViewport();
}

void toggleKeypad() {
    Settings& s = session.settings;
    releaseModifiers();
    if (s.keypadShown() && !s.keyboardShown()) {
        s.keypadShown = 0;
        return;
    }
    s.keypadShown = 1;
    if (s.keyboardShown()) {
        s.keyboardShown = 0;
        recentreViewport();
    }
}

void toggleUpdating() {
    if (!session.settings.updateVisibleOnly()) {
        session.settings.updateVisibleOnly = 1;
    } else {
        session.settings.updateVisibleOnly = 0;
        session.requestDue = 1; // the rest of the screen is asked for at once
    }
    session.settingsSaved = 0;
}

// The second tap on an available row.
void optionsAction(int row) {
    ScreenState next = ScreenState::viewer;
    switch (row) {
    case kRedefineButtonsRow:
        session.viewerPage = ViewerPage::startConnecting;
        wizard.wizardStep = kWizardDue;
        break;
    case kInvertScreenRow:
        invertScreen();
        break;
    case kToggleMagnifyRow:
        toggleMagnify();
        break;
    case kToggleKeyboardRow:
        toggleKeyboard();
        break;
    case kToggleKeypadRow:
        toggleKeypad();
        break;
    case kZoomRow:
        nextZoomMode();
        recentreViewport();
        next = ScreenState::optionsMenu; // drawn again with the new label, still marked
        break;
    case kUpdatingRow:
        toggleUpdating();
        next = ScreenState::optionsMenu;
        break;
    case kConnectionRow:
        selectedRow = 0;
        loadPendingSettings();
        next = ScreenState::settingsMenu;
        break;
    case kNetstatsRow:
        selectedRow = 0;
        next = ScreenState::netstats;
        break;
    case kSaveConnectionRow:
        releaseModifiers();
        selectedRow = 0;
        next = ScreenState::saveConnection;
        break;
    case kExitProgramRow:
        session.exitRequested = 1;
        return; // the menu stays up until the program ends
    default:    // kExitOptionsRow
        break;
    }
    session.screenState = next;
}
} // namespace

void drawOptionsMenu() {
    const char* labels[kOptionsRows];
    for (int row = 1; row <= kOptionsRows; ++row)
        labels[row - 1] = optionsLabel(row);
    drawMenuPanel(labels, kOptionsRows, kOptionsPanel);
    // Only these two rows draw the menu again when tapped, and stay marked.
    if (selectedRow == kZoomRow || selectedRow == kUpdatingRow) highlightSelectedRow(optionsRows);
}

void optionsTap() {
    if (input.pageX < kTapLeft || input.pageX > kTapRight) return;
    const int row = menuRowAt(optionsRows, kOptionsRows, input.pageY - menuTop);
    if (row == 0 || !optionsRowAvailable(row)) return;
    if (row != selectedRow) {
        selectMenuRow(row, optionsRows);
        return;
    }
    optionsAction(row);
}

bool optionsMenuKey(uint32_t keysym) {
    switch (keysym) {
    case kKeyUp:
    case kKeyDown:
        if (const int row = nextMenuRow(selectedRow, keysym == kKeyDown ? 1 : -1, kOptionsRows,
                                        optionsRowAvailable))
            selectMenuRow(row, optionsRows);
        break;
    case kKeyReturn:
        if (selectedRow >= 1 && optionsRowAvailable(selectedRow)) optionsAction(selectedRow);
        break;
    case kKeyEscape:
        optionsAction(kExitOptionsRow);
        break;
    default:
        break;
    }
    return true;
}
