// What the rectangle targets share: arbitrary bytes become one or a few
// rectangles of one encoding family, decoded on a fresh connection to an
// in-memory peer in the middle of an update.
//
// An input is a setup byte, then rectangles, each a 9-byte header followed by
// whatever its decoder reads:
//   setup byte   bit 0: 16-bit pixels (else 8-bit); bit 1: 5-5-5 display
//                (else 5-6-5); bits 2-3: the frame-buffer size (kFrameSizes)
//   header       x, y, width, height: big-endian signed 16-bit, as on the wire;
//                then one byte that picks the encoding from the target's family
//                (the byte modulo the family's size)
// The rectangles go on until the input runs out or a decoder fails.
#pragma once
#include "net/rfb_numbers.h"

#include <cstddef>
#include <cstdint>
#include <span>

constexpr size_t kRectFuzzSetupBytes = 1;
constexpr size_t kRectFuzzHeaderBytes = 9;
constexpr uint8_t kRectFuzz16Bit = 1, kRectFuzz555 = 2;
constexpr int kRectFuzzFrameShift = 2;
// Frame-buffer sizes, from the smallest a server may have to the widest and the largest.
struct FrameSize {
    int16_t width, height;
};
constexpr FrameSize kFrameSizes[] = {{320, 240}, {800, 600}, {16384, 240}, {3840, 2160}};

// The targets' families, in the order the header's last byte picks from.
constexpr int32_t kRawRreEncodings[] = {encodingRaw, encodingCopyRect, encodingRre, encodingCorre};
constexpr int32_t kHextileEncodings[] = {encodingHextile, encodingZlibHex};
constexpr int32_t kZlibEncodings[] = {encodingZlib};
constexpr int32_t kTightEncodings[] = {encodingTight};
constexpr int32_t kCursorEncodings[] = {pseudoEncodingRichCursor, pseudoEncodingXCursor};

// The LLVMFuzzerTestOneInput of a target whose family is `encodings`.
int fuzzRectangles(const uint8_t* data, size_t size, std::span<const int32_t> encodings);
