#include "transfer/copy_start.h"

#include "input/input_state.h"
#include "input/keys.h"
#include "rfb/connection_end.h"
#include "state/session_state.h"
#include "transfer/transfer_steps.h"

namespace {
constexpr const char* kHeading = "File copy";
constexpr const char* kUnavailable = "File copy is not available in this version.";

void beginCopy(Field<int32_t>* direction) {
    releaseModifiers();
    input.keypadDragging = 0;
    TrafficCounters totals, snapshot;
    readTraffic(&totals, &snapshot);
    transferReceivedAtStart = totals.bytesReceived;
    session.remoteBrowserPos = 0;
    *direction = 1;
    // No request goes out: the main loop would hand the connection to a
    // transfer step that cannot send it, and nothing would answer. A page
    // that waits for the user keeps the connection idle instead.
    session.transferState = TransferState::idle;
    setErrorText(session.errorHeading, kHeading);
    setErrorText(session.errorFootnote, "");
    showErrorPageNow(kUnavailable);
}
} // namespace

void beginCopyFromServer() {
    beginCopy(&session.transfer.copyFromServer);
}

void beginCopyToServer() {
    beginCopy(&session.transfer.copyToServer);
}
