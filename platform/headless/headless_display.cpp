// Display memory of the headless platform: a plain array shaped like the
// handheld's, landscape or portrait, that tests read back.
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <cstring>

namespace {
constexpr int kMemoryPixels = 640 * 480;

struct HeadlessDisplay {
    PlatDisplayProperties properties{320, 240, 2, 640, 0x80};
    bool available = true;
    bool hiRes = false;
    int systemScreenWidth = 240;
    int draws = 0;
    int showings = 0;
    PlatArea lastShown;
    uint16_t memory[kMemoryPixels];
};
HeadlessDisplay headless;
} // namespace

void headlessSetDisplay(int width, int height, bool portrait, bool colour565) {
    int memoryWidth = portrait ? height : width, memoryHeight = portrait ? width : height;
    headless.properties = {memoryWidth, memoryHeight, 2, memoryWidth * 2,
                           colour565 ? kPlatFormatDirect565 : kPlatFormatDirect555};
    headless.hiRes = width > 320;
    headless.systemScreenWidth = portrait ? 240 : 320;
    memset(headless.memory, 0, sizeof headless.memory);
}

void headlessSetDisplayAvailable(bool available) {
    headless.available = available;
}

uint16_t* headlessDisplayMemory() {
    return headless.memory;
}

int headlessDisplayDraws() {
    return headless.draws;
}

int platDisplayProperties(PlatDisplayProperties* out) {
    *out = headless.properties;
    return 0;
}

uint16_t* platBeginDraw() {
    if (!headless.available) return nullptr;
    ++headless.draws;
    return headless.memory;
}

void platEndDraw(const PlatArea& written) {
    if (written.width <= 0 || written.height <= 0) return;
    ++headless.showings;
    headless.lastShown = written;
}

int headlessDisplayShowings() {
    return headless.showings;
}

PlatArea headlessLastShownArea() {
    return headless.lastShown;
}

void headlessSetSystemScreenWidth(int width) {
    headless.systemScreenWidth = width;
}

int platRawFrameBuffer(PlatDisplayProperties* out) {
    if (!headless.hiRes) return -1;
    *out = headless.properties;
    return 0;
}

int platSystemScreenWidth() {
    return headless.systemScreenWidth;
}

// The window system's (0, 0) is the first pixel of display memory.
uint32_t platReadScreenPixel(int, int) {
    const uint16_t v = headless.memory[0];
    const bool is565 = (headless.properties.formatFlags & kPlatFormatDirect565) != 0;
    const uint32_t r = is565 ? (v >> 11) << 3 : ((v >> 10) & 31) << 3;
    const uint32_t g = is565 ? ((v >> 5) & 63) << 2 : ((v >> 5) & 31) << 3;
    const uint32_t b = (v & 31) << 3;
    return b << 16 | g << 8 | r;
}
