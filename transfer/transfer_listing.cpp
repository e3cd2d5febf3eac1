// The remote listings: the drive list, a directory in two passes (its
// directories, then its files) and the existence check before an upload.
#include "net/rfb_numbers.h"
#include "net/transport.h"
#include "rfb/connection_end.h"
#include "transfer/copy_record.h"
#include "transfer/transfer_header.h"
#include "transfer/transfer_wire.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kListingError = "Unexpected data while reading remote directory";

// The listing under way (conn only): whether the list header has come, and
// the running index of the next entry counted; rows 0..13 are the page.
struct Listing {
    bool entriesFollow = false;
    int32_t index = 0;
};
Listing listing;

uint32_t readLittle32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// The counted entry gets the running index; the page stores rows 0..13.
BrowserEntry* countEntry() {
    const int32_t row = listing.index++;
    return row >= 0 && row < kBrowserRows ? &copy.remoteEntries[row] : nullptr;
}

struct DriveType {
    char letter;
    const char* text;
};
constexpr DriveType kDriveTypes[] = {
    {'c', "  (CDRom)"},
    {'f', "  (Removable disk)"},
    {'l', "  (Local disk)"},
    {'n', "  (Network drive)"},
};
constexpr const char* kFloppyText = "  (Floppy disk)";
constexpr const char* kUnknownDriveText = "  (Unknown device)";

const char* driveTypeText(char driveLetter, char typeLetter) {
    const char upper = static_cast<char>(driveLetter & ~0x20);
    if (typeLetter == 'f' && (upper == 'A' || upper == 'B')) return kFloppyText;
    for (const DriveType& type : kDriveTypes)
        if (type.letter == typeLetter) return type.text;
    return kUnknownDriveText;
}

// Drive records, one per four whole bytes (libvncserver adds a stray byte).
void takeDrives(const uint8_t* data, uint32_t length) {
    for (uint32_t at = 0; at + driveRecordSize <= length; at += driveRecordSize) {
        const auto* record = reinterpret_cast<const char*>(data + at);
        if (BrowserEntry* entry = countEntry()) {
            snprintf(entry->entryName, sizeof entry->entryName, "%.2s%s", record,
                     driveTypeText(record[0], record[2]));
            entry->entryKind = EntryKind::drive;
            entry->sizeLow = 0;
            entry->sizeHigh = 0;
        }
    }
}

// One find-data record. The name is read only within the record.
void takeRecord(const uint8_t* record, uint32_t length, TransferState state) {
    if (length <= findNameOffset) return; // no name: nothing to show
    const auto* name = reinterpret_cast<const char*>(record + findNameOffset);
    const size_t nameLength =
        strnlen(name, std::min<size_t>(length - findNameOffset, kListedNameLimit));
    if (nameLength == 0) return;
    const bool directory = (readLittle32(record + findAttributesOffset) & findDirectoryBit) != 0;
    // The first pass shows directories, hidden ones, "." and ".." left out;
    // the second pass and the existence check the files.
    const bool counted =
        state == TransferState::directoriesRequested ? directory && name[0] != '.' : !directory;
    if (!counted) return;
    if (state == TransferState::existenceCheck && nameLength == strlen(copy.targetName) &&
        memcmp(name, copy.targetName, nameLength) == 0)
        session.transfer.targetExists = 1;
    BrowserEntry* entry = countEntry();
    if (!entry) return;
    memcpy(entry->entryName, name, nameLength);
    entry->entryName[nameLength] = 0;
    entry->entryKind = directory ? EntryKind::directory : EntryKind::file;
    entry->sizeLow = directory ? 0 : readLittle32(record + findSizeLowOffset);
    entry->sizeHigh = 0;
}

// The page is complete: the rows after the last entry are empty.
void publishListing(TransferState done) {
    copy.remoteCount = listing.index;
    for (int row = std::max(listing.index, 0); row < kBrowserRows; ++row)
        copy.remoteEntries[row].entryName[0] = 0;
    session.transferState.release(done);
}

void endOfList(TransferState state) {
    listing.entriesFollow = false;
    if (state == TransferState::directoriesRequested) {
        // The same directory again, for its files.
        const char* path = copy.remotePath[copy.remoteLevel];
        const int length = static_cast<int>(strnlen(path, kPathLevelSize - 1));
        uint8_t message[kFileTransferHeaderSize + kPathLevelSize];
        composeHeader({.kind = ftListRequest,
                       .param = ftParamDirectory,
                       .length = static_cast<uint32_t>(length)},
                      message);
        memcpy(message + kFileTransferHeaderSize, path, static_cast<size_t>(length));
        if (sendExact(message, kFileTransferHeaderSize + length)) return;
        session.transferState.release(TransferState::filesRequested);
    } else {
        publishListing(state == TransferState::existenceCheck ? TransferState::existenceChecked
                                                              : TransferState::listingReceived);
    }
    exchangeDone();
}

// Reads data the listing uses into headerBuffer; false when the connection has ended.
bool readListingData(uint32_t length) {
    if (length > kHeaderBufferSize) {
        fatalProtocolError(kListingError);
        return false;
    }
    return recvExact(headerBuffer, static_cast<int32_t>(length)) == 0;
}

void driveList(const IncomingHeader& header, TransferState state) {
    if (!readListingData(header.length)) return;
    takeDrives(headerBuffer, header.length);
    if (state == TransferState::drivesRequested) {
        publishListing(TransferState::listingReceived);
        exchangeDone();
    } else {
        endOfList(state); // a drive list ends a directory's listing
    }
}

// libvncserver's list header echoes the requested path: entries follow.
bool echoesRequestedPath(uint32_t length) {
    const char* path = copy.remotePath[copy.remoteLevel];
    if (length != strnlen(path, kPathLevelSize - 1)) return false;
    if (recvExact(headerBuffer, static_cast<int32_t>(length))) return false;
    if (memcmp(headerBuffer, path, length) != 0) return false;
    session.transfer.libvncDialect = 1;
    return true;
}

void firstReply(const IncomingHeader& header, TransferState state) {
    // The drive request takes only the drive list; a directory request only a list header.
    const bool drives = state == TransferState::drivesRequested;
    const bool fits = header.kind == ftDirectoryData &&
                      (drives ? header.param == ftListDrives
                              : header.param == ftListEntry || header.param == ftListEntryAlt);
    if (!fits) {
        refuseTransferMessage(header);
        return;
    }
    if (state != TransferState::filesRequested) listing.index = -session.remotePageStart();
    if (drives) {
        driveList(header, state);
    } else if (header.length == 0) {
        endOfList(state); // an empty directory, or one the server cannot open
    } else if (header.length == ftEntriesFollow || echoesRequestedPath(header.length)) {
        listing.entriesFollow = true;
        exchangeDone();
    } else if (isActive(session.connectionState())) {
        fatalProtocolError(kListingError);
    }
}

void nextEntry(const IncomingHeader& header, TransferState state) {
    if (header.kind != ftDirectoryData || header.param > ftListDrives) {
        fatalProtocolError(kListingError);
    } else if (header.param == ftListEnd) {
        if (recvDiscard(header.length)) return;
        endOfList(state);
    } else if (header.param == ftListDrives) {
        driveList(header, state);
    } else if (readListingData(header.length)) {
        takeRecord(headerBuffer, header.length, state);
        exchangeDone();
    }
}
} // namespace

void handleListingMessage(const IncomingHeader& header) {
    const TransferState state = session.transferState();
    if (listing.entriesFollow) {
        nextEntry(header, state);
    } else {
        firstReply(header, state);
    }
}

void resetListing() {
    listing = {};
}
