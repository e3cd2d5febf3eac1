#include "fuzz/fuzz_connection.h"

#include "decode/decoder_state.h"
#include "net/transport.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "state/session_state.h"

#include <cstring>

void openFuzzConnection(const uint8_t* bytes, size_t count, ConnectionState connectionState) {
    static bool ready = [] {
        headlessSkipSleeps(true);
        abortHoldMs = 0; // no second thread can race an abort
        setConnectionThread(true);
        return true;
    }();
    (void)ready;
    resetState();
    takeLinkFailure(); // the decoders' last failure, left unapplied by the rectangle targets
    session.viewerPage = ViewerPage::chooser; // nothing is reported, so nothing waits for a user
    resetDecoderState();
    memset(bulkBuffer, 0, sizeof bulkBuffer);
    memset(headerBuffer, 0, sizeof headerBuffer);
    headlessUseMemoryPeer(bytes, count);
    session.connectionSocket = platSocketOpen();
    session.connectionState = connectionState;
}
