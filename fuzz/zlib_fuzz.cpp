// Zlib rectangles, whose one stream lives from rectangle to rectangle of an input.
#include "fuzz/rectangle_fuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzRectangles(data, size, kZlibEncodings);
}
