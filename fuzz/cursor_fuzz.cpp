// The cursor pseudo-encodings: RichCursor and XCursor.
#include "fuzz/rectangle_fuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzRectangles(data, size, kCursorEncodings);
}
