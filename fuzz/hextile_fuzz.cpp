// Hextile and ZlibHex rectangles; ZlibHex's two streams live from rectangle
// to rectangle of an input, and the tile colours from tile to tile.
#include "fuzz/rectangle_fuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzRectangles(data, size, kHextileEncodings);
}
