// What the file-transfer handlers share: the persistent outgoing header, the
// fields of an incoming one, the ends of an exchange and the texts of the
// messages that do not fit the copy's state.
#pragma once
#include "state/session_state.h"
#include "transfer/copy_record.h"

#include <cstdint>
#include <optional>

// The fields a message sets in the one outgoing header; the others keep what
// the message before set, on either thread.
struct HeaderChange {
    std::optional<uint8_t> kind = std::nullopt;
    std::optional<uint16_t> param = std::nullopt;
    std::optional<uint32_t> size = std::nullopt;
    std::optional<uint32_t> length = std::nullopt;
};
// Applies the change and writes the 12 header bytes to out.
void composeHeader(const HeaderChange& change, uint8_t* out);
// Connection thread: composes and sends the header alone; 0 on success.
int sendTransferHeader(const HeaderChange& change);
// Back to all zeros, as at the start of the program.
void resetOutgoingHeader();

struct IncomingHeader {
    uint8_t kind;
    uint16_t param;
    uint32_t size;
    uint32_t length;
};
// The fields of the 12 bytes at `at` (type byte first).
IncomingHeader parseIncomingHeader(const uint8_t* at);

// A remote directory path and a name, as one request carries them.
constexpr int kRemotePathSize = kPathLevelSize + kFileNameSize;
// remotePath[remoteLevel] followed by name, into out (kRemotePathSize bytes); its length.
int remoteFilePath(const char* name, char* out);
// The libvncserver dialect answers no request whose path is this long.
bool remotePathTooLong(int length);

// UI: a request has gone out; the connection thread starts its count afresh.
void noteTransferRequest();
// Connection thread: true once for every request noted since the last call.
bool takeTransferRequest();

// The fatal text for a message whose kind (and param) the copy's state does
// not expect, outside the loops that have their own texts.
void refuseTransferMessage(const IncomingHeader& header);

// The transfer's end: the result code, unless a code (the user's cancel) is
// there already.
void failTransfer(TransferError error);
// The page that shows the end, then TransferState idle (release).
void endTransfer(ScreenState page);
// The download's temporary file closed and removed, if it is still open.
void discardDownload();
// The local file taken out of the shared field; -1 if none was open.
int takeLocalFile();
// The exchange is over: ConnectionState back to ready, if it is still handlingMessage.
void exchangeDone();

// The connection thread's handlers by phase; each reads any data the message
// carries, after the header that handleTransferMessage has read.
void handleListingMessage(const IncomingHeader& header);
void handleDownloadMessage(const IncomingHeader& header);
void handleUploadAnswer(const IncomingHeader& header);
void resetListing();
void resetDownload();
