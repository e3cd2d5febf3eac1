// Zlib: a rectangle's raw pixels, deflated with one stream that the server
// keeps for the whole connection. Ours must live as long: each rectangle's data
// may refer back to any earlier rectangle's.
#include "decode/decoder_state.h"
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "net/transport.h"
#include "net/wire.h"
#include "state/session_state.h"

#include <algorithm>

#include <zlib.h>

namespace {
z_stream zlibStream;
bool zlibStreamReady = false;

bool startStream() {
    if (zlibStreamReady) return true;
    zlibStream = z_stream{}; // no allocator of our own, totals from zero
    if (inflateInit(&zlibStream) != Z_OK) return false;
    zlibStreamReady = true;
    return true;
}
} // namespace

void resetZlibState() {
    if (zlibStreamReady) inflateEnd(&zlibStream);
    zlibStreamReady = false;
}

void decodeZlib() {
    if (recvExact(headerBuffer, 4)) return;
    uint32_t length = readBig32(headerBuffer);
    // Refused before anything is read: what follows could not be held.
    if (length > static_cast<uint32_t>(kInflateInputBufferSize)) {
        recordProtocolError("Error inflating data");
        return;
    }
    if (recvExact(InflateInputBuffer, static_cast<int32_t>(length))) return;
    if (!startStream()) {
        recordProtocolError("Error inflating data");
        return;
    }
    zlibStream.next_in = InflateInputBuffer;
    zlibStream.avail_in = length;

    int width = rectHeader.rectWidth, height = rectHeader.rectHeight;
    int rowBytes = width > 0 && height > 0 ? width * session.bytesPerPixel() : 0;
    // A rectangle that fits bulkBuffer is inflated in one call. A larger one is
    // inflated in passes of as many whole rows as fit, each drawn before the next.
    int rows = rowBytes > 0 ? std::min(height, kBulkBufferSize / rowBytes) : 0;
    int y = rectHeader.rectY;
    int remaining = rows > 0 ? height : 0; // no area: one call, nothing drawn
    bool firstPass = true;
    do {
        zlibStream.next_out = bulkBuffer;
        zlibStream.avail_out = static_cast<uInt>(rows * rowBytes);
        int result = inflate(&zlibStream, Z_SYNC_FLUSH);
        // After the first pass, no progress only means the data has ended:
        // like a short single pass, the rest is drawn from what the buffer holds.
        if (result < 0 && (firstPass || result != Z_BUF_ERROR)) {
            recordProtocolError("Error inflating data");
            return;
        }
        PutPixels(rectHeader.rectX, y, width, rows);
        firstPass = false;
        y += rows;
        remaining -= rows;
        rows = std::min(rows, remaining);
    } while (remaining > 0);
}
