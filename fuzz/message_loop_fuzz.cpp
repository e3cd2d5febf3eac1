// Feeds arbitrary server bytes to a connected session: every server message,
// every rectangle encoding, in 8-bit and 16-bit pixels. The first input byte
// picks the pixel size and the frame-buffer width.
#include "decode/frame_buffer.h"
#include "fuzz/fuzz_connection.h"
#include "rfb/message_loop.h"
#include "rfb/transport.h"
#include "shell/session_state.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fillColourTables(true);
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    constexpr int16_t kWidths[] = {320, 640, 1024, 5461};
    session.bytesPerPixel = (data[0] & 1) ? 2 : 1;
    session.remoteWidth = kWidths[(data[0] >> 1) & 3];
    session.remoteHeight = static_cast<int16_t>(kFrameBufferPixels / session.remoteWidth() < 768
                                                    ? kFrameBufferPixels / session.remoteWidth()
                                                    : 768);
    openFuzzConnection(data + 1, size - 1, 10); // waiting for the next server message
    // The stream ends with a failed receive, which ends the connection.
    for (int steps = 0; steps < 100000 && session.connectionState() >= 10; ++steps) {
        int16_t state = session.connectionState();
        session.viewerPage = -2; // a server resize shows the connecting page
        if (state == 100 || state == 101) {
            session.connectionState = 10;
        } else {
            messageLoopStep();
        }
    }
    endConnectionSocket(true);
    return 0;
}
