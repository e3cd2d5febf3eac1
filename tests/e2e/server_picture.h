// What the viewer's frame buffer should hold: our test server's picture, as
// its dump commands write it, put through the translation libvncserver makes
// for the client's pixel format and then through the viewer's colour tables.
#pragma once
#include "tests/peers/peers.h"

#include <cstdint>
#include <string>
#include <vector>

struct ServerPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, row-major
};

// The server's own picture, or with sentToClient the one its newest client is
// sent (scaled after a SetScale). False with *error set on failure.
bool dumpServerPicture(Peer* peer, bool sentToClient, ServerPicture* out, std::string* error);

// The device pixels the picture becomes in 8-bit or 16-bit client format,
// with the colour tables as they are filled now.
std::vector<uint16_t> devicePixels(const ServerPicture& picture, bool colour16);

struct FrameDifference {
    int64_t count = 0; // pixels that differ
    int x = 0, y = 0;  // the first of them
    uint16_t got = 0, want = 0;
};

// Compares the frame buffer, row stride `width`, with the expected pixels.
// The connection thread may be writing it meanwhile: callers poll until it
// matches, as the display reads it while updates arrive.
FrameDifference compareFrameBuffer(const std::vector<uint16_t>& want, int width, int height);
