// JPEG glue over libjpeg's 6b interface: a source that reads our buffer, an
// error manager that returns to the caller instead of ending the process, and
// the storing of decoded rows as device pixels.
#include "decode/jpeg.h"

#include "decode/frame_buffer.h"
#include "net/transport.h"
#include "state/session_state.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {
// The widest picture taken: 5,461 pixels, as many RGB pixels as headerBuffer holds.
constexpr int kMaxWidth = kHeaderBufferSize / 3;
// Rows come from the library as 4-byte pixels: its SIMD colour conversion,
// where its own 5-6-5 output is plain C.
constexpr int kBytesPerSample = 4;
// One call asks for up to an iMCU row's worth (16 lines at 2:1 vertical
// sampling), as many as fit in the rows buffer.
constexpr int kRowsPerCall = 16;
constexpr int kRowsBufferBytes = kRowsPerCall * 2048 * kBytesPerSample;
static_assert(kMaxWidth * kBytesPerSample <= kRowsBufferBytes);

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

// One per thread, made on first use and kept, so that a rectangle does not set
// the library up afresh. The two threads may decode at the same time, each
// with its own.
struct Decompressor {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    JpegSourceManager source;
    bool made;
    JSAMPLE rows[kRowsBufferBytes];
};
Decompressor rectangleDecompressor; // the connection thread's
Decompressor pictureDecompressor;   // the UI thread's

// 0 when `d` is ready for a picture.
int make(Decompressor* d) {
    if (d->made) return 0;
    d->cinfo.err = jpeg_std_error(&d->errors.pub);
    d->errors.pub.error_exit = backToCaller;
    d->errors.pub.output_message = ignoreMessage;
    if (setjmp(d->errors.backToCaller)) {
        jpeg_destroy_decompress(&d->cinfo);
        return -1;
    }
    jpeg_create_decompress(&d->cinfo); // the library's own version and record size
    d->source.pub.init_source = initSource;
    d->source.pub.fill_input_buffer = fillInputBuffer;
    d->source.pub.skip_input_data = skipInputData;
    d->source.pub.resync_to_restart = jpeg_resync_to_restart;
    d->source.pub.term_source = termSource;
    d->cinfo.src = &d->source.pub;
    d->made = true;
    return 0;
}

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

// A decoded pixel as one word, red in its lowest byte: RGBX in memory on a
// little-endian machine, XBGR on a big-endian one.
constexpr J_COLOR_SPACE kWordColourSpace =
    std::endian::native == std::endian::little ? JCS_EXT_RGBX : JCS_EXT_XBGR;

// Each channel's top bits (no dithering), from the word. Blocks of a fixed
// count, so that the compiler vectorises them at -O2 too.
constexpr int kBlock = 16;

template <bool is565> uint16_t devicePixel(const JSAMPLE* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return is565 ? static_cast<uint16_t>((v << 8 & 0xF800) | (v >> 5 & 0x07E0) | (v >> 19 & 0x1F))
                 : static_cast<uint16_t>((v << 7 & 0x7C00) | (v >> 6 & 0x03E0) | (v >> 19 & 0x1F));
}

template <bool is565>
void convertRow(uint16_t* __restrict out, const JSAMPLE* __restrict in, int n) {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (int k = 0; k < kBlock; ++k)
            out[i + k] = devicePixel<is565>(in + kBytesPerSample * (i + k));
    for (; i < n; ++i)
        out[i] = devicePixel<is565>(in + kBytesPerSample * i);
}

void storeRow(const Destination& to, const JSAMPLE* row, int imageWidth, int rowIndex, bool is565) {
    int y = to.y + rowIndex;
    if (y < 0 || y >= to.height) return;
    int x0 = std::max(to.x, 0), x1 = std::min(to.x + imageWidth, to.width);
    if (x0 >= x1) return;
    uint16_t* out = to.pixels + static_cast<ptrdiff_t>(y) * to.width + x0;
    const JSAMPLE* in = row + kBytesPerSample * (x0 - to.x);
    if (is565)
        convertRow<true>(out, in, x1 - x0);
    else
        convertRow<false>(out, in, x1 - x0);
}

// Decodes a picture that must be width x height into `to` with `d`, several
// rows a call: 0 when it was decoded whole, else -1. rowsStored counts the
// rows stored either way.
int decodeJpeg(Decompressor* d, const uint8_t* data, uint32_t length, int width, int height,
               const Destination& to, int* rowsStored) {
    *rowsStored = 0;
    if (width <= 0 || height <= 0 || width > kMaxWidth || make(d)) return -1;
    bool is565 = display565();
    jpeg_decompress_struct* cinfo = &d->cinfo;
    JpegSourceManager* source = &d->source;
    // Nothing here may need a destructor: a library error jumps back over it.
    // Aborting leaves the decompressor ready for the next picture.
    if (setjmp(d->errors.backToCaller)) {
        jpeg_abort_decompress(cinfo);
        return -1;
    }
    source->failed = false;
    source->pub.next_input_byte = data;
    source->pub.bytes_in_buffer = length;

    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = kWordColourSpace;
    cinfo->dither_mode = JDITHER_NONE;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != static_cast<JDIMENSION>(width) ||
        cinfo->output_height != static_cast<JDIMENSION>(height) ||
        cinfo->output_components != kBytesPerSample) {
        jpeg_abort_decompress(cinfo);
        return -1;
    }
    int rowBytes = width * kBytesPerSample;
    int rowsPerCall = std::min(kRowsPerCall, kRowsBufferBytes / rowBytes);
    JSAMPROW rows[kRowsPerCall];
    for (int i = 0; i < rowsPerCall; ++i)
        rows[i] = d->rows + i * rowBytes;
    while (cinfo->output_scanline < cinfo->output_height) {
        int first = static_cast<int>(cinfo->output_scanline);
        int got = static_cast<int>(
            jpeg_read_scanlines(cinfo, rows, static_cast<JDIMENSION>(rowsPerCall)));
        // A call decodes at most one iMCU row, before it returns any row: when
        // the data ran out in it, every row it returned was made up.
        if (source->failed) break;
        for (int i = 0; i < got; ++i)
            storeRow(to, rows[i], width, first + i, is565);
        *rowsStored += got;
    }
    if (source->failed) {
        jpeg_abort_decompress(cinfo);
        return -1;
    }
    jpeg_finish_decompress(cinfo);
    return 0;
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
    int result = decodeJpeg(&rectangleDecompressor, data, length, width, height, to, &rowsStored);
    if (rowsStored > 0)
        addTraffic(&TrafficCounters::pixelsReceived,
                   static_cast<uint32_t>(rowsStored) * static_cast<uint32_t>(width));
    return result;
}

void resetJpegState() {
    if (!rectangleDecompressor.made) return;
    jpeg_destroy_decompress(&rectangleDecompressor.cinfo);
    rectangleDecompressor.made = false;
}

int DecodeJpegPicture(const uint8_t* data, uint32_t length, uint16_t* out, int outWidth,
                      int outHeight) {
    Destination to{out, outWidth, outHeight, 0, 0};
    int rowsStored = 0;
    return decodeJpeg(&pictureDecompressor, data, length, outWidth, outHeight, to, &rowsStored);
}
