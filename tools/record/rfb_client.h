// Just enough of an RFB client to record what a server sends: the 3.3
// handshake without authentication, the viewer's own pixel formats, one
// SetEncodings and update requests, over a plain blocking socket.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/record/update_framing.h"

struct RfbClient {
    int fd = -1;
    int bytesPerPixel = 1;
    uint16_t width = 0, height = 0;
    std::string error;
};

// Connects to 127.0.0.1:port and sets the 8-bit or 16-bit format and the
// encodings, in the order given.
bool rfbClientOpen(RfbClient* c, uint16_t port, bool colour16,
                   const std::vector<int32_t>& encodings);
// A FramebufferUpdateRequest for the whole screen.
bool rfbClientRequest(RfbClient* c, bool incremental);
// Reads the next message, which must be a FramebufferUpdate, into `message`.
bool rfbClientReadUpdate(RfbClient* c, std::vector<uint8_t>* message, UpdateSummary* summary);
void rfbClientClose(RfbClient* c);
