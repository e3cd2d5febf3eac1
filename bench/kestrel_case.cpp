#include "bench/kestrel_case.h"

#include "bench/loopback_sender.h"
#include "decode/decoder_state.h"
#include "decode/frame_buffer.h"
#include "net/transport.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/message_loop.h"
#include "state/session_state.h"

namespace {
// The connection as the handshake leaves it for a 1024x768 screen, with the
// update waiting in the in-memory peer. Like a new socket, it starts the
// inflate streams afresh: the recording begins with the connection's first
// update. Releasing the old streams is the end of the last connection, not
// part of decoding this one, so callers keep it out of the timing; each
// stream's initialisation on first use stays in. With a socket (>= 0) the
// update comes through it instead.
void arm(const Stream& s, int socket = -1) {
    setConnectionThread(true);
    resetState();
    session.remoteWidth = kStreamWidth;
    session.remoteHeight = kStreamHeight;
    session.bytesPerPixel = static_cast<uint8_t>(s.bytesPerPixel);
    resetDecoderState();
    if (socket >= 0) {
        headlessUseRealSockets();
        session.connectionSocket = socket;
    } else {
        headlessUseMemoryPeer(s.bytes.data(), s.bytes.size());
        session.connectionSocket = platSocketOpen();
    }
    session.connectionState = ConnectionState::ready;
}

bool decodeToTheEnd() {
    ConnectionState state;
    while ((state = session.connectionState()) != ConnectionState::updateComplete &&
           isActive(state))
        messageLoopStep();
    return state == ConnectionState::updateComplete;
}
} // namespace

// The type byte is read in ready and the loop runs until the end-of-update
// rule has put it in updateComplete.
bool kestrelDecodeOnce(const Stream& s) {
    fillColourTables(true);
    arm(s);
    return decodeToTheEnd();
}

void kestrelCase(benchmark::State& state, const Stream* s) {
    // A stream the loop does not take to its end would time an error path.
    if (!s->error.empty()) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    if (!kestrelDecodeOnce(*s)) {
        state.SkipWithError("it does not decode to the end");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        arm(*s);
        state.ResumeTiming();
        while (session.connectionState() != ConnectionState::updateComplete)
            messageLoopStep();
    }
    countProcessed(state, *s);
}

void kestrelLoopbackCase(benchmark::State& state, const Stream* s) {
    if (!s->error.empty()) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    LoopbackSender sender;
    if (!sender.open(&s->bytes)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    fillColourTables(true);
    arm(*s, sender.socket());
    sender.sendOnce();
    if (!decodeToTheEnd()) {
        state.SkipWithError("it does not decode to the end");
    } else {
        for (auto _ : state) {
            state.PauseTiming();
            arm(*s, sender.socket());
            state.ResumeTiming();
            sender.sendOnce();
            if (!decodeToTheEnd()) {
                state.SkipWithError("a later pass failed");
                break;
            }
        }
    }
    session.connectionSocket = -1; // the sender closes it
    countProcessed(state, *s);
}
