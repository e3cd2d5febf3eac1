#include "fuzz/rectangle_fuzz.h"

#include "decode/frame_buffer.h"
#include "fuzz/fuzz_connection.h"
#include "net/transport.h"
#include "net/wire.h"
#include "state/session_state.h"

namespace {
// Enough for the streams of several rectangles to refer back to each other.
constexpr int kMaxRectangles = 16;

void setUp(uint8_t setup) {
    static int tablesFor = -1; // filled again only when the display changes: they take a while
    int display565 = (setup & kRectFuzz555) ? 0 : 1;
    if (tablesFor != display565) {
        fillColourTables(display565 != 0);
        tablesFor = display565;
    }
    const FrameSize& size = kFrameSizes[(setup >> kRectFuzzFrameShift) & 3];
    session.bytesPerPixel = (setup & kRectFuzz16Bit) ? 2 : 1;
    session.remoteWidth = size.width;
    session.remoteHeight = size.height;
}
} // namespace

int fuzzRectangles(const uint8_t* data, size_t size, std::span<const int32_t> encodings) {
    if (size < kRectFuzzSetupBytes) return 0;
    // In the middle of an update: the rectangle loop's state.
    openFuzzConnection(data + kRectFuzzSetupBytes, size - kRectFuzzSetupBytes,
                       ConnectionState::receivingRectangles);
    setUp(data[0]);
    uint8_t header[kRectFuzzHeaderBytes];
    for (int i = 0;
         i < kMaxRectangles && session.connectionState() == ConnectionState::receivingRectangles;
         ++i) {
        if (recvExact(header, sizeof header)) break;
        rectHeader = {
            static_cast<int16_t>(readBig16(header)), static_cast<int16_t>(readBig16(header + 2)),
            static_cast<int16_t>(readBig16(header + 4)),
            static_cast<int16_t>(readBig16(header + 6)), encodings[header[8] % encodings.size()]};
        DecodeRectangle();
    }
    endConnectionSocket(true);
    return 0;
}
