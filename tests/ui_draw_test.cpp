// The drawing primitives against a font strip made here: the program's glyph
// widths, separators of 255, and an ink pattern that differs from glyph to
// glyph, so that a wrong glyph or column shows in the picture.
#include "display/screen_surface.h"
#include "resources/pictures.h"
#include "state/session_state.h"
#include "transfer/copy_record.h"
#include "ui/fills.h"
#include "ui/glyphs.h"
#include "ui/number_text.h"
#include "ui/page_pixels.h"
#include "ui/panels.h"
#include "ui/paragraph.h"
#include "ui/row_highlight.h"
#include "ui/text_cursor.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include "tests/support/picture_widths.h"
#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

namespace {

// 'A' carries hand-picked strip values in its top row; 254 is transparent.
constexpr int kProbeGlyph = 'A' - 32;
// Ink values run from 0, full ink, up to 253, almost the light level. The row covers both ends,
// the middle, a faint step at 8 and the transparent 254.
constexpr uint8_t kProbeRow[7] = {0, 128, 253, 254, 100, 8, 0};

// It also fails the grey test, since its red is 0 and its blue 31, so an untouched pixel cannot
// pass for either kind of ink.
constexpr uint16_t kBackground = 0x001F; // blue only: no text pixel is bluer than red

// FontStrip points into this array during the tests, so it has to live as long as the program.
uint8_t strip[kFontStripWidth * kFontStripHeight];

// The remainder keeps ordinary ink between 0 and 199, clear of 254 for transparent and 255 for a
// separator. Each pixel of such a glyph is therefore drawn, which lets the tests count pixels. The
// space is transparent throughout.
uint8_t inkOf(int glyph, int row, int column) {
    if (glyph == kSpaceGlyph) return 254;
    if (glyph == kProbeGlyph && row == 0) return kProbeRow[column];
    return static_cast<uint8_t>((glyph * 3 + row * 7 + column) % 200);
}

// Lays the glyphs side by side with one separator column after each, then has scanStrip fill the
// start and width tables from those separators, so the tests draw with scanned positions.
void buildStrip() {
    std::fill(std::begin(strip), std::end(strip), 255);
    int column = 0;
    for (int g = 0; g < kGlyphCount; ++g) {
        for (int c = 0; c < kGlyphWidths[g]; ++c)
            for (int r = 0; r < kFontStripHeight; ++r)
                strip[r * kFontStripWidth + column + c] = inkOf(g, r, c);
        column += kGlyphWidths[g] + 1; // and its separator, left at 255
    }
    // The widths plus one separator per glyph must fill the strip exactly; otherwise the glyph
    // positions would not match the strip's layout.
    ASSERT_EQ(column, kFontStripWidth);
    FontStrip = strip;
    ASSERT_EQ(scanStrip(strip, kFontStripWidth, kFontStripHeight, kGlyphCount,
                        glyphTable.glyphStart, glyphTable.glyphWidth),
              0);
}

// The width a character takes in a line, including one blank column after it: 'A' is 7 wide and
// advances 8. Bytes from 0x80 up turn negative through the signed cast and, like other characters
// outside the table, count as a space. DEL has index 95, just past the last glyph, and counts as
// an underscore only on request.
int advanceOf(char c, bool delAsUnderscore) {
    int i = static_cast<signed char>(c) - 32;
    if (delAsUnderscore && i == 95) i = kUnderscoreGlyph;
    if (i < 0 || i > 94) i = 0;
    return kGlyphWidths[i] + 1;
}

int widthOf(const std::string& s, bool delAsUnderscore = false) {
    int w = 0;
    for (char c : s)
        w += advanceOf(c, delAsUnderscore);
    return w;
}

// The shortening rule step by step: dots in front once, then the character
// after them removed until the line fits.
std::string shortenedLiterally(std::string s, int budget, bool delAsUnderscore) {
    bool dotted = false;
    // Once only three characters are left there is nothing to remove behind the dots, so the loop
    // ends even if the line is still too wide.
    while (widthOf(s, delAsUnderscore) > budget && s.size() > 3) {
        if (!dotted) s.insert(0, "...");
        dotted = true;
        s.erase(3, 1);
    }
    return s;
}

// Copies the whole surface, including what lies beyond a 320 x 240 picture, so a stray pixel there
// also fails a comparison.
std::vector<uint16_t> surfaceCopy() {
    return std::vector<uint16_t>(ScreenSurface, ScreenSurface + kSurfacePixels);
}

void clearSurface() {
    std::fill(std::begin(ScreenSurface), std::end(ScreenSurface), kBackground);
}

// Reads a surface pixel by the current device width. It matches a page pixel only at 320 x 240; in
// hi-res the caller doubles the coordinates.
uint16_t pagePixel(int x, int y) {
    return ScreenSurface[y * session.deviceWidth() + x];
}

// Red is the top five bits in 5-6-5 and bits 10 to 14 in 5-5-5, while blue is the low five in
// both. Comparing those two avoids green, whose width differs between the formats.
bool isRed(uint16_t p) {
    return display565() ? (p >> 11) > (p & 31) : ((p >> 10) & 31) > (p & 31);
}
// Black counts as grey too, as both parts are 0.
bool isGrey(uint16_t p) {
    return display565() ? (p >> 11) == (p & 31) : ((p >> 10) & 31) == (p & 31);
}

struct Format {
    const char* name;
    uint16_t flags;
};
constexpr Format kFormats[] = {{"5-6-5", 1}, {"5-5-5", 0}};

// The tests share the surface, the session and the display settings. Each starts at 320 x 240 in
// 5-6-5 on a blue surface and puts back the globals that some tests change.
class UiDraw : public ::testing::Test {
  protected:
    // Built once for the whole suite, since the tests only read the strip.
    static void SetUpTestSuite() { buildStrip(); }
    void SetUp() override {
        useDevice(false, 1);
        clearSurface();
    }
    void TearDown() override {
        useDevice(false, 1);
        session.transfer.copyFromServer = 0;
        copy.maxLocalFree = 0;
        selectedRow = 0;
    }
    static void useDevice(bool hiRes, uint16_t flags) {
        session.hiRes = hiRes ? 1 : 0;
        session.deviceWidth = hiRes ? 640 : 320;
        session.deviceHeight = hiRes ? 480 : 240;
        display.displayFlags = flags;
    }
};

// Each row lists the seven probe columns for one ink and light level. In the red case v = 128
// gives 227, 100, 100, which packs to 28, 25, 12 and so 0xE32C. Column 3 is transparent and keeps
// the background throughout.
TEST_F(UiDraw, GlyphBlendingMatchesHandComputedPixels) {
    constexpr uint16_t kBg = kBackground;
    struct Case {
        bool tinted;
        uint32_t rgb;
        int level;
        uint16_t expected565[7], expected555[7];
    } cases[] = {
        // Black ink: p = level x v; 5-6-5 red = blue = p >> 11, green = p >> 10.
        {false,
         0,
         200,
         {0, 0x632C, 0xC638, kBg, 0x4A69, 0x0020, 0},
         {0, 0x318C, 0x6318, kBg, 0x2529, 0, 0}},
        {false,
         0,
         255,
         {0, 0x7BEF, 0xFFFF, kBg, 0x630C, 0x0020, 0},
         {0, 0x3DEF, 0x7FFF, kBg, 0x318C, 0, 0}},
        // Red toward 200: v = 128 gives R' = 255 + (-7040 >> 8) = 227, G' = B' = 100.
        {true,
         kInkRed,
         200,
         {0xF800, 0xE32C, 0xCE38, kBg, 0xEA69, 0xF820, 0xF800},
         {0x7C00, 0x718C, 0x6718, kBg, 0x7529, 0x7C00, 0x7C00}},
        // White toward 0 needs the arithmetic shift: v = 8 gives 255 + (-2040 >> 8) = 247.
        {true,
         kInkWhite,
         0,
         {0xFFFF, 0x7BEF, 0, kBg, 0x9CD3, 0xF7BE, 0xFFFF},
         {0x7FFF, 0x3DEF, 0, kBg, 0x4E73, 0x7BDE, 0x7FFF}},
    };
    for (const Format& f : kFormats) {
        useDevice(false, f.flags);
        for (const Case& c : cases) {
            clearSurface();
            // Black ink has its own function and arithmetic, so it is tested apart from the tinted
            // one.
            if (c.tinted)
                drawGlyphTinted(kProbeGlyph, 10, 20, c.rgb, c.level);
            else
                drawGlyph(kProbeGlyph, 10, 20, c.level);
            const uint16_t* expected = f.flags ? c.expected565 : c.expected555;
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(pagePixel(10 + i, 20), expected[i])
                    << f.name << " rgb " << std::hex << c.rgb << std::dec << " level " << c.level
                    << " column " << i;
            EXPECT_EQ(pagePixel(17, 20), kBackground) << "the separator column is not drawn";
        }
    }
}

// Page coordinates are doubled on the way to the surface, so a glyph at 100, 50 starts at 200, 100
// and its 10 rows become 20.
TEST_F(UiDraw, HiResDoublesEveryPagePixel) {
    useDevice(true, 1);
    clearSurface();
    int glyph = 'W' - 32;
    drawGlyph(glyph, 100, 50, 200);
    // The limits start at the opposite ends, so the first changed pixel sets all four.
    int changed = 0, minX = 640, maxX = -1, minY = 480, maxY = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (ScreenSurface[y * 640 + x] == kBackground) continue;
            ++changed;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            // Each 2 x 2 block is one page pixel.
            EXPECT_EQ(ScreenSurface[y * 640 + x], ScreenSurface[(y & ~1) * 640 + (x & ~1)]);
        }
    // Holds only because 'W' has no transparent pixel: two surface columns per glyph column, over
    // 20 rows.
    EXPECT_EQ(changed, 2 * kGlyphWidths[glyph] * 20);
    EXPECT_EQ(minX, 200);
    EXPECT_EQ(maxX, 200 + 2 * kGlyphWidths[glyph] - 1);
    EXPECT_EQ(minY, 100);
    EXPECT_EQ(maxY, 119);

    struct Line {
        bool vertical;
        int y, x, length;
    } lines[] = {{false, 10, 5, 30}, {true, 100, 300, 7}};
    for (const Line& l : lines) {
        clearSurface();
        if (l.vertical)
            vLine(l.y, l.x, l.length, 0x1234);
        else
            hLine(l.y, l.x, l.length, 0x1234);
        int rows = l.vertical ? l.length : 1, columns = l.vertical ? 1 : l.length;
        int count = static_cast<int>(
            std::count(std::begin(ScreenSurface), std::end(ScreenSurface), uint16_t{0x1234}));
        // The horizontal line gives 4 x 30 = 120 pixels and the vertical one 4 x 7 = 28. With the
        // position check below, the exact count also rules out pixels outside the line.
        EXPECT_EQ(count, 4 * rows * columns);
        for (int y = 2 * l.y; y < 2 * (l.y + rows); ++y)
            for (int x = 2 * l.x; x < 2 * (l.x + columns); ++x)
                EXPECT_EQ(ScreenSurface[y * 640 + x], 0x1234) << "surface " << x << "," << y;
    }
}

TEST_F(UiDraw, CentredLineShortensFromTheLeftToAtMost316) {
    std::string path;
    // The loop stops at exactly 260 characters: ten names of 8 and twenty of 9. The file name
    // brings it to 274, and five x fill it up to 279.
    for (int i = 0; path.size() < 260; ++i)
        path += "/folder" + std::to_string(i);
    path += "/last file.txt";
    path.resize(279, 'x');
    std::string cases[] = {
        std::string(39, 'A') + "ii",   // exactly 316: drawn whole
        std::string(39, 'A') + "1",    // 317: "..." and its tail
        std::string(39, 'A') + "0",    // 318, and its shortened form exactly 316
        path,                          // the longest text taken
        std::string(44, 'A') + "\x7f", // DEL counts as "_" when measuring
        "W",
    };
    // The cases depend on these widths: 39 x 8 = 312, plus 2 + 2 for "ii" or 5 for "1". A changed
    // width table would move them off the limit, so this is checked first.
    ASSERT_EQ(widthOf(cases[0]), 316);
    ASSERT_EQ(widthOf(cases[1]), 317);
    for (const std::string& text : cases) {
        // The expected text comes from the slow rule above, and the whole picture is then
        // compared, so both the choice of characters and the left edge have to agree.
        std::string shown = shortenedLiterally(text, kLineBudget, true);
        int width = widthOf(shown, true);
        EXPECT_LE(width, kLineBudget);
        EXPECT_EQ(shown.compare(0, 3, "...") == 0, widthOf(text, true) > kLineBudget);

        clearSurface();
        drawText((320 - width) >> 1, 30, 224, shown.c_str());
        std::vector<uint16_t> expected = surfaceCopy();
        clearSurface();
        // The result is the number of characters shown, dots included, and not the length of the
        // text passed in.
        EXPECT_EQ(drawCentredLine(text.c_str(), 30, 0, 224), static_cast<int>(shown.size()));
        EXPECT_TRUE(surfaceCopy() == expected) << text;
    }
    // The dots take 6, so 6 + 312 + 5 = 323 is still too wide; dropping one A gives 315. With "0"
    // at the end the same step goes from 324 to exactly 316, which fits.
    EXPECT_EQ(shortenedLiterally(cases[1], kLineBudget, true), "..." + std::string(38, 'A') + "1");
    EXPECT_EQ(widthOf(shortenedLiterally(cases[2], kLineBudget, true)), 316);
    clearSurface();
    // Empty text gives 0 and leaves the surface untouched.
    EXPECT_EQ(drawCentredLine("", 30, 0, 224), 0);
    EXPECT_EQ(std::count(std::begin(ScreenSurface), std::end(ScreenSurface), kBackground),
              kSurfacePixels);
}

// The hidden cursor takes the room of the underscore it replaces, so the text stays put while the
// cursor blinks. It draws nothing but is still counted, hence 7.
TEST_F(UiDraw, HiddenCursorIsCentredLikeAnUnderscoreButBlank) {
    for (uint32_t rgb : {kInkBlack, kInkWhite}) {
        int width = widthOf("Fred:3_");
        clearSurface();
        // Black goes through the untinted function, whose rounding differs from the tinted blend.
        if (rgb == 0)
            drawText((320 - width) >> 1, 115, 224, "Fred:3");
        else
            drawTextTinted((320 - width) >> 1, 115, rgb, 224, "Fred:3");
        std::vector<uint16_t> expected = surfaceCopy();
        clearSurface();
        EXPECT_EQ(drawCentredLine("Fred:3\x7f", 115, rgb, 224), 7);
        EXPECT_TRUE(surfaceCopy() == expected) << "rgb " << rgb;
    }
}

TEST_F(UiDraw, LabelValueLineShortensOnlyTheValue) {
    std::string label = "Directory of ",
                value = "\\Storage Card\\" + std::string(60, 'W') + "\\end";
    // The label is kept whole, so the value gets only what the label leaves of the 316.
    std::string shown = shortenedLiterally(value, kLineBudget - widthOf(label), false);
    EXPECT_EQ(shown.substr(0, 3), "...");
    EXPECT_EQ(shown.substr(shown.size() - 4), "\\end");
    std::string line = label + shown;
    EXPECT_LE(widthOf(line), kLineBudget);
    clearSurface();
    // The shortened line is centred as one text. Centring the label and the value separately would
    // put them elsewhere.
    drawTextTinted((320 - widthOf(line)) >> 1, 25, kInkWhite, 144, line.c_str());
    std::vector<uint16_t> expected = surfaceCopy();
    clearSurface();
    drawLabelValueLine(label.c_str(), value.c_str(), 25, kInkWhite, 144);
    EXPECT_TRUE(surfaceCopy() == expected);
}

TEST_F(UiDraw, LayoutBreaksAtSpacesAndRunsOnAfterATrailingSpace) {
    constexpr uint8_t A = 'A' - 32, B = 'B' - 32, S = kSpaceGlyph, L = LineBreak;
    // In the third case of width 40 the second line reaches 24 + 3 + 8 = 35 with "AAA A"; the next
    // space and A would make 46, so that space becomes the break.
    struct Case {
        std::vector<const char*> texts;
        int wrap;
        std::vector<uint8_t> bytes;
        int lines;
    } cases[] = {
        // A trailing space: the next text continues the same line.
        {{"AB ", "BA"}, 148, {A, B, S, B, A, L}, 1},
        {{"AB", "BA"}, 148, {A, B, L, B, A, L}, 2},
        // 8 + 8 + 8 + 3 + 8 + 8 = 43 > 40 at the fifth A: the space breaks.
        {{"AAA AAA"}, 40, {A, A, A, L, A, A, A, L}, 2},
        // Each line's width restarts after the break: "AAA" (24) then "A A" breaks again.
        {{"AAA AAA A AAAA"}, 40, {A, A, A, L, A, A, A, S, A, L, A, A, A, A, L}, 3},
        // After a break the same space is not broken again: the long word stays whole.
        {{"AAA AAAAAAA"}, 40, {A, A, A, L, A, A, A, A, A, A, A, L}, 2},
        // A word wider than the wrap width stays whole.
        {{"AAAAAA B"}, 40, {A, A, A, A, A, A, L, B, L}, 2},
        {{"AB", ""}, 148, {A, B, L}, 1},
    };
    for (const Case& c : cases) {
        LayoutBuffer buffer;
        // Both values carry on from one text to the next, which is how a later text can continue a
        // line or start a new one.
        int lines = 0, position = 0;
        for (const char* text : c.texts)
            layoutParagraph(&buffer, text, &lines, &position, c.wrap);
        std::vector<uint8_t> got(buffer.bytes, buffer.bytes + position);
        EXPECT_EQ(got, c.bytes) << c.texts[0];
        EXPECT_EQ(lines, c.lines) << c.texts[0];
        // The end mark sits at the position without being counted in it, so the next text
        // overwrites it.
        EXPECT_EQ(buffer.bytes[position], EndOfText);
    }
}

TEST_F(UiDraw, LayoutNeverOverrunsItsBuffer) {
    std::string longText(700, 'A');
    // A space at every ninth place makes words of eight, so the text wraps normally and fills the
    // buffer with breaks as well as glyphs.
    for (int i = 0; i < 700; i += 9)
        longText[i] = ' ';
    LayoutBuffer buffer;
    int lines = 0, position = 0;
    for (int i = 0; i < 3; ++i) {
        layoutParagraph(&buffer, longText.c_str(), &lines, &position, 148);
        appendLayoutMarker(&buffer, ItemBreak18, &position);
    }
    // The position may at most reach the last byte, which is kept for the end mark.
    EXPECT_LE(position, kLayoutBufferSize - 1);
    EXPECT_EQ(buffer.bytes[position], EndOfText);

    // A full buffer ending in a glyph has no room left for its LineBreak.
    buffer.bytes[kLayoutBufferSize - 2] = 'A' - 32;
    position = kLayoutBufferSize - 1;
    layoutParagraph(&buffer, "A", &lines, &position, 148);
    EXPECT_EQ(position, kLayoutBufferSize - 1);
    EXPECT_EQ(buffer.bytes[position], EndOfText);
}

// Red starts at the asterisk itself and lasts to the end of that line. The check runs in both
// formats because each blends and packs colours in its own way.
TEST_F(UiDraw, AsteriskLineIsRedToItsEndAndTheNextLineBlack) {
    for (const Format& f : kFormats) {
        useDevice(false, f.flags);
        clearSurface();
        LayoutBuffer buffer;
        int lines = 0, position = 0;
        layoutParagraph(&buffer, "AB *CD", &lines, &position, 148);
        layoutParagraph(&buffer, "EF", &lines, &position, 148);
        drawParagraph(&buffer, 50);
        // The line is centred as a whole, and the asterisk begins after the full advance of "AB ",
        // the space included.
        int start = (320 - widthOf("AB *CD")) >> 1, asterisk = start + widthOf("AB ");
        // Three areas: before the asterisk, from it to the line's end, and the next line, which
        // starts 11 rows lower at 61.
        struct Band {
            int top, left, right; // columns left..right - 1
            bool red;
        } bands[] = {
            {50, start, asterisk, false},
            {50, asterisk, start + widthOf("AB *CD"), true},
            {61, 0, 320, false},
        };
        for (const Band& b : bands) {
            int ink = 0;
            for (int y = b.top; y < b.top + 10; ++y)
                for (int x = b.left; x < b.right; ++x) {
                    uint16_t p = pagePixel(x, y);
                    if (p == kBackground) continue;
                    // Counted so that a band in which nothing was drawn cannot pass.
                    ++ink;
                    EXPECT_EQ(b.red ? isRed(p) : isGrey(p), true)
                        << f.name << " pixel " << x << "," << y << " " << std::hex << p;
                }
            EXPECT_GT(ink, 0) << f.name << " band at " << b.left;
        }
        int second = (320 - widthOf("EF")) >> 1;
        EXPECT_NE(pagePixel(second, 61), kBackground) << "the second line is centred on its own";
    }
}

// The marker sets the distance from the top of one line to the top of the next. With 18, the first
// W fills rows 20 to 29, rows 30 to 37 stay blank, and the second W starts at 38.
TEST_F(UiDraw, MarkersSetTheLinePitch) {
    struct Case {
        uint8_t marker; // after the LineBreak; 0 none
        int pitch;
    } cases[] = {{0, 11}, {ItemBreak18, 18}, {ItemBreak20, 20}};
    for (const Case& c : cases) {
        clearSurface();
        LayoutBuffer buffer;
        int lines = 0, position = 0;
        layoutParagraph(&buffer, "W", &lines, &position, 148);
        if (c.marker) appendLayoutMarker(&buffer, c.marker, &position);
        layoutParagraph(&buffer, "W", &lines, &position, 148);
        drawParagraph(&buffer, 20);
        int x = (320 - widthOf("W")) >> 1;
        // Starts just below the first W and ends with the last row of the second, so both the gap
        // and the full height are checked.
        for (int y = 30; y < 20 + c.pitch + 10; ++y)
            EXPECT_EQ(pagePixel(x + 1, y) != kBackground, y >= 20 + c.pitch)
                << "pitch " << c.pitch << " row " << y;
    }
}

// The border is one pixel wide and lies around the given rectangle, at rows 49 and 60 and columns
// 99 and 120. The top edge owns both upper corners and the bottom edge both lower ones.
TEST_F(UiDraw, PanelEdgesLieOutsideTheFace) {
    for (const Format& f : kFormats) {
        useDevice(false, f.flags);
        clearSurface();
        drawPanel(50, 100, 20, 10); // face rows 50..59, columns 100..119
        // The separator is a dark row with a light one beneath it, rows 55 and 56; row 57 is plain
        // face again.
        drawSeparator(55, 100, 20);
        uint16_t face = deviceColour(FaceGrey), light = deviceColour(EdgeLight),
                 shadow = deviceColour(EdgeShadow);
        struct Probe {
            int x, y;
            uint16_t colour;
        } probes[] = {
            {99, 49, light},   {120, 49, light},       {99, 59, light},       {99, 60, shadow},
            {119, 60, shadow}, {120, 60, shadow},      {120, 50, shadow},     {100, 50, face},
            {119, 59, face},   {121, 49, kBackground}, {99, 61, kBackground}, {100, 55, shadow},
            {119, 56, light},  {100, 57, face},
        };
        for (const Probe& p : probes)
            EXPECT_EQ(pagePixel(p.x, p.y), p.colour) << f.name << " at " << p.x << "," << p.y;
        // The same grey in both formats: 25 for red and blue, and green 50 in 5-6-5 but 25 in
        // 5-5-5.
        EXPECT_EQ(face, f.flags ? 0xCE59 : 0x6739);
        EXPECT_EQ(deviceColour(PageGrey), f.flags ? 0x9492 : 0x4A52);
    }
}

// The highlight leaves the face's red and clears green and blue: 0xCE59 becomes 0xC800. A grey has
// equal parts, so its red is enough to rebuild it, except for the sixth green bit of 5-6-5.
TEST_F(UiDraw, HighlightThenRestoreGivesFaceGreyBack) {
    for (const Format& f : kFormats)
        for (bool hiRes : {false, true}) {
            useDevice(hiRes, f.flags);
            clearSurface();
            uint16_t face = deviceColour(FaceGrey);
            // The two calls order their arguments differently: fillRect takes top, left, height
            // and width, highlightRow takes top, height, left and width. Both describe rows 30 to
            // 47 and columns 81 to 238.
            fillRect(30, 81, 18, 158, face);
            drawGlyph('W' - 32, 100, 34, 200); // its ink v = 0 pixels are black
            std::vector<uint16_t> before = surfaceCopy();
            highlightRow(30, 18, 81, 158);
            uint16_t red = f.flags ? 0xC800 : 0x6400;
            EXPECT_EQ(pagePixel(hiRes ? 200 : 100, hiRes ? 60 : 30), red) << f.name;
            for (size_t i = 0; i < before.size(); ++i)
                if (before[i] == 0) {
                    EXPECT_EQ(ScreenSurface[i], 0) << "black stays black";
                }
            restoreRow(30, 18, 81, 158);
            // The face and the black ink come back exactly, and nothing outside
            // the row was touched; the anti-aliased greys of 5-6-5 may lose
            // the lowest green bit.
            int kept = 0;
            for (size_t i = 0; i < before.size(); ++i)
                if (before[i] == face || before[i] == 0 || before[i] == kBackground) {
                    ++kept;
                    EXPECT_EQ(ScreenSurface[i], before[i]) << f.name << " pixel " << i;
                }
            // Makes sure the comparison above had pixels to look at.
            EXPECT_GT(kept, 0);
        }
}

TEST_F(UiDraw, SelectingARowRestoresThePreviousOne) {
    // Each row gives top, height, left and width. The tops are relative to the last argument of
    // selectRow, here 11: the first row covers 10 to 26 and the second 28 to 45, with row 27 free
    // between them.
    const MenuRow rows[] = {{-1, 17, 81, 158}, {17, 18, 81, 158}, {0, 0, 0, 0}};
    uint16_t face = deviceColour(FaceGrey), red = 0xC800;
    fillRect(0, 0, 240, 320, face);
    // Rows are numbered from 1, which leaves 0 to stand for no selection, as TearDown sets it.
    selectRow(1, rows, 3, 11);
    EXPECT_EQ(selectedRow, 1);
    EXPECT_EQ(pagePixel(81, 10), red);
    EXPECT_EQ(pagePixel(238, 26), red);
    EXPECT_EQ(pagePixel(81, 27), face);
    selectRow(2, rows, 3, 11);
    EXPECT_EQ(pagePixel(81, 10), face);
    EXPECT_EQ(pagePixel(238, 28), red);
    EXPECT_EQ(pagePixel(239, 28), face);
    // The row selected before is still restored, although the new one has no area of its own.
    selectRow(3, rows, 3, 11); // no rectangle: nothing highlighted
    EXPECT_EQ(selectedRow, 3);
    EXPECT_EQ(pagePixel(238, 28), face);
    // After the last selection the whole page is plain face again, so neither highlight left
    // anything behind.
    EXPECT_EQ(std::count(std::begin(ScreenSurface), std::begin(ScreenSurface) + 320 * 240, face),
              320 * 240);
}

// Bytes are used up to and including 1024, while Mb starts at exactly 1024 Kb. The decimal is cut
// and not rounded: 1048575 is 1023.999 Kb and shows as 1023.9. From 2^40 up there is only "too
// large".
TEST_F(UiDraw, FileSizesAndDecimals) {
    struct Case {
        uint64_t size;
        const char* text;
    } sizes[] = {
        {0, "0 b"},
        {1024, "1024 b"},
        {1025, "1.0 Kb"},
        {1536, "1.5 Kb"},
        {1048575, "1023.9 Kb"},
        {1048576, "1.0 Mb"},
        {1610612736, "1.5 Gb"},
        {(uint64_t{1} << 40) - 1, "1023.9 Gb"},
        {uint64_t{1} << 40, "too large"},
        {~uint64_t{0}, "too large"},
    };
    for (const Case& c : sizes) {
        char out[kFileSizeTextSize];
        EXPECT_EQ(formatFileSize(c.size, out), static_cast<int>(strlen(c.text)));
        EXPECT_STREQ(out, c.text) << c.size;
    }

    // While a copy from the server is chosen, only what fits locally has a size.
    copy.maxLocalFree = 5000;
    struct Copy {
        int copyFromServer;
        uint64_t size;
        // The limit itself still fits, so 5000 has a size and 5001 has none. The last case keeps
        // the limit but is no copy from the server, so the limit plays no part.
        const char* text;
    } copies[] = {{1, 5000, "4.8 Kb"}, {1, 5001, "too large"}, {0, 5001, "4.8 Kb"}};
    for (const Copy& c : copies) {
        session.transfer.copyFromServer = c.copyFromServer;
        char out[kFileSizeTextSize];
        formatFileSize(c.size, out);
        EXPECT_STREQ(out, c.text) << c.copyFromServer << " " << c.size;
    }

    struct Decimal {
        int value;
        const char* text;
    } decimals[] = {{0, "0"}, {7, "7"}, {10, "10"}, {305, "305"}, {1000, "1000"}, {9999, "9999"}};
    for (const Decimal& d : decimals) {
        char out[8];
        EXPECT_EQ(formatDecimal(d.value, out), static_cast<int>(strlen(d.text)));
        EXPECT_STREQ(out, d.text);
    }
}

// The cursor is added behind the text, hidden at the start of a blink and shown later. After a
// long pause the blink starts afresh, with the cursor visible.
TEST_F(UiDraw, CursorHidesThenShowsThenRestarts) {
    // Phases are far from their edges, so a slow machine cannot cross one.
    struct Case {
        uint32_t sinceStart; // ms since blinkStart
        char cursor;
        bool restarted;
    } cases[] = {{0, kHiddenCursor, false},
                 {384, '_', false},
                 {5000, '_', true},
                 {0xFFFFFF00u, '_', true}}; // a start in the future counts as long ago
    for (const Case& c : cases) {
        uint32_t now = platTicks();
        // The unsigned subtraction wraps on purpose: 0xFFFFFF00 puts the start 256 ms ahead of
        // now, and the time since then comes out as a huge number.
        blinkStart = now - c.sinceStart;
        char text[8] = "host";
        textCursor(text, sizeof text);
        EXPECT_EQ(text[4], c.cursor) << c.sinceStart;
        EXPECT_EQ(text[5], 0);
        // A restart is seen only by the start having moved, so each case has to know the value it
        // was set to.
        EXPECT_EQ(blinkStart != now - c.sinceStart, c.restarted) << c.sinceStart;
    }
    // Four letters and the terminator fill the array, so there is no room for a cursor and the
    // text must stay as it is.
    char full[5] = "host";
    textCursor(full, sizeof full);
    EXPECT_STREQ(full, "host");
}

} // namespace
