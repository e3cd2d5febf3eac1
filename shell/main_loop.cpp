#include "shell/main_loop.h"

#include "input/input_state.h"
#include "input/keys.h"
#include "input/pointer.h"
#include "net/transport.h"
#include "platform/platform.h"
#include "rfb/client_messages.h"
#include "rfb/clipboard.h"
#include "shell/page_dispatcher.h"
#include "shell/startup.h"
#include "shell/window_procedure.h"
#include "state/session_state.h"
#include "store/settings_files.h"
#include "transfer/transfer_steps.h"
#include "viewport/zoom_geometry.h"

#include <algorithm>

namespace {
constexpr uint32_t kRedrawMs = 40;
constexpr uint32_t kEdgeScrollMs = 25;
constexpr uint32_t kExitGraceMs = 5000;
constexpr uint32_t kMessageWaitMs = 5; // every pass still runs well within the redraw pace
constexpr int kEdge = 10;              // pixels from a screen edge that scroll

// Held at an edge, the view gathers speed: a short hold moves it ten pixels a
// pass, and a desktop of 3840 pixels is still crossed in under three seconds.
struct ScrollPace {
    uint32_t heldMs;
    int step;
};
constexpr ScrollPace kScrollPaces[] = {{0, 10}, {1000, 20}, {1500, 40}, {2000, 80}};

struct LoopState {
    uint32_t redrawTime = 0, edgeScrollTime = 0, exitTime = 0;
    TransferState previousTransferState = TransferState::none;
    int32_t scrolledViewX = -1, scrolledViewY = -1; // at the last edge-scroll pass
    bool scrolling = false;                         // the last edge-scroll pass moved the view
    uint32_t scrollingSince = 0;
    bool running = true;
    int32_t exitCode = 0;
};
LoopState loop;

void takeMessage() {
    PlatEvent event;
    if (!platNextEvent(&event, kMessageWaitMs)) return;
    if (event.type == kEventQuit) {
        loop.running = false; // the pass still finishes
        loop.exitCode = event.code;
    }
    windowProcedure(event);
}

// A copy that has just ended adds what it received to transferBytesReceived.
void countTransferBytes() {
    const TransferState state = session.transferState();
    if (state == TransferState::none && loop.previousTransferState != TransferState::none) {
        TrafficCounters totals, snapshot;
        readTraffic(&totals, &snapshot);
        TrafficPair received = trafficDifference(totals.bytesReceived, transferReceivedAtStart);
        for (uint32_t i = 0; i < received.wraps; ++i)
            addTraffic(&TrafficCounters::transferBytesReceived, kTrafficWrap);
        addTraffic(&TrafficCounters::transferBytesReceived, received.low);
    }
    loop.previousTransferState = state;
}

bool pendingEqualsCurrent() {
    const Settings& s = session.settings;
    const PendingSettings& p = session.pending;
    return p.encodingIndex() == s.encodingIndex() && p.jpegQuality() == s.jpegQuality() &&
           p.copyRect() == s.copyRect() && p.colour16() == s.colour16() &&
           p.optimiseFor() == s.optimiseFor();
}

void reconnect() {
    session.settingsSaved = 0;
    session.settings.encodingIndex = session.pending.encodingIndex();
    session.settings.jpegQuality = session.pending.jpegQuality();
    session.settings.copyRect = session.pending.copyRect();
    session.settings.colour16 = session.pending.colour16();
    session.settings.optimiseFor = session.pending.optimiseFor();
    endConnectionSocket(true);
    // The thread's failed receive ends the connection quietly: the command is set.
    while (session.connectionState() == ConnectionState::ready)
        platSleep(100);
    session.sessionCommand = SessionCommand::none;
    session.updateOutstanding = 0;
    session.refreshPhase = RefreshPhase::fullDue;
    // Both stores are the UI's commands and must win over the old connection's
    // end, which the thread only ever takes conditionally.
    if (session.newConnectionRequested()) {
        session.newConnectionRequested = 0;
        session.connectionState = ConnectionState::dropped;
        session.viewerPage = ViewerPage::chooser;
        keyState.pendingTextKey = 0;
        releaseModifiers();
    } else {
        session.connectionState.release(ConnectionState::openSocket);
        session.viewerPage = ViewerPage::startConnecting;
    }
}

void applyChanges() {
    session.sessionCommand = SessionCommand::none;
    if (pendingEqualsCurrent()) return;
    if (session.connectionState() == ConnectionState::ready) {
        platSleep(1000);
        if (session.connectionState() == ConnectionState::ready) sendFlushRequest();
    }
    const uint32_t start = platTicks();
    while (!awaitsUi(session.connectionState()) && platTicks() - start < 2000)
        platSleep(20);
    session.statusLineShown = kStatusLineApplied;
    session.updateOutstanding = 0;
    TrafficCounters totals, snapshot;
    readTraffic(&totals, &snapshot);
    session.rateBaseline = totals.pixelsReceived.low;
    session.settingsSaved = 0;
    session.viewerPage = ViewerPage::startConnecting;
    const Settings& s = session.settings;
    const PendingSettings& p = session.pending;
    const bool sameEncodings = p.encodingIndex() == s.encodingIndex() &&
                               p.copyRect() == s.copyRect() && p.jpegQuality() == s.jpegQuality();
    // From where the connection stands, unless the thread has dropped it meanwhile.
    const ConnectionState seen = session.connectionState();
    if (isConnected(seen))
        advanceConnectionState(seen, sameEncodings ? ConnectionState::rescale
                                                   : ConnectionState::resendEncodings);
    while (isRenegotiating(session.connectionState()))
        platSleep(100);
}

void settingsCommands() {
    const ConnectionState state = session.connectionState();
    if (!session.appRunning() || session.sessionCommand() == SessionCommand::none ||
        (state != ConnectionState::ready && !awaitsUi(state)))
        return;
    if (session.sessionCommand() == SessionCommand::reconnect) {
        reconnect();
    } else if (session.sessionCommand() == SessionCommand::applyChanges) {
        applyChanges();
    }
}

void connectionWork(uint32_t now) {
    sendPointer();
    if (session.appRunning() && session.connectionState() == ConnectionState::ready) {
        const TransferState transfer = session.transferState();
        if (transfer == TransferState::none) {
            requestUpdate();
        } else if (isRequestDue(transfer) &&
                   advanceConnectionState(ConnectionState::ready,
                                          ConnectionState::handlingMessage)) {
            // The request is the UI's message: the thread waits for its reply.
            startTransferRequest(transfer);
        }
    }
    transferFollowUps();
    if (now - loop.redrawTime > kRedrawMs ||
        session.connectionState() == ConnectionState::updateComplete) {
        dispatchPages(now - loop.redrawTime);
        loop.redrawTime = now;
    }
}
} // namespace

void resetMainLoop() {
    const uint32_t start = platTicks() - 1000;
    loop = LoopState{};
    loop.redrawTime = loop.edgeScrollTime = loop.exitTime = start;
}

int edgeScrollStep(uint32_t heldMs) {
    int step = kScrollPaces[0].step;
    for (const ScrollPace& pace : kScrollPaces)
        if (heldMs >= pace.heldMs) step = pace.step;
    return step;
}

void edgeScroll() {
    const uint32_t now = platTicks();
    if (!loop.scrolling) loop.scrollingSince = now;
    const int step = edgeScrollStep(now - loop.scrollingSince);
    const int sx = input.tapX, sy = input.tapY;
    ZoomGeometry g = sessionZoomGeometry();
    const int dw = g.deviceWidth, dh = g.deviceHeight;
    const bool panel = g.keyboardShown;
    const bool fitted = viewScale(g) == ViewScale::fitted;
    const int b = visibleHeight(g); // the usable bottom
    loop.scrolling = false;
    if (!panel && (fitted || input.miniMapPress)) return;
    const PixelPoint most = pannableExtent(g);
    int vx = g.viewX, vy = g.viewY;
    if (!fitted) {
        if (sx < kEdge) {
            vx = std::max(vx - step, 0);
        } else if (sx > dw - kEdge) {
            vx = std::max(std::min(vx + step, most.x), 0);
        }
    }
    const bool low = panel ? b - kEdge < sy && sy <= b : sy > dh - kEdge;
    if (sy < kEdge) {
        vy = std::max(vy - step, 0);
    } else if (low) {
        vy = std::max(std::min(vy + step, most.y), 0);
    }
    loop.scrolling = vx != g.viewX || vy != g.viewY;
    session.viewX = vx;
    session.viewY = vy;
    if (!(panel && sy > b)) { // the pointer follows, unless the stylus is on the panel
        g.viewX = vx;
        g.viewY = vy;
        PixelPoint pointer = remoteFromDevice(g, sx, sy);
        const bool lastRow = panel ? (sy == b - 1 || sy == b) : sy == dh - 1;
        // At the bottom of the view, one row beyond the last remote row.
        if (lastRow && vy == most.y) pointer.y = g.remoteHeight;
        session.pointerX = static_cast<int16_t>(pointer.x);
        session.pointerY = static_cast<int16_t>(pointer.y);
    }
    if (vx != loop.scrolledViewX || vy != loop.scrolledViewY) {
        session.requestDue = 1;
        session.viewportMoved = 1;
        loop.scrolledViewX = vx;
        loop.scrolledViewY = vy;
    }
}

bool mainLoopPass() {
    // The pass's stores come after this: a thread that sees the count move
    // past it knows the passes before it have ended.
    session.mainLoopPasses.release(session.mainLoopPasses() + 1);
    const uint32_t now = platTicks();
    takeMessage();
    countTransferBytes();
    bool exiting = false;
    if (!session.exitRequested()) {
        loop.exitTime = now;
    } else {
        const ConnectionState state = session.connectionState();
        if (!hasSocket(state) || state == ConnectionState::ready || awaitsUi(state) ||
            now - loop.exitTime > kExitGraceMs) {
            orderlyExit();
            exiting = true;
        }
    }
    if (!exiting && !session.suspended() && loop.running && session.appRunning())
        connectionWork(now);
    // The server's text reaches the desktop also while the window has no focus.
    if (!exiting && loop.running && session.appRunning()) clipboardPass();
    if (session.appRunning()) { // else the pass goes straight on to edge scrolling
        settingsCommands();
        const ConnectionState state = session.connectionState();
        if (awaitsUi(state)) {
            session.updateOutstanding = 0;
            // Unless the thread has moved on meanwhile.
            advanceConnectionState(state, ConnectionState::ready);
        }
        if (session.connectionState() == ConnectionState::ready && !session.settingsSaved())
            writeConfig();
    }
    if (input.stylusDown && session.transferState() == TransferState::none &&
        session.screenState() == ScreenState::viewer && now - loop.edgeScrollTime > kEdgeScrollMs) {
        loop.edgeScrollTime = now;
        edgeScroll();
    } else if (!input.stylusDown) {
        loop.scrolling = false; // a lifted stylus starts again slowly
    }
    return loop.running;
}

int runMainLoop() {
    resetMainLoop();
    while (mainLoopPass()) {
    }
    return loop.exitCode;
}
