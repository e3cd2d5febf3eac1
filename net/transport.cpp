#include "net/transport.h"

#include "platform/platform.h"
#include "state/session_state.h"

#include <algorithm>
#include <cstring>
#include <mutex>

uint8_t headerBuffer[kHeaderBufferSize];
uint8_t bulkBuffer[kBulkBufferSize];
uint32_t abortHoldMs = 1000;

namespace {
std::mutex sendLock;
thread_local bool onConnectionThread = false;
std::atomic<uint32_t> handshakeLimitMs{kDefaultHandshakeLimitMs};
std::atomic<uint32_t> stallLimitMs{kDefaultStallLimitMs};
// The connection thread's handshake clock: on from the connect to the first update.
thread_local bool handshakeClockOn = false;
thread_local uint32_t handshakeStart = 0;
// Each thread's failure, until its step (or the UI's send) applies it.
thread_local LinkFailure recordedFailure;

int socketNow() {
    return session.connectionSocket.acquire();
}

// Each receive from the socket asks for as much as the inbox holds, so that a
// run of small reads (Hextile's tiles, a handshake's fields) costs one system
// call per batch. Only the connection thread touches it. A read at least as
// long as the inbox goes straight into its destination.
constexpr int kInboxSize = 32768;
uint8_t inboxBytes[kInboxSize];
struct Inbox {
    int readAt = 0, filledTo = 0;
    int socket = -1;        // whose bytes they are
    uint32_t uncounted = 0; // taken since bytesReceived was last added to
};
Inbox inbox;
// The socket the UI thread last shut down, until the connection thread ends
// it. Its bytes in the inbox are not handed out: the shut socket would not have.
std::atomic<int> shutSocket{-1};

// Bytes taken are added to bytesReceived once per socket receive (before the
// thread may block, and when a receive call that used the socket ends), not on
// every read: the counter lags by at most one batch, and never while idle.
void countTaken() {
    if (inbox.uncounted == 0) return;
    addTraffic(&TrafficCounters::bytesReceived, inbox.uncounted);
    inbox.uncounted = 0;
}

void dropInbox() {
    countTaken();
    inbox.readAt = inbox.filledTo = 0;
}

// Bytes of the current socket waiting in the inbox; a new socket or a
// shutdown since they came drops them.
int inboxWaiting() {
    if (inbox.readAt == inbox.filledTo) return 0;
    if (inbox.socket != socketNow() || inbox.socket == shutSocket.load(std::memory_order_relaxed)) {
        dropInbox();
        return 0;
    }
    return inbox.filledTo - inbox.readAt;
}

int takeFromInbox(uint8_t* into, int32_t want, int waiting) {
    const int n = std::min(waiting, want);
    memcpy(into, inboxBytes + inbox.readAt, static_cast<size_t>(n));
    inbox.readAt += n;
    inbox.uncounted += static_cast<uint32_t>(n);
    return n;
}

// One receive of the socket, waiting at most waitMs for its first byte, into
// the inbox with as much as the socket has. The inbox is empty. Its result,
// as platRecvWithin's.
int fillInbox(uint32_t waitMs) {
    countTaken();
    const int sock = socketNow();
    const int got = platRecvWithin(sock, inboxBytes, kInboxSize, waitMs);
    inbox.readAt = 0;
    inbox.filledTo = got > 0 ? got : 0;
    inbox.socket = sock;
    return got;
}

// What is left of the handshake's limit; for ever when it is off or 0.
uint32_t handshakeWait() {
    const uint32_t limit = handshakeLimitMs.load(std::memory_order_relaxed);
    if (!handshakeClockOn || limit == 0) return kPlatWaitForever;
    const uint32_t elapsed = platTicks() - handshakeStart;
    return elapsed >= limit ? 0 : limit - elapsed;
}

// The longest silence of one receive inside a message: the handshake's rest
// while its clock runs (its steps are all inside the one bound), else the stall limit.
uint32_t messageWait() {
    if (handshakeClockOn) return handshakeWait();
    const uint32_t limit = stallLimitMs.load(std::memory_order_relaxed);
    return limit == 0 ? kPlatWaitForever : limit;
}

const char* silenceText() {
    return handshakeClockOn ? kHandshakeSilenceText : kStallSilenceText;
}

// A receive failed: an abort if someone aborted (the remaining count was set
// to -1), else a silence past its limit or a socket failure. Either way the caller stops.
int failReceive(int got, const char* message) {
    const bool silent = got < 0 && platSocketError() == kSocketTimedOut;
    if (session.recvRemaining() <= 0) {
        recordLinkFailure(LinkFailureKind::aborted, message);
    } else if (silent) {
        recordLinkFailure(LinkFailureKind::timedOut, silenceText());
    } else {
        recordLinkFailure(LinkFailureKind::socketFailed, message);
    }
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

void setSilenceLimits(uint32_t handshakeMs, uint32_t stallMs) {
    handshakeLimitMs = handshakeMs;
    stallLimitMs = stallMs;
}

void startHandshakeClock() {
    handshakeStart = platTicks();
    handshakeClockOn = true;
}

void stopHandshakeClock() {
    handshakeClockOn = false;
}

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

void holdAbortMarksPastUiPasses() {
    const uint32_t seen = session.mainLoopPasses.acquire();
    const uint32_t start = platTicks();
    while (platTicks() - start < abortHoldMs) {
        writeAbortMarks();
        if (session.mainLoopPasses.acquire() - seen >= 2) break;
        platSleep(1);
    }
    writeAbortMarks(); // after the last store of those passes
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
    if (onConnectionThread) { // the next socket's bytes are its own
        dropInbox();
        shutSocket.store(-1, std::memory_order_relaxed);
    }
    int sock = session.connectionSocket.acquire();
    if (sock < 0) return;
    if (!onConnectionThread) {
        shutSocket.store(sock, std::memory_order_relaxed);
        platShutdown(sock);
        return;
    }
    if (shutDownFirst) platShutdown(sock); // a UI send blocked under the lock returns
    std::lock_guard<std::mutex> hold(sendLock);
    sock = session.connectionSocket.value.exchange(-1, std::memory_order_acq_rel);
    if (sock >= 0) platClose(sock);
}

namespace {
// Receives up to `want` bytes into `into` from the socket: straight there when
// the inbox would not hold them, else through the inbox. With tooLongIsWhole,
// a receive failing with "message too long" counts as all `want` bytes.
int receiveSome(uint8_t* into, int32_t want, bool tooLongIsWhole) {
    int got;
    if (want >= kInboxSize) {
        countTaken();
        got = platRecvWithin(socketNow(), into, want, messageWait());
    } else {
        got = fillInbox(messageWait());
        if (got > 0) return takeFromInbox(into, want, got);
    }
    if (got < 0 && tooLongIsWhole && platSocketError() == kSocketMessageTooLong) got = want;
    if (got > 0) inbox.uncounted += static_cast<uint32_t>(got);
    return got;
}

// Receives n bytes, keeping the count in recvRemaining so that an abort from
// the other thread ends the loop. Each piece comes from the inbox while it has
// bytes, else from the socket.
int receiveAll(uint8_t* into, int32_t n, bool tooLongIsWhole, const char* failure) {
    session.recvRemaining = n;
    int32_t received = 0;
    bool usedSocket = false;
    for (;;) {
        int32_t want = session.recvRemaining();
        if (want <= 0) break;
        int got = 0;
        if (const int waiting = inboxWaiting()) {
            got = takeFromInbox(into + received, want, waiting);
        } else {
            usedSocket = true;
            got = receiveSome(into + received, want, tooLongIsWhole);
            if (got <= 0) {
                countTaken();
                return failReceive(got, failure);
            }
        }
        session.recvRemaining = want - got;
        received += got;
    }
    if (usedSocket) countTaken();
    return session.recvRemaining() == 0 ? 0 : -1;
}
} // namespace

// The type byte is not counted here: the message loop counts it.
int recvMessageStart(uint8_t* into) {
    session.recvRemaining = 1;
    if (inboxWaiting() > 0) {
        *into = inboxBytes[inbox.readAt++];
        return 1;
    }
    const int got = fillInbox(handshakeWait());
    if (got > 0) {
        *into = inboxBytes[inbox.readAt++];
        return 1;
    }
    if (got < 0 && platSocketError() == kSocketTimedOut && session.recvRemaining() > 0)
        recordLinkFailure(LinkFailureKind::timedOut, kHandshakeSilenceText);
    return got;
}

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
