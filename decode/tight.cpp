// Tight: a fill, a JPEG picture, or rows through the copy, palette or
// gradient filter, inflated in chunks with one of four persistent streams.
#include "decode/decoder_state.h"
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "decode/jpeg.h"
#include "net/transport.h"
#include "state/session_state.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {
constexpr uint32_t kInflateChunk = 131072;
constexpr int kMaxRowPixels = 32768; // any 16-bit rectangle width

// The control byte: the low four bits reset streams, the high four choose the
// compression (0..7 basic, with bit 2 for an explicit filter and bits 0..1 the
// stream, then fill and JPEG).
constexpr int kStreamCount = 4;
constexpr int kExplicitFilter = 4;
constexpr int kStreamBits = 3;
constexpr int kFill = 8;
constexpr int kJpeg = 9;
// Data shorter than this comes uncompressed.
constexpr int kMinToCompress = 12;
// The filter numbers of an explicit filter.
constexpr uint8_t kFilterCopy = 0, kFilterPalette = 1, kFilterGradient = 2;

z_stream tightStreams[kStreamCount];
bool tightStreamActive[kStreamCount];

enum class Filter { Copy, Palette, Gradient };
struct Palette {
    int size = 0;
    uint16_t entries[256] = {};
} tightPalette;

uint16_t rowPixels[kMaxRowPixels];             // the row being drawn, in device pixels
uint16_t gradientBuilt[kGradientMaxWidth * 3]; // the row being built, in components

uint16_t toDevice(uint32_t clientPixel) {
    return session.bytesPerPixel() == 2 ? colourTable16[clientPixel & 0xFFFF]
                                        : colourTable8[clientPixel & 0xFF];
}

uint32_t clientPixelAt(const uint8_t* data, int i) {
    return session.bytesPerPixel() == 2 ? static_cast<uint32_t>(data[2 * i] | data[2 * i + 1] << 8)
                                        : data[i];
}

// The gradient filter's component layout of the client format: max and shift per component.
struct Components {
    int max[3], shift[3];
};
Components clientComponents() {
    return session.bytesPerPixel() == 2 ? Components{{31, 63, 31}, {11, 5, 0}}
                                        : Components{{7, 3, 7}, {5, 3, 0}};
}

void gradientRow(const uint8_t* data, int width) {
    Components c = clientComponents();
    for (int x = 0; x < width; ++x) {
        uint32_t value = clientPixelAt(data, x);
        uint32_t pixel = 0;
        for (int k = 0; k < 3; ++k) {
            int above = gradientRows[3 * x + k];
            int predicted = above;
            if (x > 0) {
                predicted = gradientBuilt[3 * (x - 1) + k] + above - gradientRows[3 * (x - 1) + k];
                predicted = std::clamp(predicted, 0, c.max[k]);
            }
            int component = (static_cast<int>(value >> c.shift[k]) + predicted) & c.max[k];
            gradientBuilt[3 * x + k] = static_cast<uint16_t>(component);
            pixel |= static_cast<uint32_t>(component) << c.shift[k];
        }
        rowPixels[x] = toDevice(pixel);
    }
    memcpy(gradientRows, gradientBuilt, static_cast<size_t>(width) * 3 * sizeof(uint16_t));
}

// One row of the copy filter: client pixels through the colour table, with
// one loop per pixel size so that nothing is chosen per pixel.
void copyRow(const uint8_t* data, int width, int bpp) {
    if (bpp == 2 && colourTable16IsIdentity) {
        memcpy(rowPixels, data, static_cast<size_t>(width) * 2);
    } else if (bpp == 2) {
        for (int i = 0; i < width; ++i)
            rowPixels[i] = colourTable16[data[2 * i] | data[2 * i + 1] << 8];
    } else {
        for (int i = 0; i < width; ++i)
            rowPixels[i] = colourTable8[data[i]];
    }
}

// One row of the palette filter: 1-bit indexes for two colours, else bytes.
void paletteRow(const uint8_t* data, int width, int bitsPerPixel) {
    const uint16_t* entries = tightPalette.entries;
    if (bitsPerPixel == 1) {
        // A byte at a time: eight pixels, the leftmost in the top bit.
        int whole = width / 8;
        for (int b = 0; b < whole; ++b) {
            unsigned bits = data[b];
            uint16_t* out = rowPixels + 8 * b;
            for (int k = 0; k < 8; ++k)
                out[k] = entries[(bits >> (7 - k)) & 1];
        }
        for (int i = whole * 8; i < width; ++i)
            rowPixels[i] = entries[(data[i >> 3] >> (7 - (i & 7))) & 1];
    } else {
        for (int i = 0; i < width; ++i)
            rowPixels[i] = entries[data[i]];
    }
}

// Converts `rows` rows of filtered data into the frame buffer from row y on.
void applyFilter(Filter filter, int bitsPerPixel, int rowSize, int y, int rows,
                 const uint8_t* data) {
    int x = rectHeader.rectX, width = std::max<int>(rectHeader.rectWidth, 0);
    int bpp = session.bytesPerPixel();
    for (int r = 0; r < rows; ++r, data += rowSize) {
        switch (filter) {
        case Filter::Copy:
            copyRow(data, width, bpp);
            break;
        case Filter::Palette:
            paletteRow(data, width, bitsPerPixel);
            break;
        case Filter::Gradient:
            gradientRow(data, width);
            break;
        }
        storeRow(x, y + r, width, rowPixels);
    }
}

void countRows(int rows) {
    addTraffic(&TrafficCounters::pixelsReceived,
               static_cast<uint32_t>(rows) * static_cast<uint32_t>(rectHeader.rectWidth));
}

// Ends a stream the server has reset; false when zlib refused.
bool resetStream(int k) {
    if (!tightStreamActive[k]) return true;
    tightStreamActive[k] = false;
    return inflateEnd(&tightStreams[k]) == Z_OK;
}

void decodeJpeg() {
    uint32_t length = readCompactLength();
    if (length == 0) return;
    // JPEG data is received whole into bulkBuffer; longer data cannot be held.
    if (length > static_cast<uint32_t>(kBulkBufferSize)) {
        recordProtocolError("Error in JPG data");
        return;
    }
    if (recvExact(bulkBuffer, static_cast<int32_t>(length))) return;
    if (decodeJpegRectangle(bulkBuffer, length, rectHeader.rectX, rectHeader.rectY,
                            rectHeader.rectWidth, rectHeader.rectHeight) != 0) {
        recordProtocolError("Error in JPG data");
    }
}

// Receives the filter of a basic-compression rectangle; false when refused.
bool readFilter(int type, Filter* filter, int* bitsPerPixel) {
    int bpp = session.bytesPerPixel();
    *filter = Filter::Copy;
    *bitsPerPixel = bpp * 8;
    if (!(type & kExplicitFilter)) return true;
    if (recvExact(headerBuffer, 1)) return false;
    switch (headerBuffer[0]) {
    case kFilterCopy:
        return true;
    case kFilterPalette: {
        if (recvExact(headerBuffer, 1)) return false;
        int size = headerBuffer[0] + 1;
        if (size == 1) {
            recordProtocolError("Error receiving Tight palette");
            return false;
        }
        if (recvExact(headerBuffer, size * bpp)) return false;
        tightPalette.size = size;
        for (int i = 0; i < size; ++i)
            tightPalette.entries[i] = toDevice(clientPixelAt(headerBuffer, i));
        *filter = Filter::Palette;
        *bitsPerPixel = size == 2 ? 1 : 8;
        return true;
    }
    case kFilterGradient:
        // The row store holds 2,048 pixels; a wider gradient rectangle cannot be decoded.
        if (rectHeader.rectWidth > kGradientMaxWidth) {
            recordProtocolError("Unknown Tight filter requested");
            return false;
        }
        memset(gradientRows, 0,
               static_cast<size_t>(std::max<int>(rectHeader.rectWidth, 0)) * 3 * sizeof(uint16_t));
        *filter = Filter::Gradient;
        return true;
    default:
        recordProtocolError("Unknown Tight filter requested");
        return false;
    }
}

void decodeBasic(int type) {
    Filter filter;
    int bitsPerPixel;
    if (!readFilter(type, &filter, &bitsPerPixel)) return;
    int width = std::max<int>(rectHeader.rectWidth, 0),
        height = std::max<int>(rectHeader.rectHeight, 0);
    int rowSize = (bitsPerPixel * width + 7) / 8;
    int y = rectHeader.rectY;
    if (static_cast<int64_t>(rowSize) * height < kMinToCompress) {
        if (recvExact(bulkBuffer, rowSize * height)) return;
        countRows(height);
        applyFilter(filter, bitsPerPixel, rowSize, y, height, bulkBuffer);
        return;
    }
    uint32_t length = readCompactLength();
    if (length == 0) return;
    int k = type & kStreamBits;
    z_stream& stream = tightStreams[k];
    if (!tightStreamActive[k]) {
        stream = z_stream{};
        if (inflateInit(&stream) != Z_OK) {
            recordProtocolError("Error initialising Tight Zstream");
            return;
        }
        tightStreamActive[k] = true;
    }
    int rowsDone = 0;
    uint32_t carry = 0;
    while (session.connectionState() == ConnectionState::receivingRectangles && length > 0) {
        uint32_t chunk = std::min(length, kInflateChunk);
        if (recvExact(InflateInputBuffer, static_cast<int32_t>(chunk))) return;
        length -= chunk;
        stream.next_in = InflateInputBuffer;
        stream.avail_in = chunk;
        for (;;) {
            stream.next_out = bulkBuffer + carry;
            stream.avail_out = kInflateChunk - carry;
            int result = inflate(&stream, Z_SYNC_FLUSH);
            if (result == Z_BUF_ERROR) break; // nothing more from this chunk
            if (result != Z_OK && result != Z_STREAM_END) {
                recordProtocolError("Error in Tight decompress");
                return;
            }
            uint32_t produced = kInflateChunk - stream.avail_out;
            int rows = static_cast<int>(produced / static_cast<uint32_t>(rowSize));
            if (rows > height - rowsDone) {
                recordProtocolError("Wrong number of Tight lines");
                return;
            }
            countRows(rows);
            applyFilter(filter, bitsPerPixel, rowSize, y + rowsDone, rows, bulkBuffer);
            carry = produced - static_cast<uint32_t>(rows * rowSize);
            memmove(bulkBuffer, bulkBuffer + rows * rowSize,
                    carry); // an incomplete row waits for more
            rowsDone += rows;
            if (stream.avail_out != 0) break;
        }
    }
    if (session.connectionState() == ConnectionState::receivingRectangles && rowsDone != height)
        recordProtocolError("Wrong number of Tight lines");
}
} // namespace

void resetTightState() {
    for (int k = 0; k < kStreamCount; ++k)
        resetStream(k);
}

void decodeTight() {
    if (recvExact(headerBuffer, 1)) return;
    uint8_t control = headerBuffer[0];
    for (int k = 0; k < kStreamCount; ++k) {
        if ((control >> k & 1) && !resetStream(k)) {
            recordProtocolError("Error with Tight Zstream end");
            return;
        }
    }
    int type = control >> 4;
    if (type == kFill) {
        if (recvExact(headerBuffer, session.bytesPerPixel())) return;
        FillPixels(rectHeader.rectX, rectHeader.rectY, rectHeader.rectWidth, rectHeader.rectHeight,
                   headerBuffer);
    } else if (type == kJpeg) {
        decodeJpeg();
    } else if (type > kJpeg) {
        recordProtocolError("Unknown Tight subencoding");
    } else {
        decodeBasic(type);
    }
}
