#include "net/transport.h"

#include "platform/platform.h"
#include "state/session_state.h"

#include <mutex>

uint8_t headerBuffer[kHeaderBufferSize];
uint8_t bulkBuffer[kBulkBufferSize];
uint32_t abortHoldMs = 1000;

namespace {
std::mutex sendLock;
thread_local bool onConnectionThread = false;
// Each thread's failure, until its step (or the UI's send) applies it.
thread_local LinkFailure recordedFailure;

int socketNow() {
    return session.connectionSocket.acquire();
}

void countReceived(int got) {
    addTraffic(&TrafficCounters::bytesReceived, static_cast<uint32_t>(got));
}

// A receive failed: an abort if someone aborted (the remaining count was set
// to -1), a socket failure otherwise. Either way the caller stops.
int failReceive(const char* message) {
    recordLinkFailure(session.recvRemaining() <= 0 ? LinkFailureKind::aborted
                                                   : LinkFailureKind::socketFailed,
                      message);
    int32_t left = session.recvRemaining();
    return left == 0 ? -1 : left;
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

void writeAbortMarks() {
    session.refreshPhase = RefreshPhase::fullDue;
    session.connectionState = ConnectionState::dropped;
    session.recvRemaining = -1;
    session.sendRemaining = -1;
}

void holdAbortMarks() {
    uint32_t start = platTicks();
    while (platTicks() - start < abortHoldMs) {
        writeAbortMarks();
        platSleep(1);
    }
}

// The marks go up before the socket ends, so that the call it wakes on the
// other thread sees an abort rather than a failure to report.
void endLink(ConnectionState state) {
    if (isActive(state)) writeAbortMarks();
    if (hasSocket(state)) endConnectionSocket(mayBeConnected(state));
}

void recordLinkFailure(LinkFailureKind kind, const char* message) {
    const ConnectionState state = session.connectionState();
    if (recordedFailure.kind == LinkFailureKind::none) recordedFailure = {kind, message, state};
    // A send of the UI thread is ended by its caller: a close there may be a
    // refusal that the connection thread's receive is left to judge.
    if (onConnectionThread) endLink(state);
}

void recordProtocolError(const char* message) {
    recordLinkFailure(LinkFailureKind::protocolError, message);
}

LinkFailure takeLinkFailure() {
    const LinkFailure failure = recordedFailure;
    recordedFailure = LinkFailure{};
    return failure;
}

void setConnectionThread(bool isConnectionThread) {
    onConnectionThread = isConnectionThread;
}

void endConnectionSocket(bool shutDownFirst) {
    int sock = session.connectionSocket.acquire();
    if (sock < 0) return;
    if (!onConnectionThread) {
        platShutdown(sock);
        return;
    }
    if (shutDownFirst) platShutdown(sock); // a UI send blocked under the lock returns
    std::lock_guard<std::mutex> hold(sendLock);
    sock = session.connectionSocket.value.exchange(-1, std::memory_order_acq_rel);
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
    if (result < 0)
        recordLinkFailure(stillWanted ? LinkFailureKind::socketFailed : LinkFailureKind::aborted,
                          "Failed in send exact.");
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
    return session.connectionState() == ConnectionState::receivingRectangles ? value : 0;
}
