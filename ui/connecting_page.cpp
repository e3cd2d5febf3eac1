#include "ui/connecting_page.h"

#include "display/screen_surface.h"
#include "display/view.h"
#include "input/input_state.h"
#include "input/keys.h"
#include "resources/pictures.h"
#include "rfb/connection_end.h"
#include "state/session_state.h"
#include "ui/fills.h"
#include "ui/glyphs.h"
#include "ui/panels.h"
#include "ui/text_lines.h"

#include <algorithm>

namespace {
constexpr int kDotsMax = 158;
constexpr const char* kConnecting = "Connecting please wait...";
constexpr const char* kCancel = "Cancel";
// The cancel button inside its corner: on the page's last text line, below
// the progress dots, kLabelInset from the page's right edge.
constexpr int kLabelInset = 4;
constexpr int kButtonPadding = 4; // face pixels either side of the label
constexpr int kCancelLevel = 200; // as the error page's choices

void clearRows(int top, int bottom) { // page rows, inclusive
    fillRect(top, 0, bottom - top + 1, 320, display565() ? 0xFFFF : 0x7FFF);
}

void statusLine() {
    const ConnectionState state = session.connectionState();
    const int16_t shown = session.statusLineShown();
    const int16_t retries = session.connectRetries();
    // The value statusLineShown takes once the line the state calls for is drawn.
    const int16_t due = isFindingHost(state) ? retries
                        : isConnected(state) ? int16_t{kStatusLineReceiving}
                                             : int16_t{kStatusLineLoggingOn};
    if (shown == due) return;
    clearRows(212, 227);
    if (isConnected(state)) {
        drawCentredLine("Receiving initial screen:", 212, 0, 255);
        session.statusLineShown = kStatusLineReceiving;
    } else if (!isFindingHost(state)) {
        drawCentredLine("Host found, logging on...", 212, 0, 255);
        session.statusLineShown = kStatusLineLoggingOn;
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
} // namespace

constexpr PageTarget cancelCornerTarget{210, 220, kPageRightOut, 240};

namespace {
// The corner's button, placed by its target: a raised face on the target's
// last text line, the label right-aligned in it.
void drawCancelButton() {
    const PageTarget& t = cancelCornerTarget;
    const int top = t.bottom - kGlyphHeight - 1;
    const int labelX = t.right - kLabelInset - kButtonPadding - textWidth(kCancel);
    drawPanel(top, labelX - kButtonPadding, textWidth(kCancel) + 2 * kButtonPadding, kGlyphHeight);
    drawText(labelX, top, kCancelLevel, kCancel);
}
} // namespace

void startConnection() {
    // The last connection's request will never be answered; the new one must
    // be free to ask for its first full update.
    session.updateOutstanding = 0;
    session.connectionState.release(ConnectionState::openSocket);
}

void startConnectingPage() {
    ShowPicture(ConnectingBackdrop, connectingBackdropSize);
    if (!isActive(session.connectionState())) startConnection();
    if (isFindingHost(session.connectionState())) {
        session.connectRetries = 0;
        session.statusLineShown = 0;
        drawCentredLine(kConnecting, 200, 0, 255);
    }
    drawCancelButton();
    session.viewerPage = ViewerPage::connecting;
}

void drawConnectingPage() {
    drawCentredLine(kConnecting, 200, 0, 255);
    statusLine();
    if (isConnected(session.connectionState())) progressDots();
    drawCancelButton(); // its top edge is in the rows the dots clear
}

void connectingPageTap() {
    if (!hitsTarget(cancelCornerTarget, input.pageX, input.pageY)) return;
    session.viewerPage = ViewerPage::chooser;
    releaseModifiers();
    // The chooser is the page now, so abortConnectionUi would leave the link
    // up, and the thread blocked on a silent server with it.
    cancelConnectionUi();
}
