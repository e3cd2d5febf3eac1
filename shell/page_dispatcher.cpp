#include "shell/page_dispatcher.h"

#include "display/screen_surface.h"
#include "display/view.h"
#include "input/button_map.h"
#include "input/keys.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "shell/session_state.h"
#include "ui/fills.h"
#include "ui/keyboard_drawing.h"
#include "ui/pages.h"
#include "ui/text_lines.h"

#include <algorithm>

namespace {
constexpr int kKeyboardX = 22, kKeyboardY = 144;
constexpr int kDotsMax = 158;
constexpr const char* kConnecting = "Connecting please wait...";

void clearRows(int top, int bottom) { // page rows, inclusive
    fillRect(top, 0, bottom - top + 1, 320, display565() ? 0xFFFF : 0x7FFF);
}

// An error after at least one complete update is not shown: the connection
// is rebuilt behind the remote screen instead.
void automaticRetry() {
    session.updateSeen = 0;
    releaseModifiers();
    session.viewerPage = 2;
    session.refreshPhase = 2;
    // The lost connection's request will never be answered; the new one must
    // be free to ask for its first full update.
    session.updateOutstanding = 0;
    session.screenState = 0; // releases the connection thread held on the error page
    session.busyIconShown = 1;
    platAlert();
    session.connectionState.release(0);
}

void statusLine() {
    const int16_t state = session.connectionState();
    const int16_t shown = session.statusLineShown();
    const int16_t retries = session.connectRetries();
    const bool outOfDate = state < 2 ? shown != retries : state < 10 ? shown != -2 : shown != -3;
    if (!outOfDate) return;
    clearRows(212, 227);
    if (state >= 10) {
        drawCentredLine("Receiving initial screen:", 212, 0, 255);
        session.statusLineShown = -3;
    } else if (state >= 2) {
        drawCentredLine("Host found, logging on...", 212, 0, 255);
        session.statusLineShown = -2;
    } else {
        static const char* const kTries[] = {"Finding host...", "First retry...",
                                             "Second retry..."};
        drawCentredLine(kTries[std::clamp<int>(retries, 0, 2)], 212, 0, 255);
        session.statusLineShown = retries;
    }
}

// One dot for every 1/158 of the remote screen's pixels received so far.
void progressDots() {
    TrafficCounters totals, snapshot;
    readTraffic(&totals, &snapshot);
    const uint32_t received =
        (totals.pixelsReceived.low - session.rateBaseline()) & (kTrafficWrap - 1);
    const int64_t area = static_cast<int64_t>(session.remoteWidth()) * session.remoteHeight();
    const int dots =
        area > 0
            ? static_cast<int>(std::min<int64_t>(received * int64_t{kDotsMax} / area, kDotsMax))
            : 0;
    char line[kDotsMax + 1];
    std::fill_n(line, dots, '.');
    line[dots] = '\0';
    clearRows(223, 228);
    drawCentredLine(line, 219, 0, 255);
}

void connectingPage() {
    drawCentredLine(kConnecting, 200, 0, 255);
    statusLine();
    if (session.connectionState() >= 10) progressDots();
}

void startConnecting() {
    ShowPicture(ConnectingBackdrop, connectingBackdropSize);
    // Released: the target the chooser filled in goes with it to the thread.
    if (session.connectionState() < 0) session.connectionState.release(0);
    if (session.connectionState() < 2) {
        session.connectRetries = 0;
        session.statusLineShown = 0;
        drawCentredLine(kConnecting, 200, 0, 255);
    }
    session.viewerPage = 1;
}

void byViewerPage() {
    switch (session.viewerPage()) {
    case 2:
        RefreshView();
        break;
    case 1:
        connectingPage();
        break;
    case 0:
        if (wizard.wizardStep >= 0 && wizard.wizardStep <= 4) {
            runWizard();
        } else {
            startConnecting();
        }
        break;
    case -1:
        session.connectionState = -1;
        ShowPicture(ChooserBackdrop, chooserBackdropSize);
        drawPasswordPage();
        drawKeyboard(kKeyboardX, kKeyboardY);
        break;
    case -2:
        session.connectionState = -1;
        ShowPicture(ChooserBackdrop, chooserBackdropSize);
        drawChooser();
        drawKeyboard(kKeyboardX, kKeyboardY);
        if (settingsOverlay) drawChooserOverlay();
        break;
    case -3:
        session.connectionState = -1;
        ShowPicture(ChooserBackdrop, chooserBackdropSize);
        drawConnectionList();
        break;
    default:
        break;
    }
}

// A page drawn over the remote screen, once; ScreenState then says it is up.
void overRemoteScreen(void (*draw)(), int32_t then) {
    RefreshView();
    draw();
    session.screenState = then;
}
} // namespace

void dispatchPages(uint32_t elapsedMs) {
    // Acquired: the error text comes with ScreenState 1.
    switch (const int32_t screen = session.screenState.acquire()) {
    case 0:
        byViewerPage();
        break;
    case 1:
        if (session.updateSeen() && session.transferState() == 0) {
            automaticRetry();
        } else {
            overRemoteScreen(drawErrorPage, -1);
        }
        break;
    case 2:
        overRemoteScreen(drawOptionsMenu, -2);
        break;
    case 3:
        overRemoteScreen(drawSettingsMenu, -3);
        break;
    case 4:
        overRemoteScreen(drawNetstats, -4);
        break;
    case 5:
        overRemoteScreen(drawSaveConnection, -5);
        break;
    case -5:
        drawSaveConnection();
        break;
    case 6:
        drawRemoteBrowser();
        session.screenState = -6;
        break;
    case 7:
        drawLocalBrowser();
        session.screenState = -7;
        break;
    case 8:
        drawTransferConfirmation();
        session.screenState = -8;
        break;
    case -8:
        drawConfirmationNameLine();
        drawKeyboard(kKeyboardX, kKeyboardY);
        break;
    case 9:
    case 13:
        drawTransferPage(true, elapsedMs);
        session.screenState = screen + 1;
        break;
    case 10:
    case 14:
        drawTransferPage(false, elapsedMs);
        break;
    case 11:
    case 12:
    case 15:
    case 16:
        drawTransferEndPage(elapsedMs);
        session.screenState = -screen;
        break;
    default:
        break;
    }
    if (session.viewerPage() >= -3) PresentSurface();
}
