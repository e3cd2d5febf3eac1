#include "transfer/copy_start.h"

#include "input/input_state.h"
#include "input/keys.h"
#include "state/session_state.h"
#include "transfer/copy_record.h"
#include "transfer/local_files.h"
#include "transfer/transfer_steps.h"

namespace {
// Kept free on every store: a file that would fill it to the last bytes is refused.
constexpr int64_t kFreeMargin = 1024;

int64_t lessMargin(int64_t free) {
    return free > kFreeMargin ? free - kFreeMargin : 0;
}

void beginCopy() {
    releaseModifiers();
    input.keypadDragging = 0;
    TrafficCounters totals, snapshot;
    readTraffic(&totals, &snapshot);
    transferReceivedAtStart = totals.bytesReceived;
    session.transfer.transferError = TransferError::none;
}

// Every storage card's free space may raise maxLocalFree.
void cardSpace(const LocalEntry& entry, void* context) {
    if (!entry.card) return;
    auto* largest = static_cast<int64_t*>(context);
    const int64_t free = cardFreeSpace(entry.name);
    if (free > *largest) *largest = free;
}

// The copy's shared start, once its direction is set.
void askForAccess() {
    session.remotePageStart = 0;
    copy.browserSelection = kSelectNone;
    session.transfer.transferredBytes = -1;
    session.transfer.targetExists = 0;
    session.transferState.release(TransferState::accessDue);
}
} // namespace

void beginCopyFromServer() {
    beginCopy();
    const int64_t rootFree = localFreeSpace(0);
    if (rootFree < 0) {
        session.transferState = TransferState::idle;
        session.transfer.transferError = TransferError::localDrivesFailed;
        session.screenState = ScreenState::downloadFailed;
        return;
    }
    int64_t largest = rootFree;
    copy.localFreeHere = lessMargin(rootFree);
    listLocalDirectory(0, cardSpace, &largest);
    copy.maxLocalFree = lessMargin(largest);
    session.transfer.copyFromServer = 1;
    askForAccess();
}

void beginCopyToServer() {
    beginCopy();
    session.transfer.copyToServer = 1;
    askForAccess();
}
