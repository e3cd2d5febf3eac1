#include "shell/main_loop.h"

#include "input/input_state.h"
#include "input/keys.h"
#include "input/window_procedure.h"
#include "platform/platform.h"
#include "rfb/client_messages.h"
#include "rfb/transport.h"
#include "shell/page_dispatcher.h"
#include "shell/session_state.h"
#include "shell/startup.h"
#include "store/settings_files.h"
#include "transfer/transfer_steps.h"

#include <algorithm>

namespace {
constexpr uint32_t kRedrawMs = 40;
constexpr uint32_t kEdgeScrollMs = 25;
constexpr uint32_t kExitGraceMs = 5000;
constexpr uint32_t kMessageWaitMs = 5; // every pass still runs well within the redraw pace
constexpr int kEdge = 10;              // pixels from a screen edge that scroll
constexpr int kScrollStep = 10;

struct LoopState {
    uint32_t redrawTime = 0, edgeScrollTime = 0, exitTime = 0;
    int32_t previousTransferState = 0;
    int32_t scrolledViewX = -1, scrolledViewY = -1; // at the last edge-scroll pass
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
    const int32_t state = session.transferState();
    if (state == 0 && loop.previousTransferState != 0) {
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
    // The thread's failed receive turns 10 into -1 quietly: the command is set.
    while (session.connectionState() == 10)
        platSleep(100);
    session.sessionCommand = 0;
    session.updateOutstanding = 0;
    session.refreshPhase = 2;
    if (session.newConnectionRequested()) {
        session.newConnectionRequested = 0;
        session.connectionState = -1;
        session.viewerPage = -2;
        keyState.pendingTextKey = 0;
        releaseModifiers();
    } else {
        session.connectionState.release(0);
        session.viewerPage = 0;
    }
}

void applyChanges() {
    session.sessionCommand = 0;
    if (pendingEqualsCurrent()) return;
    if (session.connectionState() == 10) {
        platSleep(1000);
        if (session.connectionState() == 10) sendFlushRequest();
    }
    const uint32_t start = platTicks();
    while (session.connectionState() < 100 && platTicks() - start < 2000)
        platSleep(20);
    session.statusLineShown = -5;
    session.updateOutstanding = 0;
    TrafficCounters totals, snapshot;
    readTraffic(&totals, &snapshot);
    session.rateBaseline = totals.pixelsReceived.low;
    session.settingsSaved = 0;
    session.viewerPage = 0;
    const Settings& s = session.settings;
    const PendingSettings& p = session.pending;
    const bool sameEncodings = p.encodingIndex() == s.encodingIndex() &&
                               p.copyRect() == s.copyRect() && p.jpegQuality() == s.jpegQuality();
    session.connectionState = sameEncodings ? 14 : 13;
    for (int16_t state; (state = session.connectionState()) >= 13 && state <= 15;)
        platSleep(100);
}

void settingsCommands() {
    const int16_t state = session.connectionState();
    if (!session.appRunning() || session.sessionCommand() == 0 || (state != 10 && state < 100))
        return;
    if (session.sessionCommand() == 1) {
        reconnect();
    } else if (session.sessionCommand() == -1) {
        applyChanges();
    }
}

void connectionWork(uint32_t now) {
    sendPointer();
    if (session.appRunning() && session.connectionState() == 10) {
        const int32_t transfer = session.transferState();
        if (transfer == 0) {
            requestUpdate();
        } else if (transfer == 1 || transfer == 4 || transfer == 9 || transfer == 13) {
            session.connectionState = 11;
            startTransferRequest(transfer);
        }
    }
    transferFollowUps();
    if (now - loop.redrawTime > kRedrawMs || session.connectionState() == 100) {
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

void edgeScroll() {
    const int sx = input.tapX, sy = input.tapY;
    const int dw = session.deviceWidth(), dh = session.deviceHeight();
    const int rw = session.remoteWidth(), rh = session.remoteHeight();
    const int p = session.panelHeight();
    const bool panel = session.settings.keyboardShown() != 0;
    const uint32_t mode = session.settings.zoomMode();
    const int b = panel ? dh - p : dh;
    if (!panel && (mode == 0 || input.miniMapPress)) return;
    const bool half = mode == 2 && rw > 2 * dw && rh > 2 * dh;
    int horizontal, vertical;
    if (mode == 1) {
        horizontal = rw - dw, vertical = rh - b;
    } else if (mode == 2) {
        horizontal = half ? rw / 2 - dw : 2 * rw - dw;
        vertical = half ? rh / 2 - b : 2 * rh - b;
    } else {
        horizontal = 0, vertical = dh ? rh * p / dh : 0;
    }
    int vx = session.viewX(), vy = session.viewY();
    if (mode != 0) {
        if (sx < kEdge) {
            vx = std::max(vx - kScrollStep, 0);
        } else if (sx > dw - kEdge) {
            vx = std::max(std::min(vx + kScrollStep, horizontal), 0);
        }
    }
    const bool low = panel ? b - kEdge < sy && sy <= b : sy > dh - kEdge;
    if (sy < kEdge) {
        vy = std::max(vy - kScrollStep, 0);
    } else if (low) {
        vy = std::max(std::min(vy + kScrollStep, vertical), 0);
    }
    session.viewX = vx;
    session.viewY = vy;
    if (!(panel && sy > b)) { // the pointer follows, unless the stylus is on the panel
        int px, py;
        if (mode == 0) {
            px = rw * sx / (dw - 1) + vx, py = rh * sy / (dh - 1) + vy;
        } else if (mode == 1) {
            px = sx + vx, py = sy + vy;
        } else if (half) {
            px = 2 * (sx + vx), py = 2 * (sy + vy);
        } else {
            px = (sx + vx) / 2, py = (sy + vy) / 2;
        }
        const bool lastRow = panel ? (sy == b - 1 || sy == b) : sy == dh - 1;
        if (lastRow && vy == vertical) py = rh; // one row beyond the last remote row
        session.pointerX = static_cast<int16_t>(px);
        session.pointerY = static_cast<int16_t>(py);
    }
    if (vx != loop.scrolledViewX || vy != loop.scrolledViewY) {
        session.requestDue = 1;
        session.viewportMoved = 1;
        loop.scrolledViewX = vx;
        loop.scrolledViewY = vy;
    }
}

bool mainLoopPass() {
    const uint32_t now = platTicks();
    takeMessage();
    countTransferBytes();
    bool exiting = false;
    if (!session.exitRequested()) {
        loop.exitTime = now;
    } else {
        const int16_t state = session.connectionState();
        if (state < 1 || state == 10 || state >= 100 || now - loop.exitTime > kExitGraceMs) {
            orderlyExit();
            exiting = true;
        }
    }
    if (!exiting && !session.suspended() && loop.running && session.appRunning())
        connectionWork(now);
    if (session.appRunning()) { // else the pass goes straight on to edge scrolling
        settingsCommands();
        const int16_t state = session.connectionState();
        if (state > 99) {
            session.updateOutstanding = 0;
            advanceConnectionState(state, 10); // unless the thread has moved on meanwhile
        }
        if (session.connectionState() == 10 && !session.settingsSaved()) writeConfig();
    }
    if (input.stylusDown && session.transferState() == 0 && session.screenState() == 0 &&
        now - loop.edgeScrollTime > kEdgeScrollMs) {
        loop.edgeScrollTime = now;
        edgeScroll();
    }
    return loop.running;
}

int runMainLoop() {
    resetMainLoop();
    while (mainLoopPass()) {
    }
    return loop.exitCode;
}
