// Where a FramebufferUpdate message ends: the payload size of each rectangle
// of the encodings a recording may hold. Shared by the recorder, which reads a
// message off a socket, and the decode benchmark, which checks a recording
// before it feeds it to the decoders and takes from it the library work that
// its compressed rectangles stand for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads exactly n bytes into `into`; false on failure.
using ReadExactFn = bool (*)(void* context, uint8_t* into, size_t n);

// The encodings counted in UpdateSummary::byEncoding, by index.
enum RecordedEncoding {
    kRecordedRaw,
    kRecordedCopyRect,
    kRecordedRre,
    kRecordedCorre,
    kRecordedHextile,
    kRecordedZlib,
    kRecordedTight,
    kRecordedZlibHex,
    kRecordedEncodings
};

struct UpdateSummary {
    int rectangles = 0;
    uint64_t pixels = 0; // the area of every rectangle that carries pixels
    int byEncoding[kRecordedEncodings] = {};
    int jpegRectangles = 0; // Tight rectangles sent as JPEG
};

// The inflate streams a connection keeps: Zlib's, ZlibHex's two, Tight's four.
enum InflateStreamId : uint8_t {
    kZlibStream,
    kZlibHexRawStream,
    kZlibHexTileStream,
    kTightStream0, // then streams 1 to 3
    kInflateStreams = kTightStream0 + 4
};

// One call a decoder must make into a library, with its input's place in the
// message: a stream reset that Tight's control byte asks for, one inflate of
// a run of deflate data, or the decoding of one JPEG picture.
struct LibraryStep {
    enum Kind : uint8_t { ResetStream, Inflate, Jpeg };
    Kind kind;
    uint8_t stream;          // ResetStream and Inflate
    uint32_t offset, length; // Inflate and Jpeg: the input bytes
    uint32_t outputBytes;    // Inflate: what the data inflates to
    uint16_t width, height;  // Jpeg
};

struct RectangleSpan {
    uint16_t x, y, width, height;
    int32_t encoding;
    size_t offset, size; // the 12-byte header and the payload
};

// Filled on request: every rectangle and every library step, in message order.
struct UpdateLayout {
    std::vector<RectangleSpan> rectangles;
    std::vector<LibraryStep> steps;
};

// Reads one whole FramebufferUpdate (type byte included) through `read`,
// appending its bytes to `message`. Raw, CopyRect, RRE, CoRRE, Hextile, Zlib,
// Tight, ZlibHex, RichCursor, LastRect and DesktopSize are understood, for
// 8-bit and 16-bit pixels; anything else is an error. `layout` may be null.
bool readFramebufferUpdate(ReadExactFn read, void* context, int bytesPerPixel,
                           std::vector<uint8_t>* message, UpdateSummary* summary,
                           std::string* error, UpdateLayout* layout = nullptr);

// The same for a message already in memory, which must be exactly one update.
bool checkFramebufferUpdate(const std::vector<uint8_t>& message, int bytesPerPixel,
                            UpdateSummary* summary, std::string* error,
                            UpdateLayout* layout = nullptr);
