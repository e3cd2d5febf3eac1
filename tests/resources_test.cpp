// The built-in pictures: present, of the exact sizes the drawing code reads,
// with the glyph and key-cap boundaries the pages are laid out for, and the
// strip scan's edge cases.
#include "resources/pictures.h"
#include "tests/support/picture_widths.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(Pictures, RawPicturesHaveExactlyTheirPixels) {
    struct Case {
        int number;
        uint32_t size;
    };
    const Case cases[] = {
        {kLinkIconNumber, 7350},   {kBusyAnimationNumber, 14400}, {kPointerArrowNumber, 252},
        {kFontStripNumber, 11320}, {kKeypadStripNumber, 6696},    {kKeyCapStripNumber, 12510},
    };
    for (const Case& c : cases) {
        uint32_t size = 1;
        EXPECT_NE(loadPicture(c.number, &size), nullptr) << c.number;
        EXPECT_EQ(size, c.size) << c.number;
    }
}

TEST(Pictures, UnknownNumberIsMissing) {
    uint32_t size = 1;
    EXPECT_EQ(loadPicture(101, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(loadPicture(110, nullptr), nullptr);
}

TEST(Pictures, StartUpLoadsEveryPictureAndTheirTables) {
    ASSERT_EQ(loadPictures(), 0);
    for (const uint8_t* p : {LinkIcon, BusyAnimation, PointerArrow, FontStrip, ChooserBackdrop,
                             KeypadStrip, KeyCapStrip, ConnectingBackdrop})
        EXPECT_NE(p, nullptr);
    uint32_t size = 0;
    EXPECT_EQ(loadPicture(kChooserBackdropNumber, &size), ChooserBackdrop);
    EXPECT_EQ(chooserBackdropSize, size);
    EXPECT_EQ(loadPicture(kConnectingBackdropNumber, &size), ConnectingBackdrop);
    EXPECT_EQ(connectingBackdropSize, size);

    int start = 0;
    for (int g = 0; g < kGlyphCount; ++g) {
        EXPECT_EQ(glyphTable.glyphStart[g], start) << "glyph " << g;
        EXPECT_EQ(glyphTable.glyphWidth[g], kGlyphWidths[g]) << "glyph " << g;
        start += kGlyphWidths[g] + 1;
    }
    EXPECT_EQ(start, kFontStripWidth); // the last separator is the strip's last column
    start = 0;
    for (int k = 0; k < kKeyCapCount; ++k) {
        EXPECT_EQ(keyCapTable.keyCapStart[k], start) << "cap " << k;
        EXPECT_EQ(keyCapTable.keyCapWidth[k], kKeyCapWidths[k]) << "cap " << k;
        start += kKeyCapWidths[k] + 1;
    }
    EXPECT_EQ(start, kKeyCapStripWidth);
}

TEST(Pictures, FontStripHoldsOnlyInkBlankAndSeparators) {
    ASSERT_EQ(loadPictures(), 0);
    for (int g = 0; g < kGlyphCount; ++g)
        for (int x = 0; x < glyphTable.glyphWidth[g]; ++x)
            for (int y = 0; y < kFontStripHeight; ++y)
                EXPECT_LT(FontStrip[y * kFontStripWidth + glyphTable.glyphStart[g] + x], 255)
                    << "glyph " << g << " column " << x << " row " << y;
}

TEST(Pictures, PointerArrowUsesItsThreeValues) {
    ASSERT_EQ(loadPictures(), 0);
    int count[3] = {0, 0, 0};
    for (int i = 0; i < 12 * 21; ++i) {
        const int v = PointerArrow[i];
        ASSERT_TRUE(v == 0 || v == 32 || v == 255) << i;
        ++count[v == 0 ? 0 : v == 32 ? 1 : 2];
    }
    EXPECT_GT(count[1], 0);
    EXPECT_GT(count[2], 0);
}

// The frame header of a JPEG picture, read from its markers.
struct JpegFrame {
    int marker = 0, precision = 0, height = 0, width = 0, components = 0;
};

int frameOf(const uint8_t* data, uint32_t size, JpegFrame* frame) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return -1;
    uint32_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return -1;
        const int marker = data[at + 1];
        const uint32_t length = data[at + 2] << 8 | data[at + 3];
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (at + 10 > size) return -1;
            const uint8_t* f = data + at + 4;
            *frame = {marker, f[0], f[1] << 8 | f[2], f[3] << 8 | f[4], f[5]};
            return 0;
        }
        if (marker == 0xDA) return -1; // scan data before any frame header
        at += 2 + length;
    }
    return -1;
}

TEST(Pictures, BackdropsAreBaselineJpegs) {
    for (const int number : {kChooserBackdropNumber, kConnectingBackdropNumber}) {
        uint32_t size = 0;
        const uint8_t* data = loadPicture(number, &size);
        ASSERT_NE(data, nullptr) << number;
        JpegFrame frame;
        ASSERT_EQ(frameOf(data, size, &frame), 0) << number;
        EXPECT_EQ(frame.marker, 0xC0) << number; // SOF0: baseline
        EXPECT_EQ(frame.precision, 8) << number;
        EXPECT_EQ(frame.width, 640) << number;
        EXPECT_EQ(frame.height, 480) << number;
        EXPECT_EQ(frame.components, 3) << number;
        EXPECT_EQ(data[size - 2], 0xFF) << number; // ends with EOI
        EXPECT_EQ(data[size - 1], 0xD9) << number;
    }
}

// A strip from a picture of its columns: 'g' a column of a picture (one pixel
// that is not 255), '|' a separator (all 255).
std::vector<uint8_t> stripOf(const char* columns, int height) {
    const int width = static_cast<int>(std::strlen(columns));
    std::vector<uint8_t> strip(static_cast<size_t>(width) * height, 255);
    for (int x = 0; x < width; ++x)
        if (columns[x] == 'g') strip[static_cast<size_t>((x * 7) % height) * width + x] = 254;
    return strip;
}

TEST(Pictures, ScanStripCases) {
    struct Case {
        const char* columns;
        int count;
        int result;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"gg|g|ggg|", 3, 0, {2, 1, 3}},   // the last separator is the last column
        {"gg|g|ggg", 3, -1, {}},          // the third picture has no separator
        {"gg|g|ggg|gg", 3, 0, {2, 1, 3}}, // columns after the last picture are not read
        {"|g||", 3, 0, {0, 1, 0}},        // a separator right after another gives width 0
        {"gg|g|", 3, -1, {}},             // one picture too few
        {"", 1, -1, {}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> strip = stripOf(c.columns, 10);
        uint16_t starts[8] = {};
        uint8_t widths[8] = {};
        const int width = static_cast<int>(std::strlen(c.columns));
        EXPECT_EQ(scanStrip(strip.data(), width, 10, c.count, starts, widths), c.result)
            << c.columns;
        int start = 0;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(starts[i], start) << c.columns << " picture " << i;
            EXPECT_EQ(widths[i], c.widths[i]) << c.columns << " picture " << i;
            start += c.widths[i] + 1;
        }
    }
}

TEST(Pictures, FontStripWithOneGlyphTooFewFails) {
    ASSERT_EQ(loadPictures(), 0);
    std::vector<uint8_t> strip(FontStrip, FontStrip + kFontStripWidth * kFontStripHeight);
    GlyphTable table;
    // As built, the 191st separator is the strip's last column.
    ASSERT_EQ(scanStrip(strip.data(), kFontStripWidth, kFontStripHeight, kGlyphCount,
                        table.glyphStart, table.glyphWidth),
              0);
    EXPECT_EQ(table.glyphStart[190] + table.glyphWidth[190], kFontStripWidth - 1);
    // Joining the last two glyphs leaves 190 separators.
    const int separator = table.glyphStart[190] - 1;
    strip[separator] = 254;
    EXPECT_EQ(scanStrip(strip.data(), kFontStripWidth, kFontStripHeight, kGlyphCount,
                        table.glyphStart, table.glyphWidth),
              -1);
    EXPECT_EQ(scanStrip(strip.data(), kFontStripWidth, kFontStripHeight, kGlyphCount - 1,
                        table.glyphStart, table.glyphWidth),
              0);
}
} // namespace
