#include "rfb/message_loop.h"

#include "decode/frame_buffer.h"
#include "platform/platform.h"
#include "rfb/connection.h"
#include "rfb/geometry.h"
#include "rfb/scale_refusal.h"
#include "rfb/transport.h"
#include "rfb/wire.h"
#include "shell/session_state.h"

namespace {
constexpr uint32_t kIdleSleepMs = 10;

void messageDone() {
    advanceConnectionState(11, 10);
}

void endOfUpdate(int16_t from) {
    int32_t page = session.viewerPage();
    if ((page == 0 || page == 1) && session.refreshPhase() == 0) {
        session.viewerPage = 2; // the remote screen replaces the connecting page
        session.refreshPhase = 1;
    }
    session.updateSeen = 1;
    advanceConnectionState(from, 100);
}

// TransferState values during which the next message must be the transfer's own.
bool transferExpectsItsMessage() {
    int32_t t = session.transferState();
    return t == 5 || t == 6 || t == 7 || t == 10 || t == 11;
}

void framebufferUpdate() {
    endScaleRefusalWatch(); // the server has taken SetScale, if it was sent
    if (transferExpectsItsMessage()) {
        fatalProtocolError("Unexpected screen update message");
        return;
    }
    if (recvExact(headerBuffer + 1, 3)) return;
    session.rectsRemaining = static_cast<int16_t>(readBig16(headerBuffer + 2));
    if (session.connectionState() != 11) return;
    if (session.rectsRemaining() == 0) {
        endOfUpdate(11);
    } else {
        advanceConnectionState(11, 12);
    }
}

void colourMapEntries() {
    if (recvExact(headerBuffer + 1, 5)) return;
    if (recvDiscard(readBig16(headerBuffer + 4) * 6u)) return;
    messageDone();
}

void bell() {
    messageDone();
}

// ServerCutText and type 10: a length and that many bytes, all ignored.
void drainedText() {
    if (recvExact(headerBuffer + 1, 7)) return;
    if (recvDiscard(readBig32(headerBuffer + 4))) return;
    messageDone();
}

void resizeFrameBuffer() {
    if (recvExact(headerBuffer + 1, 5)) return;
    int width = readBig16(headerBuffer + 2), height = readBig16(headerBuffer + 4);
    if (!remoteSizeAcceptable(width, height)) {
        fatalProtocolError("Unsupported buffer size");
        return;
    }
    if (session.connectionState() != 11) return;
    int32_t page = session.viewerPage();
    if (page != 0 && page != 1 && !session.busyIconShown()) session.viewerPage = 0;
    session.viewX = 0;
    session.viewY = 0;
    computeFitParameters(width, height);
    session.remoteWidth = static_cast<int16_t>(width);
    session.remoteHeight = static_cast<int16_t>(height);
    applyZoomResetRule();
    session.refreshPhase = 2;
    session.updateOutstanding = 0;
    session.connectionState.release(100);
}

// File transfer is not spoken yet: its messages end the connection.
void fileTransfer() {
    if (recvExact(headerBuffer + 1, 11)) return;
    fatalProtocolError("Unexpected file transfer message");
}

void incompatible() {
    fatalProtocolError("Incompatible message received.");
}

// Server messages by type byte; types not listed are incompatible.
constexpr void (*kHandlers[])() = {
    framebufferUpdate, colourMapEntries, bell,         drainedText,
    resizeFrameBuffer, incompatible,     incompatible, fileTransfer,
    incompatible,      incompatible,     drainedText,
};

void readMessage() {
    session.recvRemaining = 1;
    int got = platRecv(connectionSocket.load(std::memory_order_acquire), headerBuffer, 1);
    if (!session.appRunning()) return; // the thread loop ends
    session.connectionState = 11;
    if (got > 0 || (got < 0 && platSocketError() == kSocketMessageTooLong)) {
        addTraffic(&TrafficCounters::bytesReceived, 1);
        auto type = static_cast<int8_t>(headerBuffer[0]);
        if (type >= 0 && type < static_cast<int>(sizeof kHandlers / sizeof kHandlers[0])) {
            kHandlers[type]();
        } else {
            incompatible();
        }
        return;
    }
    if (session.sessionCommand() != 0) {
        session.connectionState = -1; // the UI itself is closing the connection
    } else if (session.recvRemaining() > 0) {
        reportSocketFailure("Failed when receiving.");
    } else {
        abortConnection();
    }
}

// ConnectionState 100: the rate measurement completes with the first update.
void updateComplete() {
    if (rateMeasurement.rateArmed() && session.rectsRemaining() == 0) {
        TrafficCounters totals;
        readTraffic(&totals, nullptr);
        int64_t pixels = static_cast<int64_t>(totals.pixelsReceived.low) - session.rateBaseline();
        if (pixels < 0) pixels += kTrafficWrap;
        uint32_t now = platTicks();
        if (pixels > 0) {
            uint32_t elapsed = now - rateMeasurement.rateStart();
            session.pixelRate = static_cast<uint32_t>(pixels * 1024 / (elapsed == 0 ? 1 : elapsed));
            rateMeasurement.rateArmed = 0;
            if (session.busyIconShown() && !(session.refreshPhase() & 1)) session.refreshPhase = 1;
            session.busyIconShown = 0;
            session.slowUpdate = 0;
        } else {
            rateMeasurement.rateStart = now;
        }
    } else if (session.rectsRemaining() == 0) {
        session.slowUpdate = 0;
    }
    platSleep(kIdleSleepMs);
}
} // namespace

void rectangleStep() {
    if (recvExact(headerBuffer, 12)) return;
    int16_t x = static_cast<int16_t>(readBig16(headerBuffer)),
            y = static_cast<int16_t>(readBig16(headerBuffer + 2));
    int16_t w = static_cast<int16_t>(readBig16(headerBuffer + 4)),
            h = static_cast<int16_t>(readBig16(headerBuffer + 6));
    auto encoding = static_cast<int32_t>(readBig32(headerBuffer + 8));
    if (encoding == -224) { // LastRect: the update ends here, whatever its count said
        if (session.connectionState() == 12) {
            session.rectsRemaining = 0;
            endOfUpdate(12);
        }
        return;
    }
    if (encoding == -223) {
        // A server that scales for us confirms the size it now sends with
        // DesktopSize; only a size we do not expect is a change we cannot follow.
        if (w != session.remoteWidth() || h != session.remoteHeight()) {
            fatalProtocolError("Server display changed.");
            return;
        }
    } else {
        rectHeader = {x, y, w, h, encoding};
        if (!rateMeasurement.rateArmed() && static_cast<int64_t>(w) * h > session.pixelRate())
            session.slowUpdate = 1;
        DecodeRectangle();
    }
    if (session.connectionState() != 12) return;
    session.rectsRemaining = static_cast<int16_t>(session.rectsRemaining() - 1);
    if (session.rectsRemaining() == 0) endOfUpdate(12);
}

void messageLoopStep() {
    switch (session.connectionState.acquire()) {
    case 10:
    case 11:
        readMessage();
        break;
    case 12:
        rectangleStep();
        break;
    case 100:
        updateComplete();
        break;
    default:
        platSleep(kIdleSleepMs);
        break;
    }
}
