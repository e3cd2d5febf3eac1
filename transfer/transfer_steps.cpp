/*
 * Drives a copy forward from the UI side. startTransferRequest turns a "due" state into the
 * request that the server must answer, and transferFollowUps picks up the resulting state once the
 * connection is ready again. A follow-up either goes idle with a page for the user or sets the
 * next due state, which startTransferRequest then has to be given.
 */
#include "transfer/transfer_steps.h"

#include "input/keys.h"
#include "platform/platform.h"
#include "rfb/connection_end.h"
#include "transfer/copy_record.h"
#include "transfer/local_directory.h"
#include "transfer/transfer_requests.h"

TrafficPair transferReceivedAtStart;

namespace {
// How long libvncServer's own access request may stay unanswered.
constexpr uint32_t kAccessProbeWaitMs = 2000;

void accessAnswered() {
    if (!session.transfer.accessGranted()) {
        session.transferState = TransferState::idle;
        setErrorText(session.errorHeading, "Permission denied");
        setErrorText(session.errorFootnote, "Tap RETRY to continue");
        showErrorPageNow("No file access to server");
    } else if (session.transfer.copyFromServer()) {
        // Only a copy from the server needs a remote listing now; the other direction starts with
        // the local directory and sends nothing.
        session.transferState = TransferState::listingDue;
        session.screenState = ScreenState::remoteBrowser;
    } else {
        session.transferState = TransferState::idle;
        readLocalDirectory();
    }
}

void existenceChecked() {
    // The count stays 0 unless a listed file matched targetName exactly; a match leaves the choice
    // to the user before anything is sent.
    if (session.transfer.targetExists() < 1) {
        releaseModifiers();
        session.transferState = TransferState::uploadDue;
        session.screenState = ScreenState::uploadStart;
    } else {
        session.transferState = TransferState::idle;
        session.screenState = ScreenState::transferConfirm;
    }
}

// A server that never answers the second access request gets the refusal page.
void accessProbeTimeout() {
    const uint32_t sent = session.transfer.accessProbeTick();
    // A tick of 0 means no second request is pending. With one sent at 1000, a call at 2999 still
    // waits and one at 3000 gives up.
    if (sent == 0 || platTicks() - sent < kAccessProbeWaitMs) return;
    TransferState expected = TransferState::accessSent;
    session.transfer.accessGranted = 0;
    session.transferState.value.compare_exchange_strong(expected, TransferState::accessAnswered);
}
} // namespace

void startTransferRequest(TransferState transferState) {
    switch (transferState) {
    case TransferState::accessDue:
        requestTransferAccess();
        break;
    case TransferState::listingDue:
        requestRemoteListing();
        break;
    case TransferState::downloadDue:
        startDownload();
        break;
    case TransferState::uploadDue:
        startUpload();
        break;
    default:
        break;
    }
}

void transferFollowUps() {
    if (!session.appRunning()) return;
    // Acquired: the thread's answer comes with the copy record it filled.
    const TransferState state = session.transferState.acquire();
    // This changes the shared state but not the local copy, so the refusal is handled on a later
    // call.
    if (state == TransferState::accessSent) accessProbeTimeout();
    // The connection thread publishes a result before it calls exchangeDone; waiting for ready
    // keeps the next step from starting inside the old exchange.
    if (session.connectionState() != ConnectionState::ready) return;
    switch (state) {
    case TransferState::accessAnswered:
        accessAnswered();
        break;
    case TransferState::listingReceived:
        session.transferState = TransferState::idle;
        session.screenState = ScreenState::remoteBrowser;
        break;
    case TransferState::existenceChecked:
        existenceChecked();
        break;
    default:
        break;
    }
}
