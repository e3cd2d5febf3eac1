#include "transfer/transfer_requests.h"

#include "net/rfb_numbers.h"
#include "platform/platform.h"
#include "rfb/connection_end.h"
#include "transfer/copy_record.h"
#include "transfer/local_files.h"
#include "transfer/transfer_header.h"
#include "transfer/transfer_wire.h"

#include <cstdint>
#include <cstring>

namespace {
// A request: the header, a path and, for libvncserver's upload offer, a ','
// and the high half of the size.
constexpr int kOfferTail = 1 + ftLibvncSizeHighBytes;
constexpr int kRequestSize = kFileTransferHeaderSize + kRemotePathSize + kOfferTail;
constexpr char kOfferSeparator = ',';

// The request goes out once its reply's state is published.
void sendRequest(const HeaderChange& change, const char* path, int length, TransferState awaits,
                 int tail = 0) {
    uint8_t message[kRequestSize] = {};
    composeHeader(change, message);
    memcpy(message + kFileTransferHeaderSize, path, static_cast<size_t>(length));
    if (tail > 0) message[kFileTransferHeaderSize + length] = kOfferSeparator;
    noteTransferRequest();
    session.transferState.release(awaits);
    sendUiMessage(message, kFileTransferHeaderSize + length + tail);
}

// A copy that ends before anything is sent: its page, and the connection back.
void endUnsent(TransferError error, ScreenState page) {
    session.transfer.transferError = error;
    session.screenState = page;
    session.transferState.release(TransferState::idle);
    advanceConnectionState(ConnectionState::handlingMessage, ConnectionState::ready);
}

int remoteDirectoryLength() {
    return static_cast<int>(strnlen(copy.remotePath[copy.remoteLevel], kPathLevelSize - 1));
}

void requestDirectory(TransferState awaits) {
    const int length = remoteDirectoryLength();
    if (!remotePathFits(length)) {
        // Never asked: libvncserver would not answer. The browser shows it empty.
        copy.remoteCount = 0;
        for (BrowserEntry& entry : copy.remoteEntries)
            entry.entryName[0] = 0;
        session.transferState.release(awaits == TransferState::existenceCheck
                                          ? TransferState::existenceChecked
                                          : TransferState::listingReceived);
        advanceConnectionState(ConnectionState::handlingMessage, ConnectionState::ready);
        return;
    }
    sendRequest(
        {.kind = ftListRequest, .param = ftParamDirectory, .length = static_cast<uint32_t>(length)},
        copy.remotePath[copy.remoteLevel], length, awaits);
}
} // namespace

bool remotePathFits(int length) {
    return !remotePathTooLong(length);
}

void requestTransferAccess() {
    sendRequest({.kind = ftAccessCheck, .param = ftParamNone, .size = 0, .length = 0}, "", 0,
                TransferState::accessSent);
}

void requestRemoteListing() {
    if (copy.remoteLevel == 0) {
        sendRequest({.kind = ftListRequest, .param = ftParamDrives, .length = 0}, "", 0,
                    TransferState::drivesRequested);
        return;
    }
    requestDirectory(TransferState::directoriesRequested);
}

void requestExistenceCheck() {
    session.transfer.targetExists = 0;
    requestDirectory(TransferState::existenceCheck);
}

void startDownload() {
    char remote[kRemotePathSize];
    const int length = remoteFilePath(copy.remoteFileName, remote);
    if (remotePathTooLong(length)) {
        endUnsent(TransferError::remoteFileUnavailable, ScreenState::downloadFailed);
        return;
    }
    // The name may come from the server: it must not leave the chosen folder.
    int file = -1;
    if (isSafeLocalName(copy.targetName) &&
        localFilePath(copy.localLevel, copy.targetName, copy.downloadTargetPath, kLocalPathSize) ==
            0)
        file = createDownloadFile(copy.downloadTargetPath, session.transfer.localPath);
    if (file < 0) {
        endUnsent(TransferError::localCreateFailed, ScreenState::downloadFailed);
        return;
    }
    session.transfer.transferredBytes = -1;
    if (copy.transferFileSize == 0) {
        // Nothing to ask the server for: the empty file is the copy.
        if (finishDownloadFile(file, session.transfer.localPath, copy.downloadTargetPath) != 0) {
            endUnsent(TransferError::localCreateFailed, ScreenState::downloadFailed);
            return;
        }
        session.transfer.transferredBytes = 0;
        endUnsent(TransferError::none, ScreenState::downloadDone);
        return;
    }
    session.transfer.localFile = file;
    sendRequest(
        {.kind = ftDownloadRequest, .param = ftParamNone, .length = static_cast<uint32_t>(length)},
        remote, length, TransferState::downloading);
}

void startUpload() {
    uint64_t size = 0;
    const int file = openSourceFile(copy.uploadSourcePath, &size);
    if (file < 0 || size > UINT32_MAX) {
        if (file >= 0) platFileClose(file);
        endUnsent(TransferError::sourceOpenFailed, ScreenState::uploadFailed);
        return;
    }
    char remote[kRemotePathSize];
    const int length = remoteFilePath(copy.targetName, remote);
    if (remotePathTooLong(length)) {
        platFileClose(file);
        endUnsent(TransferError::remoteCreateFailed, ScreenState::uploadFailed);
        return;
    }
    session.transfer.transferSize = static_cast<uint32_t>(size);
    session.transfer.transferredBytes = -1;
    session.transfer.localFile = file;
    // libvncserver cuts the path at its last ',' and then reads the size's
    // high half: the ',' keeps a name with a comma whole.
    const bool libvnc = session.transfer.libvncDialect() != 0;
    sendRequest({.kind = ftUploadOffer,
                 .param = ftParamNone,
                 .size = static_cast<uint32_t>(size),
                 .length = static_cast<uint32_t>(length + (libvnc ? 1 : 0))},
                remote, length, TransferState::uploading, libvnc ? kOfferTail : 0);
}
