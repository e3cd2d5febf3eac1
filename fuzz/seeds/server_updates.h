// Reading a server's FramebufferUpdate messages off a socket and cutting them
// into rectangles, for the seed recorder: the payload framing of every
// encoding a server sends us (Raw, CopyRect, RRE, CoRRE, Hextile, Zlib, Tight,
// RichCursor, XCursor, LastRect, DesktopSize).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WireRectangle {
    int16_t x = 0, y = 0, width = 0, height = 0;
    int32_t encoding = 0;
    std::vector<uint8_t> bytes; // the 12-byte header and the payload, as sent
};

struct ServerUpdate {
    std::vector<uint8_t> message; // the whole message, type byte included
    std::vector<WireRectangle> rectangles;
};

// Reads the next message from fd, which must be a FramebufferUpdate in pixels
// of bytesPerPixel (1 or 2) bytes. False with `error` set on anything else.
bool readServerUpdate(int fd, int bytesPerPixel, ServerUpdate* update, std::string* error);
