// Tight rectangles: fill, JPEG, and basic compression through the copy,
// palette and gradient filters with the four streams and their reset bits.
#include "fuzz/rectangle_fuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzRectangles(data, size, kTightEncodings);
}
