#include "rfb/transport.h"

#include "platform/platform.h"
#include "rfb/scale_refusal.h"
#include "shell/session_state.h"
#include "shell/transfer_files.h"

#include <mutex>

uint8_t headerBuffer[kHeaderBufferSize];
uint8_t bulkBuffer[kBulkBufferSize];
std::atomic<int> connectionSocket{-1};
uint32_t abortHoldMs = 1000;

namespace {
std::mutex sendLock;
thread_local bool onConnectionThread = false;

constexpr const char* kErrorHeading = "Pocket PC error";
constexpr const char* kErrorFootnote = "Connection failed";

int socketNow() {
    return connectionSocket.load(std::memory_order_acquire);
}

void countReceived(int got) {
    addTraffic(&TrafficCounters::bytesReceived, static_cast<uint32_t>(got));
}

// A receive failed: quiet if someone aborted (the remaining count was set to
// -1), reported otherwise. Either way the caller stops.
int failReceive(const char* message) {
    if (session.recvRemaining() <= 0) {
        abortConnection();
    } else {
        reportSocketFailure(message);
    }
    int32_t left = session.recvRemaining();
    return left == 0 ? -1 : left;
}

void writeAbortMarks() {
    session.refreshPhase = 2;
    session.connectionState = -1;
    session.recvRemaining = -1;
    session.sendRemaining = -1;
}

// Keeps the abort marks in place for a second, so that a store racing from the
// other thread cannot survive the abort.
void holdAbortMarks() {
    uint32_t start = platTicks();
    while (platTicks() - start < abortHoldMs) {
        writeAbortMarks();
        platSleep(1);
    }
}

// The marks go up before the socket ends, so that the call it wakes on the
// other thread sees an abort rather than a failure to report.
void endAbortedConnection(int16_t state) {
    writeAbortMarks();
    if (state > 0 && session.appRunning()) endConnectionSocket(state > 1);
    holdAbortMarks();
}

void fillErrorText(const char* message) {
    setErrorText(session.errorHeading, kErrorHeading);
    setErrorText(session.errorMessage, message);
    setErrorText(session.errorFootnote, kErrorFootnote);
}

// Sends under the lock. 0 on success; 1 if the abort mark stopped it; -1 on a
// socket failure, with `stillWanted` telling whether nobody had aborted.
int sendLocked(const uint8_t* data, int32_t n, bool* stillWanted) {
    std::lock_guard<std::mutex> hold(sendLock);
    session.sendRemaining = n;
    int32_t own = n;
    int32_t sent = 0;
    while (own > 0) {
        if (session.sendRemaining() == -1) return 1;
        int put = platSend(socketNow(), data + sent, own);
        if (put <= 0) {
            *stillWanted = session.sendRemaining() > 0;
            return -1;
        }
        own -= put;
        sent += put;
        session.sendRemaining = own;
        addTraffic(&TrafficCounters::bytesSent, static_cast<uint32_t>(put));
    }
    return 0;
}
} // namespace

void setConnectionThread(bool isConnectionThread) {
    onConnectionThread = isConnectionThread;
}

void endConnectionSocket(bool shutDownFirst) {
    int sock = connectionSocket.load(std::memory_order_acquire);
    if (sock < 0) return;
    if (!onConnectionThread) {
        platShutdown(sock);
        return;
    }
    if (shutDownFirst) platShutdown(sock); // a UI send blocked under the lock returns
    std::lock_guard<std::mutex> hold(sendLock);
    sock = connectionSocket.exchange(-1, std::memory_order_acq_rel);
    if (sock >= 0) platClose(sock);
}

namespace {
// Receives n bytes, keeping the count in recvRemaining so that an abort from
// the other thread ends the loop. With tooLongIsWhole, a receive failing with
// "message too long" counts as the rest of the n bytes.
int receiveAll(uint8_t* into, int32_t n, bool tooLongIsWhole, const char* failure) {
    session.recvRemaining = n;
    int32_t received = 0;
    for (;;) {
        int32_t want = session.recvRemaining();
        if (want <= 0) break;
        int got = platRecv(socketNow(), into + received, want);
        if (got < 0 && tooLongIsWhole && platSocketError() == kSocketMessageTooLong) got = want;
        if (got <= 0) return failReceive(failure);
        session.recvRemaining = want - got;
        received += got;
        countReceived(got);
    }
    return session.recvRemaining() == 0 ? 0 : -1;
}
} // namespace

int recvExact(void* buffer, int32_t n) {
    if (n <= 0) return n;
    return receiveAll(static_cast<uint8_t*>(buffer), n, false, "Failed in receive exact.");
}

int recvDiscard(uint32_t n) {
    // Unsigned: an announced length may be anything up to 2^32 - 1.
    if (n <= kBulkBufferSize) return recvExact(bulkBuffer, static_cast<int32_t>(n));
    for (uint32_t rest = n; rest > 0;) {
        int32_t chunk = rest < kBulkBufferSize ? static_cast<int32_t>(rest) : kBulkBufferSize;
        if (receiveAll(bulkBuffer, chunk, true, "Failed in receive all.")) return -1;
        rest -= static_cast<uint32_t>(chunk);
    }
    return 0;
}

int sendExact(const void* data, int32_t n) {
    bool stillWanted = false;
    int result = sendLocked(static_cast<const uint8_t*>(data), n, &stillWanted);
    if (result < 0) {
        if (stillWanted) {
            reportSocketFailure("Failed in send exact.");
        } else {
            abortConnection();
        }
    }
    return result;
}

int sendExactUi(const void* data, int32_t n) {
    bool stillWanted = false;
    int result = sendLocked(static_cast<const uint8_t*>(data), n, &stillWanted);
    if (result < 0 && stillWanted && scaleRefusalWatched()) {
        // The connection thread meets the same close in its receive and decides
        // there whether it is the server refusing SetScale; the shutdown makes
        // sure its receive returns.
        endConnectionSocket(true);
        return result;
    }
    if (result < 0) {
        abortConnectionUi();
        if (stillWanted) {
            setErrorText(session.errorHeading, kErrorHeading);
            setErrorText(session.errorFootnote, kErrorFootnote);
            showErrorPageNow("Failed in send exact.");
        }
    }
    return result;
}

uint32_t readCompactLength() {
    uint8_t b = 0;
    if (recvExact(&b, 1)) return 0;
    uint32_t value = b & 0x7Fu;
    if (b & 0x80u) {
        if (recvExact(&b, 1)) return 0;
        value += static_cast<uint32_t>(b & 0x7Fu) << 7;
        if (b & 0x80u) {
            if (recvExact(&b, 1)) return 0;
            value += static_cast<uint32_t>(b) << 14;
        }
    }
    return session.connectionState() == 12 ? value : 0;
}

void abortConnection() {
    if (session.viewerPage() < 0) {
        // No connection page is shown, so nothing is reported and the transfer
        // pages are not involved; but a live socket must still end here, or the
        // thread would go on calling it after a failure.
        int16_t state = session.connectionState();
        if (state >= 0) {
            writeAbortMarks();
            endConnectionSocket(state > 1);
        }
        return;
    }
    abandonTransferFiles();
    endAbortedConnection(session.connectionState());
}

void abortConnectionUi() {
    int16_t state = session.connectionState();
    if (session.viewerPage() < 0 || state < 0) return;
    abandonTransferFiles();
    endAbortedConnection(state);
}

void fatalProtocolError(const char* message) {
    if (session.connectionState() < 0 || session.viewerPage() < 0) {
        // Nothing to report, but the socket is finished all the same.
        if (session.connectionState() >= 0) abortConnection();
        return;
    }
    abortConnection();
    showErrorPage(message);
}

void reportSocketFailure(const char* message) {
    if (!restartWithoutScaling()) fatalProtocolError(message);
}

void showErrorPage(const char* message) {
    if (!session.appRunning()) return;
    int32_t screen = session.screenState();
    if (screen == 1 || screen == -1 || session.viewerPage() < 0) return;
    fillErrorText(message);
    session.screenState.release(1);
    while (session.screenState.acquire() != 0 && session.appRunning())
        platSleep(100);
}

void showErrorPageNow(const char* message) {
    if (!session.appRunning()) return;
    int32_t screen = session.screenState();
    if (screen == 1 || screen == -1) return;
    setErrorText(session.errorMessage, message);
    session.screenState.release(1);
}
