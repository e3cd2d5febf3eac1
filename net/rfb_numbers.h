// The numbers RFB puts on the wire (RFC 6143, and the extensions this viewer
// speaks): message types both ways, security types and results, encodings.
#pragma once
#include <cstdint>

// Client to server.
constexpr uint8_t msgTypeSetPixelFormat = 0;
constexpr uint8_t msgTypeSetEncodings = 2;
constexpr uint8_t msgTypeFramebufferUpdateRequest = 3;
constexpr uint8_t msgTypeKeyEvent = 4;
constexpr uint8_t msgTypePointerEvent = 5;
constexpr uint8_t msgTypeClientCutText = 6;
constexpr uint8_t msgTypeFileTransfer = 7; // both ways
constexpr uint8_t msgTypeSetScale = 8;

// Server to client.
constexpr uint8_t msgTypeFramebufferUpdate = 0;
constexpr uint8_t msgTypeSetColourMapEntries = 1;
constexpr uint8_t msgTypeBell = 2;
constexpr uint8_t msgTypeServerCutText = 3;
constexpr uint8_t msgTypeResizeFrameBuffer = 4;
constexpr uint8_t msgTypeServerType10 = 10; // a length and data, skipped

// Security types (the 3.3-style exchange) and the VNC authentication results.
constexpr uint32_t securityTypeInvalid = 0; // a reason string follows
constexpr uint32_t securityTypeNone = 1;
constexpr uint32_t securityTypeVncAuth = 2;
constexpr uint32_t securityResultOk = 0;
constexpr uint32_t securityResultFailed = 1;
constexpr uint32_t securityResultTooMany = 2;

// Rectangle encodings.
constexpr int32_t encodingRaw = 0;
constexpr int32_t encodingCopyRect = 1;
constexpr int32_t encodingRre = 2;
constexpr int32_t encodingCorre = 4;
constexpr int32_t encodingHextile = 5;
constexpr int32_t encodingZlib = 6;
constexpr int32_t encodingTight = 7;
constexpr int32_t encodingZlibHex = 8;

// Pseudo-encodings.
constexpr int32_t pseudoEncodingCompressLevel6 = -250;
constexpr int32_t pseudoEncodingCompressLevel9 = -247;
constexpr int32_t pseudoEncodingLastRect = -224;
constexpr int32_t pseudoEncodingDesktopSize = -223;
constexpr int32_t pseudoEncodingRichCursor = -239;
constexpr int32_t pseudoEncodingXCursor = -240;
constexpr int32_t pseudoEncodingQualityLevel0 = -32;
constexpr int32_t pseudoEncodingQualityLevel3 = -29;
constexpr int32_t pseudoEncodingQualityLevel5 = -27;
constexpr int32_t pseudoEncodingQualityLevel7 = -25;

// Fixed message sizes, type byte included.
constexpr int kFramebufferUpdateRequestSize = 10;
constexpr int kKeyEventSize = 8;
constexpr int kPointerEventSize = 6;
constexpr int kClientCutTextHeaderSize = 8; // then the text
constexpr int kSetScaleSize = 4;
constexpr int kSetPixelFormatSize = 20;
constexpr int kSetEncodingsHeaderSize = 4; // then 4 bytes per encoding
constexpr int kRectangleHeaderSize = 12;
constexpr int kServerInitSize = 24; // before the name
constexpr int kProtocolVersionSize = 12;
constexpr int kChallengeSize = 16;
// The fixed part of a server message, its type byte included; what follows it
// is counted there.
constexpr int kFramebufferUpdateHeaderSize = 4;
constexpr int kColourMapEntriesHeaderSize = 6; // then 6 bytes per colour
constexpr int kColourMapEntrySize = 6;
constexpr int kServerCutTextHeaderSize = 8; // ServerCutText and type 10
constexpr int kResizeFrameBufferSize = 6;
constexpr int kFileTransferHeaderSize = 12;
