// The RichCursor and XCursor pseudo-encodings.
#include "decode/cursor_shape.h"

#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "net/transport.h"

CursorShape cursorShape;

namespace {
// Receives n bytes into buffer when they fit, else drains them (n may pass 2^32).
int receiveOrDrain(uint8_t* buffer, int capacity, uint64_t n) {
    if (n <= static_cast<uint64_t>(capacity)) return recvExact(buffer, static_cast<int32_t>(n));
    for (; n > 0xFFFFFFFFu; n -= 0x80000000u) {
        if (recvDiscard(0x80000000u)) return -1;
    }
    return recvDiscard(static_cast<uint32_t>(n));
}
} // namespace

void decodeRichCursor() {
    session.cursorKind = CursorKind::none;
    uint32_t width = static_cast<uint16_t>(rectHeader.rectWidth);
    uint32_t height = static_cast<uint16_t>(rectHeader.rectHeight);
    uint32_t area = width * height;
    if (area == 0) return;
    uint32_t bpp = session.bytesPerPixel();
    uint32_t maskBytes = height * ((width + 7) / 8);
    // A picture too large to keep is read and dropped: the built-in arrow stays.
    bool keep = area <= kCursorMaxPixels && maskBytes <= kCursorMaskBytes;
    if (receiveOrDrain(bulkBuffer, keep ? kBulkBufferSize : 0, static_cast<uint64_t>(area) * bpp))
        return;
    addTraffic(&TrafficCounters::pixelsReceived, area);
    uint16_t orOfPixels = 0;
    if (keep) {
        for (uint32_t i = 0; i < area; ++i) {
            const uint8_t* p = bulkBuffer + i * bpp;
            uint16_t v = bpp == 2 ? colourTable16[p[0] | p[1] << 8] : colourTable8[p[0]];
            cursorShape.cursorPixels[i] = v;
            orOfPixels |= v;
        }
    }
    if (receiveOrDrain(cursorShape.cursorMask, keep ? kCursorMaskBytes : 0, maskBytes) || !keep)
        return;
    cursorShape.cursorWidth = static_cast<uint16_t>(width);
    cursorShape.cursorHeight = static_cast<uint16_t>(height);
    cursorShape.cursorHotX = static_cast<uint16_t>(rectHeader.rectX);
    cursorShape.cursorHotY = static_cast<uint16_t>(rectHeader.rectY);
    uint8_t andOfMask = 0xFF;
    for (uint32_t i = 0; i < maskBytes; ++i)
        andOfMask &= cursorShape.cursorMask[i];
    if (andOfMask != 0xFF) {
        session.cursorKind = CursorKind::masked;
    } else if (orOfPixels != 0) {
        session.cursorKind = CursorKind::opaque;
    }
}

void decodeXCursor() {
    session.cursorKind = CursorKind::none;
    uint32_t width = static_cast<uint16_t>(rectHeader.rectWidth);
    uint32_t height = static_cast<uint16_t>(rectHeader.rectHeight);
    if (width * height == 0) return;
    recvDiscard(2 * ((width + 7) / 8) * height + 6);
}
