// The numbers of the file-transfer messages (RFB type 7, both ways): the
// content kinds, their parameters, the answer codes and the layouts of the
// records a listing carries.
#pragma once
#include <cstdint>

// contentKind, client to server.
constexpr uint8_t ftListRequest = 1;     // param ftParamDirectory or ftParamDrives
constexpr uint8_t ftDownloadRequest = 3; // the file's full remote path follows
constexpr uint8_t ftHeaderAck = 4;       // size: the announced file size
constexpr uint8_t ftPacketAck = 5;       // size: ftContinue or ftAbort
constexpr uint8_t ftUploadData = 5;      // up to ftUploadBlock bytes follow
constexpr uint8_t ftUploadEnd = 6;
constexpr uint8_t ftAccessCheck = 7; // also the upload abort, and libvncserver's download abort
constexpr uint8_t ftUploadAbort = 7;
constexpr uint8_t ftLibvncAbort = 7;
constexpr uint8_t ftUploadOffer = 8; // size: the file's size; the remote path follows

// contentParam of the client's messages.
constexpr uint16_t ftParamNone = 0;
constexpr uint16_t ftParamDirectory = 1;    // a directory request
constexpr uint16_t ftParamDrives = 2;       // the drive list
constexpr uint16_t ftParamLibvncAccess = 1; // libvncserver's own access request

// contentKind, server to client.
constexpr uint8_t ftDirectoryData = 2;
constexpr uint8_t ftFileHeader = 4;
constexpr uint8_t ftFileData = 5; // size: 0 raw, otherwise zlib
constexpr uint8_t ftEndOfFile = 6;
constexpr uint8_t ftAccessAnswer = 7; // also the server's abort of a download
constexpr uint8_t ftServerAbort = 7;
constexpr uint8_t ftUploadAnswer = 9;
constexpr uint8_t ftLibvncAccessAnswer = 14; // the answer to ftParamLibvncAccess

// contentParam of directory data.
constexpr uint16_t ftListEnd = 0;
constexpr uint16_t ftListEntry = 1;
constexpr uint16_t ftListEntryAlt = 2;
constexpr uint16_t ftListDrives = 3;

// sizeField values.
constexpr uint32_t ftRefused = 0xFFFFFFFF; // an access answer, a file header, an upload answer
constexpr uint32_t ftAbort = 0xFFFFFFFF;   // a download acknowledgement
constexpr uint32_t ftContinue = 0;
constexpr uint32_t ftRaw = 0;
// The list header's dataLength: entries follow.
constexpr uint32_t ftEntriesFollow = 1;

// The header: type, kind, a 16-bit little-endian param, size and length big-endian.
constexpr int ftKindOffset = 1;
constexpr int ftParamOffset = 2;
constexpr int ftSizeOffset = 4;
constexpr int ftLengthOffset = 8;

// The server's find-data record: attributes, the low half of the size and the
// NUL-terminated name, all little-endian.
constexpr int findAttributesOffset = 0;
constexpr int findSizeLowOffset = 32;
constexpr int findNameOffset = 44;
constexpr uint32_t findDirectoryBit = 0x10;
// A drive record: letter, colon, type letter, spare.
constexpr int driveRecordSize = 4;

// Every eleventh data packet is acknowledged (or the download aborted).
constexpr int ftAckInterval = 11;
constexpr int ftUploadBlock = 4096;
constexpr int ftInflateSize = 16384;
// libvncserver answers no request whose path has this many bytes or more.
constexpr int ftLibvncPathLimit = 260;
// libvncserver's file header is followed by the high half of the size.
constexpr int ftLibvncSizeHighBytes = 4;
