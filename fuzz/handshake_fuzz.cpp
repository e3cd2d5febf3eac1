// Feeds arbitrary server bytes to the handshake, from the version line to the
// connected state, with and without a password.
#include "net/transport.h"
#include "platform/headless/headless.h"
#include "rfb/connection.h"
#include "rfb/server_target.h"
#include "state/session_state.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        headlessSkipSleeps(true);
        abortHoldMs = 0;
        setConnectionThread(true);
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    resetState();
    session.settings.scalingOff = data[0] & 1;
    session.settings.optimiseFor = (data[0] >> 1) % 3;
    session.settings.colour16 = (data[0] >> 3) & 1;
    setTargetPassword((data[0] & 0x10) ? "secret" : "");
    session.viewerPage = ViewerPage::chooser; // nothing is reported, so nothing waits for a user
    headlessUseMemoryPeer(data + 1, size - 1);
    session.connectionState = ConnectionState::openSocket;
    // Socket, connect, then the server's bytes until connected or failed.
    for (int steps = 0; steps < 64; ++steps) {
        if (!isHandshaking(session.connectionState())) break;
        connectionStep();
    }
    endConnectionSocket(true);
    return 0;
}
