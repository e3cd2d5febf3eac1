// RRE and CoRRE: a background and solid subrectangles, received in batches
// that fill bulkBuffer and drawn after each batch has arrived.
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "net/transport.h"
#include "net/wire.h"
#include "state/session_state.h"

#include <algorithm>

namespace {
// Subrectangles are kept inside their rectangle; when it lies inside the
// frame buffer (area set), they need no clipping.
void fillSubrectangle(const InsideArea* area, const uint8_t* pixel, int bpp, int x, int y, int w,
                      int h) {
    int x1 = std::min(x + w, static_cast<int>(rectHeader.rectWidth));
    int y1 = std::min(y + h, static_cast<int>(rectHeader.rectHeight));
    if (area)
        fillArea(*area, x, y, x1 - x, y1 - y, clientToDevice(pixel, bpp));
    else
        FillPixels(rectHeader.rectX + x, rectHeader.rectY + y, x1 - x, y1 - y, pixel);
}

void decodeSubrectangles(bool compact) {
    int bpp = session.bytesPerPixel();
    if (recvExact(headerBuffer, 4 + bpp)) return;
    uint32_t remaining = readBig32(headerBuffer);
    InsideArea inside;
    const InsideArea* area = insideAreaOf(rectHeader.rectX, rectHeader.rectY, rectHeader.rectWidth,
                                          rectHeader.rectHeight, &inside)
                                 ? &inside
                                 : nullptr;
    fillSubrectangle(area, headerBuffer + 4, bpp, 0, 0, rectHeader.rectWidth,
                     rectHeader.rectHeight);
    int record = bpp + (compact ? 4 : 8);
    uint32_t batchSize = static_cast<uint32_t>(kBulkBufferSize / record);
    while (remaining > 0) {
        uint32_t batch = std::min(remaining, batchSize);
        remaining -= batch;
        if (recvExact(bulkBuffer, static_cast<int32_t>(batch) * record)) return;
        for (const uint8_t* r = bulkBuffer; r < bulkBuffer + batch * record; r += record) {
            const uint8_t* f = r + bpp;
            if (compact) {
                fillSubrectangle(area, r, bpp, f[0], f[1], f[2], f[3]);
            } else {
                fillSubrectangle(area, r, bpp, readBig16(f), readBig16(f + 2), readBig16(f + 4),
                                 readBig16(f + 6));
            }
        }
    }
}
} // namespace

void decodeRre() {
    decodeSubrectangles(false);
}
void decodeCorre() {
    decodeSubrectangles(true);
}
