// The connection chooser: the link, and the server as host:port.
#include "input/keys.h"
#include "input/taps.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "store/settings_files.h"
#include "ui/exit_strip.h"
#include "ui/fills.h"
#include "ui/glyphs.h"
#include "ui/host_entry.h"
#include "ui/menu_rows.h"
#include "ui/pages.h"
#include "ui/text_cursor.h"
#include "ui/text_entry.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <cstring>

// Non-zero while the settings menu lies over the chooser: set by openSettingsOverlay, cleared by
// its EXIT SETTINGS row.
int32_t settingsOverlay = 0;

namespace {
constexpr int kLevel = 224;
constexpr SideChoice kLinkChoice{"Remote(gprs)", 130, 201, 213, 223, "Bluetooth/WiFi"};

// Indexed by login.hostMessage, so the order matters; entry 0 is the plain prompt.
constexpr const char* kHostLines[] = {
    "Tap in Host:Port (eg. 192.168.0.1:0 or Fred:3 or 192.168.0.5)",
    "Bad Host please try again (Host:Port)",
    "Host not found please try again (Host:Port)",
    "Bad Port please try again (Host:Port)",
};

// The Escape hint comes first and tests the same updateSeen as retryCurrentSettings, so it is
// offered only when that key will act.
const char* hint() {
    if (session.updateSeen()) return "Tap Escape to retry current settings";
    if (connectionsData.connectionsSize != 0) return "Tap Tab for Connections";
    return "Tap enter when your Host:Port is correct";
}

void openConnectionList() {
    // A non-zero result keeps the chooser up with the list state unchanged.
    if (readConnections() != 0) return;
    login.listSelection = -1;
    login.listRowCount = 0;
    session.viewerPage = ViewerPage::savedList;
}

void retryCurrentSettings() {
    if (!session.updateSeen()) return;
    session.viewerPage = ViewerPage::startConnecting;
    login.hostMessage = kHostPrompt;
}
} // namespace

void drawChooser() {
    drawTextTinted(10, 93, kInkBlack, kLevel, "Use directions to select:");
    drawSideChoice(kLinkChoice, 93, session.settings.localLink() != 0);
    fillRect(104, 0, 40, 320, deviceColour(EdgeLight));
    // Values outside 1 to 3 fall back to the prompt, which keeps the index inside kHostLines.
    const int message = login.hostMessage >= 1 && login.hostMessage <= 3 ? login.hostMessage : 0;
    drawCentredLine(kHostLines[message], 104, kInkBlack, kLevel);
    char line[kCentredLineSize];
    // The cursor is added to a copy, so it never becomes part of the stored host.
    strcpy(line, session.settings.lastHost);
    textCursor(line, sizeof line);
    drawCentredLine(line, 115, kInkBlack, kLevel);
    drawExitStrip(hint());
}

// A tap the exit strip takes goes no further. Otherwise keyboardTap runs before chooserKeys, so a
// key hit on the keyboard is handled in this same call.
void chooserTap() {
    if (exitStripTap()) return;
    keyboardTap();
    chooserKeys();
}

void chooserKeys() {
    switch (const uint32_t key = takePageKeys(&session.settings.localLink)) {
    case kKeyTab:
        openConnectionList();
        break;
    case kKeyEscape:
        retryCurrentSettings();
        break;
    case kKeyF1:
        openSettingsOverlay();
        break;
    case kKeyReturn:
        connectFromChooser();
        break;
    default:
        // Other keys edit the host in place, and settingsSaved is cleared only when editText
        // reports a change.
        if (editText(session.settings.lastHost, kHostLength, key)) session.settingsSaved = 0;
        break;
    }
}
