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
    int draws = 0;
    uint16_t memory[kMemoryPixels];
};
HeadlessDisplay headless;
} // namespace

void headlessSetDisplay(int width, int height, bool portrait, bool colour565) {
    int memoryWidth = portrait ? height : width, memoryHeight = portrait ? width : height;
    headless.properties = {memoryWidth, memoryHeight, 2, memoryWidth * 2,
                           colour565 ? 0x80u : 0x40u};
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

void platEndDraw() {}
