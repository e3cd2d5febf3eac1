#include "fuzz/fuzz_connection.h"

#include "decode/decoder_state.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/transport.h"
#include "shell/session_state.h"

#include <cstring>

void openFuzzConnection(const uint8_t* bytes, size_t count, int16_t connectionState) {
    static bool ready = [] {
        abortHoldMs = 0; // no second thread can race an abort
        setConnectionThread(true);
        return true;
    }();
    (void)ready;
    session.viewerPage = -2; // nothing is reported, so nothing waits for a user
    session.transferState = 0;
    session.sessionCommand = 0;
    session.appRunning = 1;
    resetDecoderState();
    memset(bulkBuffer, 0, sizeof bulkBuffer);
    memset(headerBuffer, 0, sizeof headerBuffer);
    headlessUseMemoryPeer(bytes, count);
    connectionSocket = platSocketOpen();
    session.connectionState = connectionState;
}
