// The server's clipboard text on its way from the connection thread, which
// receives it, to the UI thread, which puts it on the desktop's clipboard.
// Three fixed buffers that change hands through one atomic word: the
// connection thread always has one to write, the UI thread one to read, and
// the third is the latest text, waiting. Neither thread ever waits for the
// other; a text the UI has not taken yet is replaced by a newer one.
#pragma once
#include <cstdint>

// The most of a cut text that is kept, either way (RFB's Latin-1, one byte a
// character); the rest of a longer one the server sends is drained.
constexpr int kCutTextLimit = 262144;

// Connection thread: the buffer of kCutTextLimit bytes to receive the next
// text into. It stays the writer's until publishCutText.
uint8_t* cutTextWriteBuffer();
// Connection thread: the first `length` bytes of the write buffer are the
// server's latest text; a fresh write buffer is handed out from now on.
void publishCutText(int length);

struct CutText {
    const uint8_t* text = nullptr;
    int length = 0;
};
// UI thread: the latest text published since the last take, which stays
// readable until the next take; false when none was published meanwhile.
bool takeCutText(CutText* taken);

// Nothing published, the buffers back with their first owners. For tests,
// with no second thread running.
void resetCutTextHandoff();
