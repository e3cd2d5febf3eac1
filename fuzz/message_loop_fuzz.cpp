// Feeds arbitrary server bytes to a connected session: every server message,
// every rectangle encoding, in 8-bit and 16-bit pixels. The first input byte
// picks the pixel size and the frame-buffer width.
#include "decode/frame_buffer.h"
#include "fuzz/fuzz_connection.h"
#include "net/transport.h"
#include "rfb/message_loop.h"
#include "state/session_state.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fillColourTables(true);
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    constexpr int16_t kWidths[] = {320, 1024, 3840, 16384};
    // Waiting for the next server message.
    openFuzzConnection(data + 1, size - 1, ConnectionState::ready);
    session.bytesPerPixel = (data[0] & 1) ? 2 : 1;
    session.remoteWidth = kWidths[(data[0] >> 1) & 3];
    session.remoteHeight = static_cast<int16_t>(kFrameBufferPixels / session.remoteWidth() < 768
                                                    ? kFrameBufferPixels / session.remoteWidth()
                                                    : 768);
    // The stream ends with a failed receive, which ends the connection.
    for (int steps = 0; steps < 100000 && isConnected(session.connectionState()); ++steps) {
        const ConnectionState state = session.connectionState();
        session.viewerPage = ViewerPage::chooser; // a server resize shows the connecting page
        if (awaitsUi(state)) {
            advanceConnectionState(state, ConnectionState::ready); // as the main loop does
        } else {
            messageLoopStep();
        }
    }
    endConnectionSocket(true);
    return 0;
}
