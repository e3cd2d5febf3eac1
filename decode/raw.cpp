// Raw: rows of client pixels, received in batches that fill bulkBuffer.
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "net/transport.h"
#include "state/session_state.h"

#include <algorithm>

void decodeRaw() {
    int width = rectHeader.rectWidth, height = rectHeader.rectHeight;
    if (width <= 0 || height <= 0) return; // no pixel data follows
    int rowBytes = width * session.bytesPerPixel();
    // One row fewer than would fit.
    int rows = std::clamp(kBulkBufferSize / rowBytes - 1, 1, height);
    for (int y = rectHeader.rectY, remaining = height; remaining > 0;) {
        if (recvExact(bulkBuffer, rows * rowBytes)) return;
        PutPixels(rectHeader.rectX, y, width, rows);
        y += rows;
        remaining -= rows;
        rows = std::min(rows, remaining);
    }
}
