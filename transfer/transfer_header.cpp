/*
 * Builds outgoing file-transfer headers, parses incoming ones and ends exchanges. One header
 * buffer lasts from message to message: composeHeader changes the given fields and copies out the
 * whole under a lock. A counter of requests tells the connection thread to drop what an earlier
 * exchange left. The closing helpers work on session fields that the UI reads too.
 */
#include "transfer/transfer_header.h"

#include "net/rfb_numbers.h"
#include "net/transport.h"
#include "net/wire.h"
#include "rfb/connection_end.h"
#include "transfer/local_files.h"
#include "transfer/transfer_wire.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
// Both threads change it, never at once in a working exchange; the lock keeps
// a message whole even when a hostile peer makes them overlap.
std::mutex headerLock;
uint8_t outgoingHeader[kFileTransferHeaderSize] = {msgTypeFileTransfer};

std::atomic<uint32_t> requestsNoted{0};
uint32_t requestsTaken = 0; // conn only

uint16_t readLittle16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}
} // namespace

void composeHeader(const HeaderChange& change, uint8_t* out) {
    std::lock_guard<std::mutex> hold(headerLock);
    // An unset field keeps its last value, while one set to 0 is written: a list request without a
    // size repeats the size sent before. The param goes low byte first, so 0x0102 becomes 02 01,
    // unlike the big-endian size and length.
    if (change.kind) outgoingHeader[ftKindOffset] = *change.kind;
    if (change.param) {
        outgoingHeader[ftParamOffset] = static_cast<uint8_t>(*change.param);
        outgoingHeader[ftParamOffset + 1] = static_cast<uint8_t>(*change.param >> 8);
    }
    if (change.size) putBig32(outgoingHeader + ftSizeOffset, *change.size);
    if (change.length) putBig32(outgoingHeader + ftLengthOffset, *change.length);
    std::copy(outgoingHeader, outgoingHeader + kFileTransferHeaderSize, out);
}

int sendTransferHeader(const HeaderChange& change) {
    uint8_t message[kFileTransferHeaderSize];
    composeHeader(change, message);
    return sendExact(message, kFileTransferHeaderSize);
}

void resetOutgoingHeader() {
    std::lock_guard<std::mutex> hold(headerLock);
    std::fill(outgoingHeader, outgoingHeader + kFileTransferHeaderSize, 0);
    outgoingHeader[0] = msgTypeFileTransfer;
}

IncomingHeader parseIncomingHeader(const uint8_t* at) {
    return {at[ftKindOffset], readLittle16(at + ftParamOffset), readBig32(at + ftSizeOffset),
            readBig32(at + ftLengthOffset)};
}

void noteTransferRequest() {
    requestsNoted.fetch_add(1, std::memory_order_relaxed);
}

bool takeTransferRequest() {
    // Relaxed is enough: sendRequest counts before its release store of the state, and
    // handleTransferMessage acquires that state before it asks here. Two requests noted before one
    // message give a single true.
    const uint32_t noted = requestsNoted.load(std::memory_order_relaxed);
    if (noted == requestsTaken) return false;
    requestsTaken = noted;
    return true;
}

void refuseTransferMessage(const IncomingHeader& header) {
    const char* text = "Unknown file transfer message";
    switch (header.kind) {
    case ftDirectoryData:
        if (header.param == ftListDrives) {
            text = "Unexpected remote drive list";
        } else if (header.param == ftListEntry || header.param == ftListEntryAlt) {
            text = "Unexpected remote directory list";
        } else {
            text = "Unknown directory data received";
        }
        break;
    case ftFileHeader:
        text = "Unexpected file header received";
        break;
    case ftServerAbort:
        text = "Unexpected Transfer abort message";
        break;
    case ftUploadAnswer:
        text = "Unexpected file acceptance received";
        break;
    default:
        break;
    }
    fatalProtocolError(text);
}

void failTransfer(TransferError error) {
    TransferError none = TransferError::none;
    session.transfer.transferError.value.compare_exchange_strong(none, error);
}

void endTransfer(ScreenState page) {
    // The page is stored before the release, so a thread that acquires idle also sees the page.
    session.screenState = page;
    session.transferState.release(TransferState::idle);
}

int takeLocalFile() {
    // The exchange hands the file to one caller; a second gets -1 and so cannot close it again.
    return session.transfer.localFile.value.exchange(-1);
}

void discardDownload() {
    const int file = takeLocalFile();
    if (file >= 0) discardDownloadFile(file, session.transfer.localPath);
}

void exchangeDone() {
    advanceConnectionState(ConnectionState::handlingMessage, ConnectionState::ready);
}

int remoteFilePath(const char* name, char* out) {
    // snprintf returns the length the whole text would need. A cut path therefore counts as
    // kRemotePathSize - 1, the bytes really in out, and an error as 0.
    const int n = snprintf(out, kRemotePathSize, "%s%s", copy.remotePath[copy.remoteLevel], name);
    return std::clamp(n, 0, kRemotePathSize - 1);
}

bool remotePathTooLong(int length) {
    return session.transfer.libvncDialect() != 0 && length >= ftLibvncPathLimit;
}
