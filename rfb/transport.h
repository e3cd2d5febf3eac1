// Exact-length receive and send over the connection's one socket, with traffic
// counting, and the three ways a failure ends a connection.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int kHeaderBufferSize = 16384;
constexpr int kBulkBufferSize = 163840;

extern uint8_t
    headerBuffer[kHeaderBufferSize];        // message headers, version, challenge, transfer packets
extern uint8_t bulkBuffer[kBulkBufferSize]; // rectangle payloads and drained data

// The connection's socket, replaced at each connection; -1 when there is none.
extern std::atomic<int> connectionSocket;
// How long an abort keeps rewriting its marks over racing stores. Fuzzing,
// with no second thread, sets it to 0.
extern uint32_t abortHoldMs;

// Connection thread. 0 when n bytes arrived; -1 on failure or abort (already
// reported); n itself when n is not positive.
int recvExact(void* buffer, int32_t n);
// Connection thread. Receives n bytes into bulkBuffer and drops them.
int recvDiscard(uint32_t n);
// Connection thread / UI thread. Each call sends one whole message under the send lock.
int sendExact(const void* data, int32_t n);
int sendExactUi(const void* data, int32_t n);
// Tight's compact length; 0 once ConnectionState is no longer 12.
uint32_t readCompactLength();

// Quiet end of the connection (connection thread, and UI cancel paths).
void abortConnection();
// The UI thread's variant: does nothing when no connection is up.
void abortConnectionUi();
// Aborts and raises the error page with the message, waiting for the user.
void fatalProtocolError(const char* message);
// Connection thread: a receive or send found the socket closed or failed. The
// error page with the message, unless the close is a server refusing SetScale
// (then the connection starts over without it, see rfb/scale_refusal.h).
void reportSocketFailure(const char* message);
// Connection thread: raises the error page and waits until it is dismissed.
void showErrorPage(const char* message);
// UI thread: raises the error page without waiting (heading and footnote are the caller's).
void showErrorPageNow(const char* message);

// Ends the connection's socket from whichever thread runs this. Only the
// connection thread closes it, under the send lock, so that no call on either
// thread can be using the descriptor meanwhile; from the UI thread it is shut
// down, which makes a blocked call return, and the connection thread closes it
// when it next passes through ConnectionState -1 or 0.
void endConnectionSocket(bool shutDownFirst);
// Marks the calling thread as the connection thread (or not).
void setConnectionThread(bool isConnectionThread);
