// The upload: the server's answer to the offer, then the whole file in
// 4096-byte blocks within this one call, and its end or abort.
#include "net/rfb_numbers.h"
#include "net/transport.h"
#include "platform/platform.h"
#include "transfer/local_files.h"
#include "transfer/transfer_header.h"
#include "transfer/transfer_wire.h"

#include <algorithm>

namespace {
uint8_t block[kFileTransferHeaderSize + ftUploadBlock]; // conn only

void closeSource() {
    platFileClose(takeLocalFile());
}

// Sends the file until it ends, a read fails, the user cancels or the link goes.
void sendBlocks() {
    const int file = session.transfer.localFile();
    const int64_t total = session.transfer.transferSize();
    int64_t sent = 0;
    while (session.transfer.transferError() == TransferError::none &&
           session.connectionState() == ConnectionState::handlingMessage) {
        // Never more than announced, should the file have grown.
        const int want = static_cast<int>(std::min<int64_t>(ftUploadBlock, total - sent));
        const int count =
            want > 0 ? readSourceFile(file, block + kFileTransferHeaderSize, want) : 0;
        if (count < 0) {
            failTransfer(TransferError::sourceReadFailed);
            return;
        }
        if (count > 0) {
            composeHeader({.kind = ftUploadData,
                           .param = ftParamNone,
                           .size = ftRaw,
                           .length = static_cast<uint32_t>(count)},
                          block);
            if (sendExact(block, kFileTransferHeaderSize + count)) return;
            sent += count;
            session.transfer.transferredBytes = sent;
        }
        if (count < ftUploadBlock) return;
    }
}
} // namespace

void handleUploadAnswer(const IncomingHeader& header) {
    session.transfer.transferredBytes = 0;
    bool refused = header.length == 0;
    if (!refused) {
        if (recvDiscard(header.length)) return;
        refused = header.size == ftRefused;
    }
    if (refused) {
        closeSource();
        session.transfer.transferError = TransferError::remoteCreateFailed;
        endTransfer(ScreenState::uploadFailed);
        exchangeDone();
        return;
    }
    sendBlocks();
    closeSource();
    if (session.connectionState() != ConnectionState::handlingMessage) return;
    if (session.transfer.transferError() == TransferError::none) {
        if (sendTransferHeader({.kind = ftUploadEnd, .size = 0, .length = 0})) return;
        endTransfer(ScreenState::uploadDone);
    } else {
        // A cancel or a failed read.
        endTransfer(ScreenState::uploadFailed);
        if (sendTransferHeader({.kind = ftUploadAbort, .size = 0, .length = 0})) return;
    }
    exchangeDone();
}
