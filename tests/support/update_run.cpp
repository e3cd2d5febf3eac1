#include "tests/support/update_run.h"

#include "decode/frame_buffer.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/message_loop.h"
#include "rfb/transport.h"
#include "shell/session_state.h"

void openUpdate(const Fixture& stream, int width, int height, int bpp) {
    headlessUseMemoryPeer(stream.bytes.data(), stream.bytes.size());
    connectionSocket = platSocketOpen();
    session.viewerPage = 1;
    session.connectionState = 12;
    session.remoteWidth = static_cast<int16_t>(width);
    session.remoteHeight = static_cast<int16_t>(height);
    session.bytesPerPixel = static_cast<uint8_t>(bpp);
    fillColourTables(true);
}

int16_t runUpdate() {
    session.rectsRemaining = 1000;
    for (int i = 0; i < 1000 && session.connectionState() == 12; ++i)
        rectangleStep();
    return session.connectionState();
}

uint32_t pixelsReceived() {
    TrafficCounters t;
    readTraffic(&t, nullptr);
    return t.pixelsReceived.low;
}

uint32_t pixelsSince(uint32_t before) {
    return (pixelsReceived() + kTrafficWrap - before) % kTrafficWrap;
}
