// Controls of the headless platform for tests: an in-memory peer in place of
// the next socket, a record of what the core sent and of how it used the socket.
#pragma once
#include <cstddef>
#include <cstdint>

// The next socket opened talks to a peer that sends `bytes` (copied), at most
// `maxChunk` bytes per receive (0: no limit), then closes; with holdOpen it
// instead blocks the receive until the socket is shut down or closed.
void headlessUseMemoryPeer(const uint8_t* bytes, size_t count, int maxChunk = 0,
                           bool holdOpen = false);
// Sockets are real POSIX sockets again (the default).
void headlessUseRealSockets();

// What the core has sent to the memory peer, and how many receives it asked for.
const uint8_t* headlessSentBytes();
size_t headlessSentCount();
int headlessRecvCalls();
bool headlessPeerClosed();

// Shifts the tick count, so that tests can run across its 32-bit wrap.
void headlessSetTickOffset(uint32_t offset);

// Display memory of width x height logical pixels (320 x 240 or 640 x 480),
// stored landscape, or portrait (turned, width and height swapped) as on
// handhelds held upright; cleared to 0.
void headlessSetDisplay(int width, int height, bool portrait, bool colour565);
// While unavailable, platBeginDraw returns null (the display is suspended).
void headlessSetDisplayAvailable(bool available);
// Rows of the memory's own width, as platDisplayProperties describes them.
uint16_t* headlessDisplayMemory();
int headlessDisplayDraws();
