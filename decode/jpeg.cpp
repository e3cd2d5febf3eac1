// JPEG glue over libjpeg's 6b interface: a source that reads our buffer, an
// error manager that returns to the caller instead of ending the process, and
// the storing of decoded rows as device pixels.
#include "decode/jpeg.h"

#include "decode/frame_buffer.h"
#include "net/transport.h"
#include "state/session_state.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {
constexpr int kRowBufferBytes = kHeaderBufferSize; // the width limit: 5,461 RGB pixels

// The pictures' own row, so that a picture decoded on the UI thread never
// touches headerBuffer, which belongs to the connection thread.
JSAMPLE pictureRow[kRowBufferBytes];

struct JpegErrorManager {
    jpeg_error_mgr pub; // first, so that the library's pointer is ours
    jmp_buf backToCaller;
};

[[noreturn]] void backToCaller(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->backToCaller, 1);
}

// Warnings (a damaged scan the library papers over) are not worth a word; the
// failures that matter come back through backToCaller or the source's flag.
void ignoreMessage(j_common_ptr) {}

struct JpegSourceManager {
    jpeg_source_mgr pub; // first, as above
    bool failed;         // the data ran out or a skip went past its end
};

JpegSourceManager* sourceOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<JpegSourceManager*>(cinfo->src);
}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr cinfo) {
    sourceOf(cinfo)->failed = false;
}

// The library asks for more only when it has used up the whole buffer: the data
// was cut short. An end-of-image marker lets it finish what it is doing without
// reading anything else; the flag makes the decode fail.
boolean fillInputBuffer(j_decompress_ptr cinfo) {
    JpegSourceManager* source = sourceOf(cinfo);
    source->failed = true;
    source->pub.next_input_byte = kEndOfImage;
    source->pub.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
    JpegSourceManager* source = sourceOf(cinfo);
    if (count <= 0) return;
    if (static_cast<unsigned long>(count) > source->pub.bytes_in_buffer) {
        fillInputBuffer(cinfo); // a segment longer than the data left
        return;
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

// Where the decoded rows go: a width x height array of device pixels (stride
// width) with the picture's top-left at (x, y); whatever falls outside is dropped.
struct Destination {
    uint16_t* pixels;
    int width, height;
    int x, y;
};

// The colour tables were filled for the display: 5-6-5 keeps full green as it is.
bool display565() {
    return colourTable16[0x07E0] == 0x07E0;
}

// Rows come from the library as 5-6-5 device pixels (its own conversion, with
// no dithering: each channel's top bits, as a per-pixel loop would take them).
// A 5-5-5 display drops green's lowest bit.
void storeRow(const Destination& to, const JSAMPLE* row565, int imageWidth, int row, bool is565) {
    int y = to.y + row;
    if (y < 0 || y >= to.height) return;
    int x0 = std::max(to.x, 0), x1 = std::min(to.x + imageWidth, to.width);
    if (x0 >= x1) return;
    uint16_t* out = to.pixels + static_cast<ptrdiff_t>(y) * to.width;
    const JSAMPLE* p = row565 + 2 * (x0 - to.x);
    if (is565) {
        memcpy(out + x0, p, static_cast<size_t>(x1 - x0) * 2);
    } else {
        for (int x = x0; x < x1; ++x, p += 2) {
            uint16_t v;
            memcpy(&v, p, 2);
            out[x] = static_cast<uint16_t>(((v >> 1) & ~0x1F) | (v & 0x1F));
        }
    }
}

// Decodes a picture that must be width x height into `to`, one row at a time
// through rowBuffer: 0 when it was decoded whole, else -1. rowsStored counts the
// rows stored either way.
int decodeJpeg(const uint8_t* data, uint32_t length, int width, int height, JSAMPLE* rowBuffer,
               const Destination& to, int* rowsStored) {
    *rowsStored = 0;
    if (width <= 0 || height <= 0 || width * 3 > kRowBufferBytes) return -1;
    bool is565 = display565();

    // Nothing here may need a destructor: a library error jumps back over it.
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    JpegSourceManager source;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = backToCaller;
    errors.pub.output_message = ignoreMessage;
    if (setjmp(errors.backToCaller)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_create_decompress(&cinfo); // the library's own version and record size

    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInputBuffer;
    source.pub.skip_input_data = skipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    source.failed = false;
    source.pub.next_input_byte = data;
    source.pub.bytes_in_buffer = length;
    cinfo.src = &source.pub;

    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB565;
    cinfo.dither_mode = JDITHER_NONE;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != static_cast<JDIMENSION>(width) ||
        cinfo.output_height != static_cast<JDIMENSION>(height) || cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        int row = static_cast<int>(cinfo.output_scanline);
        JSAMPROW rows[1] = {rowBuffer};
        jpeg_read_scanlines(&cinfo, rows, 1);
        if (source.failed) break; // this row was made up from missing data
        storeRow(to, rowBuffer, width, row, is565);
        ++*rowsStored;
    }
    if (!source.failed) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return source.failed ? -1 : 0;
}
} // namespace

int decodeJpegRectangle(const uint8_t* data, uint32_t length, int x, int y, int width, int height) {
    int frameWidth = std::max<int>(session.remoteWidth(), 0);
    int frameHeight = std::max<int>(session.remoteHeight(), 0);
    if (frameWidth > 0 && frameWidth * frameHeight > kFrameBufferPixels)
        frameHeight =
            kFrameBufferPixels / frameWidth; // the array's bound, whatever the geometry says
    Destination to{FrameBuffer, frameWidth, frameHeight, x, y};
    int rowsStored = 0;
    int result = decodeJpeg(data, length, width, height, headerBuffer, to, &rowsStored);
    if (rowsStored > 0)
        addTraffic(&TrafficCounters::pixelsReceived,
                   static_cast<uint32_t>(rowsStored) * static_cast<uint32_t>(width));
    return result;
}

int DecodeJpegPicture(const uint8_t* data, uint32_t length, uint16_t* out, int outWidth,
                      int outHeight) {
    Destination to{out, outWidth, outHeight, 0, 0};
    int rowsStored = 0;
    return decodeJpeg(data, length, outWidth, outHeight, pictureRow, to, &rowsStored);
}
