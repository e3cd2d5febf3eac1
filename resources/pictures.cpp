// Finding the built-in pictures and the glyphs and key caps inside the strips.
#include "resources/pictures.h"
#include "resources/picture_table.h"

const uint8_t* LinkIcon = nullptr;
const uint8_t* BusyAnimation = nullptr;
const uint8_t* PointerArrow = nullptr;
const uint8_t* FontStrip = nullptr;
const uint8_t* ChooserBackdrop = nullptr;
uint32_t chooserBackdropSize = 0;
const uint8_t* KeypadStrip = nullptr;
const uint8_t* KeyCapStrip = nullptr;
const uint8_t* ConnectingBackdrop = nullptr;
uint32_t connectingBackdropSize = 0;
GlyphTable glyphTable;
KeyCapTable keyCapTable;

namespace {
bool isSeparator(const uint8_t* strip, int width, int height, int column) {
    for (int row = 0; row < height; ++row)
        if (strip[row * width + column] != 255) return false;
    return true;
}

int scanFont() {
    return scanStrip(FontStrip, kFontStripWidth, kFontStripHeight, kGlyphCount,
                     glyphTable.glyphStart, glyphTable.glyphWidth);
}

int scanKeyCaps() {
    return scanStrip(KeyCapStrip, kKeyCapStripWidth, kKeyCapStripHeight, kKeyCapCount,
                     keyCapTable.keyCapStart, keyCapTable.keyCapWidth);
}

// One picture of the start-up order: where it goes, how big a raw picture must
// be (0 for the JPEG pictures, whose size is kept instead), and the scan that
// follows it.
struct PictureStep {
    int number;
    const uint8_t** picture;
    uint32_t rawSize;
    uint32_t* jpegSize;
    int (*scan)();
};

const PictureStep kStartUpOrder[] = {
    {kFontStripNumber, &FontStrip, kFontStripWidth* kFontStripHeight, nullptr, scanFont},
    {kKeyCapStripNumber, &KeyCapStrip, kKeyCapStripWidth* kKeyCapStripHeight, nullptr, scanKeyCaps},
    {kBusyAnimationNumber, &BusyAnimation, 192 * 25 * 3, nullptr, nullptr},
    {kLinkIconNumber, &LinkIcon, 70 * 35 * 3, nullptr, nullptr},
    {kKeypadStripNumber, &KeypadStrip, 186 * 12 * 3, nullptr, nullptr},
    {kPointerArrowNumber, &PointerArrow, 12 * 21, nullptr, nullptr},
    {kChooserBackdropNumber, &ChooserBackdrop, 0, &chooserBackdropSize, nullptr},
    {kConnectingBackdropNumber, &ConnectingBackdrop, 0, &connectingBackdropSize, nullptr},
};
} // namespace

const uint8_t* loadPicture(int number, uint32_t* size) {
    if (size) *size = 0;
    for (int i = 0; i < embeddedPictureCount; ++i) {
        const EmbeddedPicture& p = embeddedPictures[i];
        if (p.number != number || p.size == 0) continue;
        if (size) *size = p.size;
        return p.bytes;
    }
    return nullptr;
}

int scanStrip(const uint8_t* strip, int width, int height, int count, uint16_t* starts,
              uint8_t* widths) {
    int column = 0;
    for (int i = 0; i < count; ++i) {
        const int start = column;
        while (column < width && !isSeparator(strip, width, height, column))
            ++column;
        if (column >= width || column - start > 255) return -1;
        starts[i] = static_cast<uint16_t>(start);
        widths[i] = static_cast<uint8_t>(column - start);
        ++column; // past the separator
    }
    return 0;
}

int loadPictures() {
    for (const PictureStep& step : kStartUpOrder) {
        uint32_t size = 0;
        const uint8_t* bytes = loadPicture(step.number, &size);
        if (!bytes || (step.rawSize != 0 && size != step.rawSize)) return -1;
        *step.picture = bytes;
        if (step.jpegSize) *step.jpegSize = size;
        if (step.scan && step.scan() != 0) return -1;
    }
    return 0;
}
