// Exact-length receive and send over the connection's one socket, with traffic
// counting, the abort marks and the limits on a silent server. Receives go
// through an inbox that each socket receive fills with as much as the socket
// has; its bytes belong to that socket and are dropped when the socket ends
// or is shut down. A failure is recorded here and the link ended; what it
// means (a quiet end, the error page, a restart) is decided in
// rfb/connection_end.h.
#pragma once
#include "state/states.h"

#include <atomic>
#include <cstdint>

constexpr int kHeaderBufferSize = 16384;
constexpr int kBulkBufferSize = 163840;

extern uint8_t
    headerBuffer[kHeaderBufferSize];        // message headers, version, challenge, transfer packets
extern uint8_t bulkBuffer[kBulkBufferSize]; // rectangle payloads and drained data

// How long an abort keeps rewriting its marks over racing stores. Fuzzing,
// with no second thread, sets it to 0.
extern uint32_t abortHoldMs;

// How long a silent server is waited for, in ms; 0 waits for ever. The
// handshake is bounded as a whole, from the socket's connect to the start of
// the first update; inside a message, each silence is bounded by the stall
// limit. Between messages a server may rightly say nothing for hours: the wait
// for a message's first byte has no bound once the first update has begun.
constexpr uint32_t kDefaultHandshakeLimitMs = 30000;
constexpr uint32_t kDefaultStallLimitMs = 60000;
// The user's limits (the command line's), before or while connections run.
void setSilenceLimits(uint32_t handshakeMs, uint32_t stallMs);
// What the error page says when a limit ends the connection.
constexpr const char* kHandshakeSilenceText = "Server did not answer.";
constexpr const char* kStallSilenceText = "Server stopped sending.";
// Connection thread: the handshake's clock starts (the socket has connected),
// and stops (the first update has begun, or a new socket is made).
void startHandshakeClock();
void stopHandshakeClock();

// Connection thread. 0 when n bytes arrived; -1 on failure or abort (recorded);
// n itself when n is not positive.
int recvExact(void* buffer, int32_t n);
// Connection thread: the first byte of a server message; 1 when it came, else
// platRecv's failure (0 or -1), and the byte is not counted (the caller counts
// it). recvRemaining is 1 meanwhile, so that an abort can be told from a close.
// Only while the handshake's clock runs is the wait bounded; a time out is
// recorded here (and the link ended), so the caller's own record is its echo.
int recvMessageStart(uint8_t* into);
// Connection thread. Receives n bytes into bulkBuffer and drops them.
int recvDiscard(uint32_t n);
// Either thread: one whole message under the send lock. 0 on success; 1 if an
// abort stopped it before a byte went; -1 on failure (recorded).
int sendExact(const void* data, int32_t n);
// Tight's compact length; 0 once ConnectionState is no longer receivingRectangles.
uint32_t readCompactLength();

// Why a link failed, as the transport saw it.
enum class LinkFailureKind : uint8_t {
    none,
    aborted,       // someone had aborted: the remaining count was no longer positive
    socketFailed,  // the socket closed or failed while its bytes were still wanted
    protocolError, // the protocol refused what arrived
    timedOut,      // the server was silent for longer than its limit
};
struct LinkFailure {
    LinkFailureKind kind = LinkFailureKind::none;
    const char* message = nullptr;                 // a static text, for the error page
    ConnectionState state = ConnectionState::idle; // when it happened, before the marks
};

// Records a failure for the calling thread, unless one already waits there
// (the first is the cause, the rest its echoes). On the connection thread the
// link ends at once, as an abort ends it: the code that runs on before the
// failure is applied meets a dropped connection and a closed socket.
void recordLinkFailure(LinkFailureKind kind, const char* message);
// What a decoder calls when the data makes no sense.
void recordProtocolError(const char* message);
// The calling thread's recorded failure, cleared; kind none when there is none.
LinkFailure takeLinkFailure();

// The abort marks: ConnectionState dropped, RefreshPhase fullDue and both
// remaining counts -1.
void writeAbortMarks();
// Keeps writing the marks for abortHoldMs, over stores racing from the other thread.
void holdAbortMarks();
// Connection thread: keeps writing the marks until the UI thread has begun two
// passes of its loop since they went up, so that every pass that may have read
// the state before them has ended; at most abortHoldMs.
void holdAbortMarksPastUiPasses();
// What every end of a live link does at once: the marks, if the state was
// active, and the end of its socket, if it had made one.
void endLink(ConnectionState state);

// Ends the connection's socket from whichever thread runs this. Only the
// connection thread closes it, under the send lock, so that no call on either
// thread can be using the descriptor meanwhile; from the UI thread it is shut
// down, which makes a blocked call return, and the connection thread closes it
// when it next passes through dropped or openSocket.
void endConnectionSocket(bool shutDownFirst);
// Marks the calling thread as the connection thread (or not).
void setConnectionThread(bool isConnectionThread);
