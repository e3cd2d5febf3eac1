#include "rfb/message_loop.h"

#include "decode/frame_buffer.h"
#include "net/rfb_numbers.h"
#include "net/transport.h"
#include "net/wire.h"
#include "platform/platform.h"
#include "rfb/connection.h"
#include "rfb/connection_end.h"
#include "rfb/scale_refusal.h"
#include "state/cut_text_handoff.h"
#include "state/frame_damage.h"
#include "state/session_state.h"
#include "viewport/geometry.h"

#include <algorithm>
#include <array>

namespace {
constexpr uint32_t kIdleSleepMs = 10;
constexpr int16_t kNoHeldType = -1;

// A message type byte that arrived just as the UI began a renegotiation: the
// message is taken up once the renegotiation is done, so that the stream stays
// whole. conn only.
int16_t heldType = kNoHeldType;

void messageDone() {
    advanceConnectionState(ConnectionState::handlingMessage, ConnectionState::ready);
}

void endOfUpdate(ConnectionState from) {
    if (isConnectingPage(session.viewerPage()) &&
        session.refreshPhase() == RefreshPhase::fullRequested) {
        session.viewerPage = ViewerPage::remoteScreen; // it replaces the connecting page
        session.refreshPhase = RefreshPhase::normal;
    }
    session.updateSeen = 1;
    advanceConnectionState(from, ConnectionState::updateComplete);
}

void framebufferUpdate() {
    endScaleRefusalWatch(); // the server has taken SetScale, if it was sent
    stopHandshakeClock();   // from here on the server may be silent between messages
    if (recvExact(headerBuffer + 1, kFramebufferUpdateHeaderSize - 1)) return;
    session.rectsRemaining = static_cast<int16_t>(readBig16(headerBuffer + 2));
    if (session.connectionState() != ConnectionState::handlingMessage) return;
    if (session.rectsRemaining() == 0) {
        endOfUpdate(ConnectionState::handlingMessage);
    } else {
        advanceConnectionState(ConnectionState::handlingMessage,
                               ConnectionState::receivingRectangles);
    }
}

void colourMapEntries() {
    if (recvExact(headerBuffer + 1, kColourMapEntriesHeaderSize - 1)) return;
    if (recvDiscard(readBig16(headerBuffer + 4) * uint32_t{kColourMapEntrySize})) return;
    messageDone();
}

void bell() {
    messageDone();
}

// ServerCutText: up to kCutTextLimit bytes of the text for the desktop's
// clipboard, the rest drained, so that whatever length the server announces
// costs no memory.
void serverCutText() {
    if (recvExact(headerBuffer + 1, kServerCutTextHeaderSize - 1)) return;
    const uint32_t length = readBig32(headerBuffer + 4);
    const uint32_t kept = std::min(length, static_cast<uint32_t>(kCutTextLimit));
    if (recvExact(cutTextWriteBuffer(), static_cast<int32_t>(kept))) return;
    if (recvDiscard(length - kept)) return;
    publishCutText(static_cast<int>(kept));
    messageDone();
}

// Type 10: a length and that many bytes, all ignored.
void drainedText() {
    if (recvExact(headerBuffer + 1, kServerCutTextHeaderSize - 1)) return;
    if (recvDiscard(readBig32(headerBuffer + 4))) return;
    messageDone();
}

void resizeFrameBuffer() {
    if (recvExact(headerBuffer + 1, kResizeFrameBufferSize - 1)) return;
    int width = readBig16(headerBuffer + 2), height = readBig16(headerBuffer + 4);
    if (!remoteSizeAcceptable(width, height)) {
        fatalProtocolError("Unsupported buffer size");
        return;
    }
    if (session.connectionState() != ConnectionState::handlingMessage) return;
    if (!isConnectingPage(session.viewerPage()) && !session.busyIconShown())
        session.viewerPage = ViewerPage::startConnecting;
    session.viewX = 0;
    session.viewY = 0;
    computeFitParameters(width, height);
    session.remoteWidth = static_cast<int16_t>(width);
    session.remoteHeight = static_cast<int16_t>(height);
    applyZoomResetRule();
    session.refreshPhase = RefreshPhase::fullDue;
    session.updateOutstanding = 0;
    advanceConnectionState(ConnectionState::handlingMessage, ConnectionState::updateComplete);
}

// Without a file-transfer handler no copy can have begun.
void noFileTransfer() {
    if (recvExact(headerBuffer + 1, kFileTransferHeaderSize - 1)) return;
    fatalProtocolError("Unexpected file transfer message");
}
void (*fileTransferHandler)() = noFileTransfer;
void (*fileTransferReset)() = nullptr;

void fileTransfer() {
    fileTransferHandler();
}

void incompatible() {
    fatalProtocolError("Incompatible message received.");
}

// Server messages by type byte; types not listed are incompatible.
constexpr int kMessageTypes = msgTypeServerType10 + 1;
constexpr auto kHandlers = [] {
    std::array<void (*)(), kMessageTypes> table{};
    table.fill(incompatible);
    table[msgTypeFramebufferUpdate] = framebufferUpdate;
    table[msgTypeSetColourMapEntries] = colourMapEntries;
    table[msgTypeBell] = bell;
    table[msgTypeServerCutText] = serverCutText;
    table[msgTypeResizeFrameBuffer] = resizeFrameBuffer;
    table[msgTypeFileTransfer] = fileTransfer;
    table[msgTypeServerType10] = drainedText;
    return table;
}();

// While a listing or a download waits for its next message, only an update,
// a Bell or a cut text may come between (they are handled as ever); anything
// else but the transfer's own message breaks the exchange.
const char* unexpectedInTransfer(uint8_t type) {
    const TransferState state = session.transferState();
    if (!awaitsTransferReply(state) || type == msgTypeFramebufferUpdate || type == msgTypeBell ||
        type == msgTypeServerCutText || type == msgTypeFileTransfer)
        return nullptr;
    return state == TransferState::downloading ? "Unexpected data while reading remote file."
                                               : "Unexpected data while reading remote directory";
}

void readMessage() {
    const bool held = heldType != kNoHeldType;
    int got = 1;
    if (held) {
        headerBuffer[0] = static_cast<uint8_t>(heldType);
        heldType = kNoHeldType;
    } else {
        got = recvMessageStart(headerBuffer);
    }
    if (!session.appRunning()) return; // the thread loop ends
    // The message is under way, unless the UI has meanwhile dropped, restarted
    // or renegotiated the connection; handlingMessage is also the UI's own mark
    // before it sends a transfer request.
    const bool ours =
        advanceConnectionState(ConnectionState::ready, ConnectionState::handlingMessage) ||
        session.connectionState() == ConnectionState::handlingMessage;
    if (got > 0 || (got < 0 && platSocketError() == kSocketMessageTooLong)) {
        if (!held) addTraffic(&TrafficCounters::bytesReceived, 1);
        if (!ours) {
            if (isRenegotiating(session.connectionState())) heldType = headerBuffer[0];
            return;
        }
        const uint8_t type = headerBuffer[0];
        if (const char* text = unexpectedInTransfer(type)) {
            fatalProtocolError(text);
        } else if (type < kHandlers.size()) {
            kHandlers[type]();
        } else {
            incompatible();
        }
        return;
    }
    if (session.sessionCommand() != SessionCommand::none) {
        // The UI itself is closing the connection.
        advanceConnectionState(ConnectionState::handlingMessage, ConnectionState::dropped);
    } else {
        recordLinkFailure(session.recvRemaining() > 0 ? LinkFailureKind::socketFailed
                                                      : LinkFailureKind::aborted,
                          "Failed when receiving.");
    }
}

// updateComplete: the rate measurement completes with the first update.
void updateComplete() {
    if (session.rateArmed() && session.rectsRemaining() == 0) {
        TrafficCounters totals;
        readTraffic(&totals, nullptr);
        int64_t pixels = static_cast<int64_t>(totals.pixelsReceived.low) - session.rateBaseline();
        if (pixels < 0) pixels += kTrafficWrap;
        uint32_t now = platTicks();
        if (pixels > 0) {
            uint32_t elapsed = now - session.rateStart();
            session.pixelRate = static_cast<uint32_t>(pixels * 1024 / (elapsed == 0 ? 1 : elapsed));
            session.rateArmed = 0;
            if (session.busyIconShown() && !isIncremental(session.refreshPhase()))
                session.refreshPhase = RefreshPhase::normal;
            session.busyIconShown = 0;
            session.slowUpdate = 0;
        } else {
            session.rateStart = now;
        }
    } else if (session.rectsRemaining() == 0) {
        session.slowUpdate = 0;
    }
    platSleep(kIdleSleepMs);
}
} // namespace

namespace {
void receiveRectangle() {
    if (recvExact(headerBuffer, kRectangleHeaderSize)) return;
    int16_t x = static_cast<int16_t>(readBig16(headerBuffer)),
            y = static_cast<int16_t>(readBig16(headerBuffer + 2));
    int16_t w = static_cast<int16_t>(readBig16(headerBuffer + 4)),
            h = static_cast<int16_t>(readBig16(headerBuffer + 6));
    auto encoding = static_cast<int32_t>(readBig32(headerBuffer + 8));
    if (encoding == pseudoEncodingLastRect) { // the update ends here, whatever its count said
        if (session.connectionState() == ConnectionState::receivingRectangles) {
            session.rectsRemaining = 0;
            endOfUpdate(ConnectionState::receivingRectangles);
        }
        return;
    }
    if (encoding == pseudoEncodingDesktopSize) {
        // A server that scales for us confirms the size it now sends with
        // DesktopSize; only a size we do not expect is a change we cannot follow.
        if (w != session.remoteWidth() || h != session.remoteHeight()) {
            fatalProtocolError("Server display changed.");
            return;
        }
    } else {
        rectHeader = {x, y, w, h, encoding};
        if (!session.rateArmed() && static_cast<int64_t>(w) * h > session.pixelRate())
            session.slowUpdate = 1;
        DecodeRectangle();
        // Also after a failure part-way: what was written before it shows.
        if (encoding == pseudoEncodingRichCursor || encoding == pseudoEncodingXCursor) {
            markCursorChanged();
        } else {
            markFrameDamage(x, y, w, h);
        }
    }
    if (session.connectionState() != ConnectionState::receivingRectangles) return;
    session.rectsRemaining = static_cast<int16_t>(session.rectsRemaining() - 1);
    if (session.rectsRemaining() == 0) endOfUpdate(ConnectionState::receivingRectangles);
}
} // namespace

void rectangleStep() {
    receiveRectangle();
    applyLinkFailure();
}

void setFileTransferHandler(void (*handler)(), void (*reset)()) {
    fileTransferHandler = handler ? handler : noFileTransfer;
    fileTransferReset = reset;
}

void resetMessageLoop() {
    heldType = kNoHeldType;
    if (fileTransferReset) fileTransferReset();
}

void messageLoopStep() {
    switch (session.connectionState.acquire()) {
    case ConnectionState::ready:
    case ConnectionState::handlingMessage:
        readMessage();
        break;
    case ConnectionState::receivingRectangles:
        rectangleStep();
        break;
    case ConnectionState::updateComplete:
        updateComplete();
        break;
    default:
        platSleep(kIdleSleepMs);
        break;
    }
    applyLinkFailure();
}
