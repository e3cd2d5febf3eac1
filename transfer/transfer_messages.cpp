#include "transfer/transfer_messages.h"

#include "net/rfb_numbers.h"
#include "net/transport.h"
#include "platform/platform.h"
#include "rfb/connection_end.h"
#include "state/session_state.h"
#include "transfer/transfer_header.h"
#include "transfer/transfer_wire.h"

namespace {
// libvncserver's own access request on this connection (conn only).
struct AccessProbe {
    bool sent = false;     // once sent, a late kind 14 is its answer and is ignored
    bool awaiting = false; // no answer yet
};
AccessProbe probe;

// Its answer gives up waiting.
void probeAnswered() {
    probe.awaiting = false;
    session.transfer.accessProbeTick = 0;
}

void accessAnswered(bool granted) {
    session.transfer.accessGranted = granted ? 1 : 0;
    session.transferState.release(TransferState::accessAnswered);
}

// libvncserver refuses the access check by its old meaning; a server that
// announced 3.6 is asked once more in its own words.
void sendAccessProbe() {
    const uint32_t now = platTicks();
    session.transfer.accessProbeTick = now == 0 ? 1 : now;
    probe.sent = true;
    probe.awaiting = true;
    sendTransferHeader(
        {.kind = ftAccessCheck, .param = ftParamLibvncAccess, .size = 0, .length = 0});
}

void accessAnswer(const IncomingHeader& header) {
    if (recvDiscard(header.length)) return;
    if (probe.awaiting) {
        probeAnswered(); // a kind 7 answer to the probe refuses
        accessAnswered(false);
    } else if (header.size != ftRefused) {
        accessAnswered(true);
    } else if (session.serverMinorVersion() == 6) {
        sendAccessProbe();
    } else {
        accessAnswered(false);
    }
    exchangeDone();
}

void libvncAccessAnswer(const IncomingHeader& header) {
    if (recvDiscard(header.length)) return;
    // After the UI has given up, the answer comes too late.
    if (probe.awaiting && session.transferState() == TransferState::accessSent) {
        probeAnswered();
        const bool granted = header.size != ftRefused;
        if (granted) session.transfer.libvncDialect = 1;
        accessAnswered(granted);
    }
    probe.awaiting = false;
    exchangeDone();
}

// A message outside an exchange that is still harmless: the late answer to a
// probe, or libvncserver answering the abort of an upload whose writing had
// already failed on its side.
bool ignoredOutsideExchange(const IncomingHeader& header, TransferState state) {
    if (header.kind != ftAccessAnswer) return false;
    if (probe.awaiting) {
        probe.awaiting = false;
        return true;
    }
    return session.transfer.libvncDialect() != 0 && state == TransferState::idle &&
           header.size == ftRefused;
}
} // namespace

void handleTransferMessage() {
    if (recvExact(headerBuffer + 1, kFileTransferHeaderSize - 1)) return;
    const IncomingHeader header = parseIncomingHeader(headerBuffer);
    const TransferState state = session.transferState.acquire();
    if (takeTransferRequest()) {
        // A new request: nothing of an exchange cut short is held over.
        resetListing();
        resetDownload();
        // A new access check, perhaps on a new connection: no probe of an
        // earlier one is awaited any more.
        if (state == TransferState::accessSent) probe.awaiting = false;
    }
    if (header.kind == ftLibvncAccessAnswer && probe.sent) {
        libvncAccessAnswer(header);
        return;
    }
    switch (state) {
    case TransferState::accessSent:
        if (header.kind == ftAccessAnswer) {
            accessAnswer(header);
        } else {
            refuseTransferMessage(header);
        }
        return;
    case TransferState::drivesRequested:
    case TransferState::directoriesRequested:
    case TransferState::filesRequested:
    case TransferState::existenceCheck:
        handleListingMessage(header);
        return;
    case TransferState::downloading:
        handleDownloadMessage(header);
        return;
    case TransferState::uploading:
        if (header.kind == ftUploadAnswer) {
            handleUploadAnswer(header);
        } else {
            refuseTransferMessage(header);
        }
        return;
    default:
        if (ignoredOutsideExchange(header, state)) {
            if (recvDiscard(header.length)) return;
            exchangeDone();
            return;
        }
        fatalProtocolError("Unexpected file transfer message");
        return;
    }
}

void resetTransferProtocol() {
    probe = {};
    resetListing();
    resetDownload();
}
