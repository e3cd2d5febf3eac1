// Servers without the scaling extension: some (TigerVNC's and TightVNC's X
// servers) end the connection when SetScale arrives. A close after SetScale
// and before the first FramebufferUpdate is taken as that refusal: the server
// is remembered for the rest of the run and the connection starts over
// without scaling, with no error page.
#pragma once
#include "state/states.h"

#include <cstdint>

// Whether the server at addressNet:port has refused SetScale in this run.
bool scalingRefusedBy(uint32_t addressNet, uint16_t port);

// Connection thread, after SetScale went out in the handshake: from now until
// the first FramebufferUpdate, a close counts as the refusal of this server.
void watchForScaleRefusal(uint32_t addressNet, uint16_t port);
// Connection thread: a FramebufferUpdate has begun, or a new socket is made.
void endScaleRefusalWatch();
// Either thread: whether a close would now count as the refusal.
bool scaleRefusalWatched();

// Connection thread, when a receive or send found the socket closed or failed
// in `failedIn`. If the close is the refusal, the server is remembered, the
// connection ends quietly and starts again from openSocket; true then, and the
// caller reports nothing.
bool restartWithoutScaling(ConnectionState failedIn);

// Tests: no server remembered.
void forgetScaleRefusals();
