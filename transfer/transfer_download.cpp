// The download: the file header, the data packets with their acknowledgement
// every eleventh packet, the end, the server's abort and the user's cancel.
#include "net/rfb_numbers.h"
#include "net/transport.h"
#include "rfb/connection_end.h"
#include "transfer/copy_record.h"
#include "transfer/local_files.h"
#include "transfer/transfer_header.h"
#include "transfer/transfer_wire.h"

#include <cstring>
#include <zlib.h>

namespace {
constexpr const char* kDownloadError = "Unexpected data during file transfer";

enum class Phase {
    header,           // the request is out; the file header is due
    data,             // packets until the end of the file
    cancelling,       // abort sent: packets are dropped until the server's answer or the end
    cancellingLibvnc, // libvncserver's abort and a marker sent: everything up to the marker's reply
                      // goes
};

// The download under way (conn only).
struct Download {
    Phase phase = Phase::header;
    int packets = 0; // since the last acknowledgement
};
Download download;

uint8_t inflated[ftInflateSize];

void downloadOver(ScreenState page) {
    download = {};
    endTransfer(page);
    exchangeDone();
}

// libvncserver's header carries the requested path and a ',' before the file's time.
bool namesRequestedPath(const uint8_t* data, uint32_t length) {
    char path[kRemotePathSize];
    const int n = remoteFilePath(copy.remoteFileName, path);
    return length > static_cast<uint32_t>(n) && memcmp(data, path, static_cast<size_t>(n)) == 0 &&
           data[n] == ',';
}

void fileHeader(const IncomingHeader& header) {
    session.transfer.transferredBytes = 0;
    session.transfer.transferSize = header.size;
    bool libvnc = session.transfer.libvncDialect() != 0;
    if (header.length <= kHeaderBufferSize) {
        if (recvExact(headerBuffer, static_cast<int32_t>(header.length))) return;
        libvnc =
            libvnc || (header.size != ftRefused && namesRequestedPath(headerBuffer, header.length));
    } else if (recvDiscard(header.length)) {
        return;
    }
    if (header.size == ftRefused) {
        discardDownload();
        session.transfer.transferError = TransferError::remoteFileUnavailable;
        downloadOver(ScreenState::downloadFailed);
        return;
    }
    if (libvnc) {
        // The high half of the size follows the message, outside it.
        session.transfer.libvncDialect = 1;
        if (recvExact(headerBuffer, ftLibvncSizeHighBytes)) return;
    }
    if (sendTransferHeader({.kind = ftHeaderAck, .size = header.size, .length = 0})) return;
    download.phase = Phase::data;
    download.packets = 0;
    exchangeDone();
}

// One packet's bytes into the file, at most the announced size in all.
void writePacket(const IncomingHeader& header) {
    const uint8_t* bytes = headerBuffer;
    uLongf count = header.length;
    if (header.size != ftRaw) {
        count = sizeof inflated;
        if (uncompress(inflated, &count, headerBuffer, header.length) != Z_OK) {
            failTransfer(TransferError::inflateFailed);
            return;
        }
        bytes = inflated;
    }
    const int64_t written = session.transfer.transferredBytes();
    const int64_t total = session.transfer.transferSize();
    if (written + static_cast<int64_t>(count) > total ||
        writeDownloadFile(session.transfer.localFile(), bytes, static_cast<int>(count)) != 0) {
        failTransfer(TransferError::localWriteFailed);
        return;
    }
    session.transfer.transferredBytes = written + static_cast<int64_t>(count);
}

// The partial file goes at once; the server is told to stop.
void abortDownload() {
    discardDownload();
    if (session.transfer.libvncDialect()) {
        // libvncserver ignores the usual abort and answers its own with
        // nothing: a drive-list request after it marks where its data ends.
        uint8_t messages[2 * kFileTransferHeaderSize];
        composeHeader({.kind = ftLibvncAbort, .param = ftParamNone, .size = 0, .length = 0},
                      messages);
        composeHeader({.kind = ftListRequest, .param = ftParamDrives, .length = 0},
                      messages + kFileTransferHeaderSize);
        if (sendExact(messages, sizeof messages)) return;
        download.phase = Phase::cancellingLibvnc;
    } else {
        if (sendTransferHeader({.kind = ftPacketAck, .size = ftAbort, .length = 0})) return;
        download.phase = Phase::cancelling;
    }
    exchangeDone();
}

void dataPacket(const IncomingHeader& header) {
    if (header.length > kHeaderBufferSize) {
        fatalProtocolError(kDownloadError);
        return;
    }
    if (recvExact(headerBuffer, static_cast<int32_t>(header.length))) return;
    if (session.transfer.transferError() == TransferError::none) writePacket(header);
    if (++download.packets < ftAckInterval) {
        exchangeDone();
        return;
    }
    download.packets = 0;
    if (session.transfer.transferError() != TransferError::none) {
        abortDownload();
        return;
    }
    if (sendTransferHeader({.kind = ftPacketAck, .size = ftContinue, .length = 0})) return;
    exchangeDone();
}

void endOfFile() {
    const int file = takeLocalFile();
    bool complete = session.transfer.transferError() == TransferError::none;
    if (complete &&
        finishDownloadFile(file, session.transfer.localPath, copy.downloadTargetPath) != 0) {
        failTransfer(TransferError::localWriteFailed);
        complete = false;
    } else if (!complete) {
        discardDownloadFile(file, session.transfer.localPath);
    }
    downloadOver(complete ? ScreenState::downloadDone : ScreenState::downloadFailed);
}

void receiving(const IncomingHeader& header) {
    switch (header.kind) {
    case ftFileData:
        dataPacket(header);
        return;
    case ftEndOfFile:
        if (recvDiscard(header.length)) return;
        endOfFile();
        return;
    case ftServerAbort:
        if (recvDiscard(header.length)) return;
        discardDownload();
        session.transfer.transferError = TransferError::serverAborted;
        downloadOver(ScreenState::downloadFailed);
        return;
    default:
        fatalProtocolError(kDownloadError);
        return;
    }
}

// After the abort: the data still coming is dropped until the server stops.
void cancelling(const IncomingHeader& header) {
    if (header.kind != ftFileData && header.kind != ftEndOfFile && header.kind != ftServerAbort) {
        fatalProtocolError(kDownloadError);
        return;
    }
    if (recvDiscard(header.length)) return;
    if (header.kind == ftFileData) {
        exchangeDone();
        return;
    }
    downloadOver(ScreenState::downloadFailed);
}

// libvncserver's way: everything before the reply to the drive-list marker goes.
void cancellingLibvnc(const IncomingHeader& header) {
    if (recvDiscard(header.length)) return;
    if (header.kind == ftDirectoryData && header.param == ftListDrives) {
        downloadOver(ScreenState::downloadFailed);
        return;
    }
    exchangeDone();
}
} // namespace

void handleDownloadMessage(const IncomingHeader& header) {
    switch (download.phase) {
    case Phase::header:
        if (header.kind == ftFileHeader) {
            fileHeader(header);
        } else {
            refuseTransferMessage(header);
        }
        return;
    case Phase::data:
        receiving(header);
        return;
    case Phase::cancelling:
        cancelling(header);
        return;
    case Phase::cancellingLibvnc:
        cancellingLibvnc(header);
        return;
    }
}

void resetDownload() {
    download = {};
}
