// The settings menu: the pending connection settings, the commands that apply
// them, the file copies and the minimum refresh time with its spinner.
#include "input/input_state.h"
#include "input/keys.h"
#include "state/session_state.h"
#include "transfer/copy_start.h"
#include "ui/fills.h"
#include "ui/glyphs.h"
#include "ui/menu_rows.h"
#include "ui/pages.h"
#include "ui/panels.h"
#include "ui/ui_colours.h"

#include <cstdio>

namespace {
constexpr int kTapLeftOut = 82, kTapRightOut = 238; // both edges out
// The spinner, right of the panel on row 10's line.
constexpr int kSpinnerRow = 176, kSpinnerLeft = 239, kSpinnerRight = 299;
constexpr int kSpinnerHeight = 20, kSpinnerWidth = 61;
constexpr int kSpinnerTextX = 246, kSpinnerTextRow = 182, kSpinnerLevel = 200;
constexpr int kMinusUpTo = 253, kPlusFrom = 283; // pageX, inclusive
constexpr uint32_t kRefreshStep = 100, kRefreshMost = 9900;

constexpr const char* kCommandLabels[] = {
    "APPLY CHANGES",         "RECONNECT",           "NEW CONNECTION",
    "COPY FILE FROM SERVER", "COPY FILE TO SERVER", "SET MIN REFRESH TIME",
    "EXIT SETTINGS",
};

// The copies need a connection to ask the server.
bool settingsRowAvailable(int row) {
    if (row == kCopyFromServerRow || row == kCopyToServerRow)
        return isConnected(session.connectionState());
    return row >= 1 && row <= kSettingsMenuRows;
}

void drawSpinner(int top) {
    const int y = top + kSpinnerRow;
    fillRect(y, kSpinnerLeft, kSpinnerHeight, kSpinnerWidth, deviceColour(FaceGrey));
    hLine(y, kSpinnerLeft, kSpinnerWidth - 1, deviceColour(EdgeShadow));
    hLine(y + 1, kSpinnerLeft, kSpinnerWidth - 1, deviceColour(EdgeLight));
    vLine(y, kSpinnerLeft, kSpinnerHeight - 1, deviceColour(EdgeLight));
    vLine(y, kSpinnerRight, kSpinnerHeight, deviceColour(EdgeShadow));
    hLine(y + kSpinnerHeight - 1, kSpinnerLeft, kSpinnerWidth - 1, deviceColour(EdgeShadow));
    const uint32_t ms = session.settings.minRefreshMs();
    char text[16];
    snprintf(text, sizeof text, "-  %u.%u s  +", ms / 1000 % 10, ms / 100 % 10);
    drawTextTinted(kSpinnerTextX, top + kSpinnerTextRow, kInkBlack, kSpinnerLevel, text);
}

// The spinner's minus and plus ends; its middle does nothing.
void stepMinRefresh(int pageX) {
    const uint32_t ms = session.settings.minRefreshMs();
    uint32_t next = ms;
    if (pageX <= kMinusUpTo) {
        next = ms >= kRefreshStep ? ms - kRefreshStep : 0; // never round to the top
    } else if (pageX >= kPlusFrom) {
        next = ms + kRefreshStep <= kRefreshMost ? ms + kRefreshStep : kRefreshMost;
    }
    if (next == ms) return;
    session.settings.minRefreshMs = next;
    session.settingsSaved = 0;
    session.screenState = ScreenState::settingsMenu;
}

// The second tap on an available row, at pageX.
void settingsAction(int row, int pageX) {
    switch (row) {
    case kCopyRectRow:
    case kEncodingRow:
    case kColourDepthRow:
    case kOptimiseRow:
        stepPendingSetting(row);
        session.screenState = ScreenState::settingsMenu;
        break;
    case kApplyChangesRow:
        session.sessionCommand = SessionCommand::applyChanges;
        session.screenState = ScreenState::viewer;
        break;
    case kNewConnectionRow:
        session.newConnectionRequested = 1;
        [[fallthrough]];
    case kReconnectRow:
        session.sessionCommand = SessionCommand::reconnect;
        session.screenState = ScreenState::viewer;
        break;
    case kCopyFromServerRow:
    case kCopyToServerRow:
        // First back to the remote screen, so that a page the copy raises stays up.
        session.screenState = ScreenState::viewer;
        // The copy's error page goes back to the options menu, where this
        // row's number would be CONNECTION, already marked.
        selectedRow = 0;
        if (row == kCopyFromServerRow) {
            beginCopyFromServer();
        } else {
            beginCopyToServer();
        }
        break;
    case kMinRefreshRow:
        stepMinRefresh(pageX);
        break;
    default: // kExitSettingsRow: the pending copies stay pending
        session.screenState = ScreenState::viewer;
        break;
    }
}

// A first tap, or a key that moves the mark: the spinner comes and goes with
// row 10, which takes a redraw; other rows are marked in place.
void markSettingsRow(int row) {
    if (selectedRow == kMinRefreshRow || row == kMinRefreshRow) {
        selectedRow = row;
        session.screenState = ScreenState::settingsMenu;
    } else {
        selectMenuRow(row, settingsRows);
    }
}
} // namespace

void drawSettingsMenu() {
    PendingLabels pending;
    pendingSettingLabels(&pending);
    const char* labels[kSettingsMenuRows];
    for (int i = 0; i < kOverlayRows - 1; ++i)
        labels[i] = pending.text[i];
    for (int row = kApplyChangesRow; row <= kSettingsMenuRows; ++row)
        labels[row - 1] = kCommandLabels[row - kApplyChangesRow];
    drawMenuPanel(labels, kSettingsMenuRows, kSettingsPanel);
    highlightSelectedRow(settingsRows);
    if (selectedRow == kMinRefreshRow) drawSpinner(menuTop);
}

void settingsTap() {
    const int x = input.pageX;
    if (x <= kTapLeftOut || (x >= kTapRightOut && selectedRow != kMinRefreshRow)) return;
    const int row = menuRowAt(settingsRows, kSettingsMenuRows, input.pageY - menuTop);
    if (row == 0 || !settingsRowAvailable(row)) return;
    if (row != selectedRow) {
        markSettingsRow(row);
        return;
    }
    settingsAction(row, x);
}

bool settingsMenuKey(uint32_t keysym) {
    switch (keysym) {
    case kKeyUp:
    case kKeyDown:
        if (const int row = nextMenuRow(selectedRow, keysym == kKeyDown ? 1 : -1, kSettingsMenuRows,
                                        settingsRowAvailable))
            markSettingsRow(row);
        break;
    case kKeyLeft: // the spinner's two ends
    case kKeyRight:
        if (selectedRow == kMinRefreshRow)
            stepMinRefresh(keysym == kKeyLeft ? kMinusUpTo : kPlusFrom);
        break;
    case kKeyReturn:
        // The spinner changes only by its ends; Return would be a tap on its middle.
        if (selectedRow >= 1 && selectedRow != kMinRefreshRow && settingsRowAvailable(selectedRow))
            settingsAction(selectedRow, 0);
        break;
    case kKeyEscape:
        settingsAction(kExitSettingsRow, 0);
        break;
    default:
        break;
    }
    return true;
}
