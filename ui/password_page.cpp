// The password page: scaling on or off, and the password.
#include "input/keys.h"
#include "input/taps.h"
#include "rfb/server_target.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "ui/exit_strip.h"
#include "ui/fills.h"
#include "ui/glyphs.h"
#include "ui/pages.h"
#include "ui/text_cursor.h"
#include "ui/text_entry.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kLevel = 224;
constexpr SideChoice kScalingChoice{"Scaling on", 136, 191, 203, 213, "Scaling off"};
constexpr int kZeroedKeyBytes = 10;

} // namespace

void passwordTargetText(char* out, int size) {
    // Printed in memory order, the bytes give the address's dotted form without a byte swap.
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&serverTarget.addressNet);
    if (login.hostByName) {
        snprintf(out, static_cast<size_t>(size), "%s (%u.%u.%u.%u) and tap Enter",
                 session.settings.lastHost, a[0], a[1], a[2], a[3]);
    } else {
        snprintf(out, static_cast<size_t>(size), "%u.%u.%u.%u and tap Enter", a[0], a[1], a[2],
                 a[3]);
    }
}

namespace {
void logOn() {
    // With a three-character password, bytes 3 to 9 are cleared; from ten characters up nothing
    // is.
    const size_t length = strlen(login.passwordText);
    // Zero-padded, so that the eight bytes of the key carry nothing stale.
    if (length < kZeroedKeyBytes) memset(login.passwordText + length, 0, kZeroedKeyBytes - length);
    // The password is handed over before the page changes to startConnecting, so connecting finds
    // it set.
    setTargetPassword(login.passwordText);
    login.passwordFromRecord = 0;
    session.viewerPage = ViewerPage::startConnecting;
}
} // namespace

void drawPasswordPage() {
    fillRect(92, 0, 40, 320, deviceColour(EdgeLight));
    drawTextTinted(16, 92, kInkBlack, kLevel, "Use directions to select:");
    drawSideChoice(kScalingChoice, 92, session.settings.scalingOff() != 0);
    char value[kLabelValueLineSize];
    passwordTargetText(value, sizeof value);
    drawLabelValueLine("Tap in Password for ", value, 103, kInkBlack, kLevel);
    // Only a row of stars goes to the cursor and the screen; the password itself lends its length.
    char stars[kPasswordTextSize + 2];
    const size_t length = strlen(login.passwordText);
    memset(stars, '*', length);
    stars[length] = 0;
    textCursor(stars, sizeof stars);
    drawCentredLine(stars, 114, kInkBlack, kLevel);
    drawExitStrip("Tap Escape to change server");
}

void passwordTap() {
    // A tap on the strip ends here, so it cannot also type a key.
    if (exitStripTap()) return;
    // keyboardTap comes first because passwordKeys takes the key it leaves, within the same tap.
    keyboardTap();
    passwordKeys();
}

void passwordKeys() {
    // takePageKeys gets the setting's address, so a direction key can change scaling there; what
    // it returns is handled below.
    const uint32_t key = takePageKeys(&session.settings.scalingOff);
    if (key == kKeyReturn) {
        logOn();
    } else if (key == kKeyEscape) {
        login.passwordFromRecord = 0;
        session.viewerPage = ViewerPage::chooser;
    } else {
        editText(login.passwordText, kPasswordLengthMax, key);
    }
}
