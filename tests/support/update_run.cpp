/*
 * Puts the session in the middle of an update fed from memory, runs its rectangle steps and
 * compares the global FrameBuffer with an expected copy. Constructing an UpdateFrame repaints
 * FrameBuffer, so it comes before runUpdate, while its set and fill change only the expected copy.
 * openUpdate also goes first, as it sets the state runUpdate loops on.
 */
#include "tests/support/update_run.h"

#include "decode/decoder_state.h"
#include "decode/frame_buffer.h"
#include "net/transport.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/message_loop.h"
#include "state/session_state.h"

#include <algorithm>
#include <sstream>

uint16_t devicePixel(int bpp, uint16_t client) {
    return bpp == 2 ? colourTable16[client] : colourTable8[client & 0xFF];
}

UpdateFrame::UpdateFrame(int w, int h) : width(w), height(h) {
    // Neighbouring pixels differ (element 5 holds 0x8005), so a write that lands one pixel off
    // shows up.
    for (int i = 0; i < kFrameBufferPixels; ++i)
        FrameBuffer[i] = i < w * h ? static_cast<uint16_t>(0x8000 | (i & 0x7FFF)) : kSentinel;
    before.assign(FrameBuffer, FrameBuffer + kFrameBufferPixels);
    after = before;
}

void UpdateFrame::fill(int x, int y, int w, int h, uint16_t v) {
    // Only the part inside: a hostile rectangle may be 65,535 pixels on a side.
    for (int j = std::max(0, -y); j < h && y + j < height; ++j)
        for (int i = std::max(0, -x); i < w && x + i < width; ++i)
            set(x + i, y + j, v);
}

std::string UpdateFrame::mismatch() const {
    // Compares the whole array, so a stray write past the last row is found too.
    auto [want, got] = std::mismatch(after.begin(), after.end(), FrameBuffer);
    if (want == after.end()) return "";
    long i = want - after.begin();
    std::ostringstream s;
    s << "element " << i;
    if (i < width * height) {
        s << " (x " << i % width << ", y " << i / width << ")";
    } else {
        s << " (beyond the frame)";
    }
    s << std::hex << ": expected 0x" << *want << ", got 0x" << *got;
    return s.str();
}

void openUpdate(const Fixture& stream, int width, int height, int bpp, bool newConnection) {
    if (newConnection) resetDecoderState();
    headlessUseMemoryPeer(stream.bytes.data(), stream.bytes.size());
    session.connectionSocket = platSocketOpen();
    session.viewerPage = ViewerPage::connecting;
    session.connectionState = ConnectionState::receivingRectangles;
    session.remoteWidth = static_cast<int16_t>(width);
    session.remoteHeight = static_cast<int16_t>(height);
    session.bytesPerPixel = static_cast<uint8_t>(bpp);
    fillColourTables(true);
}

ConnectionState runUpdate() {
    session.rectsRemaining = 1000;
    // The cap ends a stream that never finishes its update: the state returned is then still
    // receivingRectangles.
    for (int i = 0; i < 1000 && session.connectionState() == ConnectionState::receivingRectangles;
         ++i)
        rectangleStep();
    return session.connectionState();
}

uint32_t pixelsReceived() {
    TrafficCounters t;
    readTraffic(&t, nullptr);
    return t.pixelsReceived.low;
}

uint32_t bytesReceived() {
    TrafficCounters t;
    readTraffic(&t, nullptr);
    return t.bytesReceived.low;
}

uint32_t pixelsSince(uint32_t before) {
    // Adding the wrap first keeps the difference right when the counter has wrapped once: from
    // kTrafficWrap - 10 to 5 gives 15.
    return (pixelsReceived() + kTrafficWrap - before) % kTrafficWrap;
}
