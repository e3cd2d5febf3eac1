// The connection thread: one loop for the life of the process, one step of
// the connection per pass, chosen by ConnectionState.
#pragma once
#include "state/session_state.h"

#include <cstdint>

// The server's own size from ServerInit, kept for renegotiation. conn only.
struct NativeSize {
    uint16_t width = 0, height = 0;
};
extern NativeSize nativeSize;

// The thread's entry: runs while appRunning is set.
void connectionThreadMain();
// Creates the connection thread; 0 on success.
int startConnectionThread();
// One pass of the loop; exposed so that tests can drive the steps directly.
void connectionStep();
