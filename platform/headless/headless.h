// Controls of the headless platform for tests: an in-memory peer in place of
// the next socket, a record of what the core sent and of how it used the socket.
#pragma once
#include "platform/platform.h"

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

// platSleep returns at once (fuzzing: a single thread, where a pause only
// slows the runs down).
void headlessSkipSleeps(bool skip);

// Shifts the tick count, so that tests can run across its 32-bit wrap.
void headlessSetTickOffset(uint32_t offset);
// Holds the tick count still (every thread sees it stand) until released,
// and moves it on by hand; nothing that waits on ticks may run meanwhile.
void headlessFreezeTicks(bool frozen);
void headlessAdvanceTicks(uint32_t ms);

// Display memory of width x height logical pixels (320 x 240 or 640 x 480),
// stored landscape, or portrait (turned, width and height swapped) as on
// handhelds held upright; cleared to 0.
void headlessSetDisplay(int width, int height, bool portrait, bool colour565);
// While unavailable, platBeginDraw returns null (the display is suspended).
void headlessSetDisplayAvailable(bool available);
// Rows of the memory's own width, as platDisplayProperties describes them.
uint16_t* headlessDisplayMemory();
int headlessDisplayDraws();
// How many platEndDraw calls named a non-empty area, and the last such area.
int headlessDisplayShowings();
PlatArea headlessLastShownArea();
// What the window system says the screen's width is (240 for a portrait
// display, 320 for a landscape one, unless set).
void headlessSetSystemScreenWidth(int width);

// The window: events for the main loop to take, start-up failures to arrange,
// and what the program showed.
void headlessPostEvent(const PlatEvent& event);
// No events, no failures, nothing shown, no other instance.
void headlessResetWindow();
void headlessSetOtherInstance(bool running);
int headlessBroughtToFront();
enum class HeadlessFailure { None, Window, Display, Input };
void headlessSetFailure(HeadlessFailure failure);
int headlessMessageBoxes();
const char* headlessLastMessage();
const char* headlessLastTitle();
int headlessAlerts();
bool headlessWindowOpen();
// The button codes platOpenInput reports: a Pocket PC's.
constexpr PlatKeyList headlessKeyList{0x26, 0x28, 0x25, 0x27, 0xC1, 0xC2, 0xC3, 0x86};

// The clipboard: a memory one that tests set and read as the desktop's. It
// holds up to kHeadlessClipboardSize - 1 bytes; a longer text is refused.
constexpr int kHeadlessClipboardSize = 1 << 21;
void headlessSetClipboard(const char* text);
// What the clipboard holds, and how often the program has set it.
const char* headlessClipboard();
int headlessClipboardSets();
// Empty, never set.
void headlessResetClipboard();
