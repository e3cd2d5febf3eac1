// The reduced settings menu over the connection chooser: the four pending
// settings and EXIT SETTINGS, which makes them current for the next
// connection. Drawn on every pass of the chooser, so the mark is never moved
// in place.
#include "input/input_state.h"
#include "input/keys.h"
#include "state/session_state.h"
#include "ui/menu_rows.h"
#include "ui/pages.h"
#include "ui/panels.h"

namespace {
constexpr int kTapLeftOut = 82, kTapRightOut = 238; // both edges out

bool overlayRowAvailable(int) {
    return true;
}

// Row 5 of the settings bands is the overlay's EXIT SETTINGS, numbered 13.
int overlayRow(int row) {
    return row == kOverlayRows ? kOverlayExitRow : row;
}

void overlayAction(int row) {
    if (row != kOverlayExitRow) {
        stepPendingSetting(row);
        return;
    }
    if (commitPendingSettings()) session.settingsSaved = 0;
    selectedRow = 0;
    settingsOverlay = 0;
}
} // namespace

void openSettingsOverlay() {
    settingsOverlay = 1;
    loadPendingSettings();
    selectedRow = 0;
    session.screenState = ScreenState::viewer;
}

void drawChooserOverlay() {
    PendingLabels pending;
    pendingSettingLabels(&pending);
    const char* labels[kOverlayRows] = {pending.text[0], pending.text[1], pending.text[2],
                                        pending.text[3], "EXIT SETTINGS"};
    drawMenuPanel(labels, kOverlayRows, kSettingsPanel);
    highlightSelectedRow(settingsRows);
}

void overlayTap() {
    if (input.pageX <= kTapLeftOut || input.pageX >= kTapRightOut) return;
    const int row = overlayRow(menuRowAt(settingsRows, kOverlayRows, input.pageY - menuTop));
    if (row == 0) return;
    if (row != selectedRow) {
        selectedRow = row; // marked when the overlay is drawn next
        return;
    }
    overlayAction(row);
}

bool overlayKey(uint32_t keysym) {
    const int shown = selectedRow == kOverlayExitRow ? kOverlayRows : selectedRow;
    switch (keysym) {
    case kKeyUp:
    case kKeyDown:
        selectedRow = overlayRow(
            nextMenuRow(shown, keysym == kKeyDown ? 1 : -1, kOverlayRows, overlayRowAvailable));
        break;
    case kKeyReturn:
        if (selectedRow >= 1) overlayAction(selectedRow);
        break;
    case kKeyEscape:
        overlayAction(kOverlayExitRow);
        break;
    default:
        break;
    }
    return true;
}
