// The uncompressed decoders and the cursor pseudo-encodings, driven through the
// rectangle loop over the in-memory peer: colour conversion, batch sizes,
// overlap-safe copies, clipping of hostile rectangles and exact consumption.
#include "decode/cursor_shape.h"
#include "decode/frame_buffer.h"
#include "platform/headless/headless.h"
#include "rfb/message_loop.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"
#include "tests/support/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Device pixels on a 5-6-5 display, where 16-bit client pixels convert to themselves.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF;

// The client pixel a generated Raw payload holds at (i, j) of a w-wide rectangle.
uint16_t rawValue(int i, int j, int w) {
    return static_cast<uint16_t>((j * w + i) & 0x7FFF);
}

struct Stream : RectangleStream<Stream> {
    Stream& rawPixels(int bpp, int w, int h) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                pixel(bpp, rawValue(i, j, w));
        return *this;
    }
};

struct Frame : UpdateFrame {
    using UpdateFrame::UpdateFrame;
    // A generated Raw payload (Stream::rawPixels) drawn at (x, y).
    void raw(int x, int y, int w, int h, int bpp) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                set(x + i, y + j, devicePixel(bpp, rawValue(i, j, w)));
    }
    // Every destination pixel whose source lies inside gets the source's old value.
    void copy(int x, int y, int w, int h, int srcX, int srcY) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (inside(srcX + i, srcY + j))
                    set(x + i, y + j, before[(srcY + j) * width + srcX + i]);
    }
};
} // namespace

// ---- Colour tables ----

TEST(ColourTables, ExamplePixelsThroughRawAndRreFills) {
    // Each pixel goes through both write paths: Raw's row conversion and the
    // single-pixel conversion of a fill.
    struct Case {
        bool display565;
        int bpp;
        uint16_t client; // as a little-endian value; on the wire low byte first
        uint16_t device;
    } cases[] = {
        {true, 2, 0x001F, 0x001F}, // bytes 1F 00: blue stays put on both displays
        {false, 2, 0x001F, 0x001F}, {true, 2, 0x07E0, 0x07E0}, // full green
        {false, 2, 0x07E0, 0x03E0}, // ... keeps only its top five bits on 5-5-5
        {false, 2, 0xF800, 0x7C00}, // red moves down one
        {false, 2, 0x0020, 0x0000}, // the lowest green bit alone is dropped
        {false, 2, 0xFFFF, 0x7FFF}, {true, 1, 0xFF, 0xFFFF},
        {false, 1, 0xFF, 0x7FFF},   {true, 1, 0x00, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "display565 " << c.display565 << ", bpp " << c.bpp
                                        << ", client 0x" << std::hex << c.client);
        Harness h;
        Stream s;
        s.rect(0, 0, 1, 1, encodingRaw).pixel(c.bpp, c.client);
        s.rect(1, 0, 1, 1, encodingRre)
            .u32(0)                 // no subrectangles
            .pixel(c.bpp, c.client) // background
            .lastRect();
        openUpdate(s, 320, 240, c.bpp);
        fillColourTables(c.display565);
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
        EXPECT_EQ(FrameBuffer[0], c.device);
        EXPECT_EQ(FrameBuffer[1], c.device);
    }
}

TEST(ColourTables, EightBitComponentScales) {
    // One component at a time: its level lands scaled in its own field and
    // nothing leaks into the others.
    struct Scale {
        const char* component;
        int clientShift;
        int device565Shift, device555Shift;
        std::vector<int> on565, on555;
    } scales[] = {
        {"red", 5, 11, 10, {0, 4, 8, 13, 17, 22, 26, 31}, {0, 4, 8, 13, 17, 22, 26, 31}},
        {"green", 3, 5, 5, {0, 21, 42, 63}, {0, 10, 20, 31}},
        {"blue", 0, 0, 0, {0, 4, 8, 13, 17, 22, 26, 31}, {0, 4, 8, 13, 17, 22, 26, 31}},
    };
    for (bool display565 : {true, false}) {
        fillColourTables(display565);
        for (const Scale& s : scales) {
            const std::vector<int>& levels = display565 ? s.on565 : s.on555;
            int shift = display565 ? s.device565Shift : s.device555Shift;
            for (size_t level = 0; level < levels.size(); ++level)
                EXPECT_EQ(colourTable8[level << s.clientShift], levels[level] << shift)
                    << s.component << " level " << level
                    << (display565 ? " on 5-6-5" : " on 5-5-5");
        }
    }
}

// ---- CopyRect ----

TEST(CopyRect, ScrollsByOnePixelInEveryDirection) {
    struct Case {
        const char* name;
        int x, y, w, h, srcX, srcY;
    } cases[] = {
        {"up", 3, 3, 9, 6, 3, 4},
        {"down", 3, 3, 9, 6, 3, 2},
        {"left", 3, 3, 9, 6, 4, 3},
        {"right", 3, 3, 9, 6, 2, 3},
        {"up and left", 3, 3, 9, 6, 4, 4},
        {"down and right", 3, 3, 9, 6, 2, 2},
        {"up and right", 3, 3, 9, 6, 2, 4},
        {"down and left", 3, 3, 9, 6, 4, 2},
        {"whole rows up", 0, 0, 16, 11, 0, 1},
        {"whole rows down", 0, 1, 16, 11, 0, 0},
        {"full height left", 0, 0, 15, 12, 1, 0},
        {"full height right", 1, 0, 15, 12, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        Stream s;
        s.rect(c.x, c.y, c.w, c.h, encodingCopyRect)
            .u16(static_cast<uint16_t>(c.srcX)) // source x
            .u16(static_cast<uint16_t>(c.srcY)) // source y
            .lastRect();
        openUpdate(s, 16, 12, 2);
        Frame frame(16, 12);
        frame.copy(c.x, c.y, c.w, c.h, c.srcX, c.srcY);
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
        EXPECT_EQ(frame.mismatch(), "");
    }
}

// ---- Raw ----

namespace {
struct RawBatches {
    int bpp, width, height;
    std::vector<int> rows; // rows per receive
} const kRawBatches[] = {
    {2, 640, 480, {127, 127, 127, 99}}, // 1,280-byte rows: 128 fit, one fewer is taken
    {1, 640, 480, {255, 225}},          // 640-byte rows: 256 fit
    {2, 1000, 200, {80, 80, 40}},       // 2,000-byte rows: 81 fit, not a power of two
    {2, 5461, 30, {14, 14, 2}},         // 10,922-byte rows: 15 fit
    {2, 16384, 10, {4, 4, 2}},          // the widest frame buffer: 5 fit
    {1, 320, 100, {100}},               // one batch, cut to the rectangle's height
};
} // namespace

TEST(Raw, ReceivesOneBatchOfRowsPerCall) {
    for (const RawBatches& c : kRawBatches) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " at " << c.bpp << " bytes");
        ASSERT_EQ(std::accumulate(c.rows.begin(), c.rows.end(), 0), c.height);
        Harness h;
        Stream s;
        s.rect(0, 0, c.width, c.height, encodingRaw).rawPixels(c.bpp, c.width, c.height).lastRect();
        openUpdate(s, c.width, c.height, c.bpp);
        Frame frame(c.width, c.height);
        frame.raw(0, 0, c.width, c.height, c.bpp);
        uint32_t pixels = pixelsReceived();
        // Each batch must fit bulkBuffer; the LastRect after it shows the stream in step.
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(pixelsSince(pixels), static_cast<uint32_t>(c.width * c.height));
    }
}

TEST(Raw, StreamEndingInTheLastBatchLeavesExactlyTheEarlierBatchesDrawn) {
    // Batches are drawn only once whole, so the rows drawn when the stream ends
    // one byte short are the sum of all batches but the last: together with the
    // call count above this pins every batch size.
    for (const RawBatches& c : kRawBatches) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " at " << c.bpp << " bytes");
        Harness h;
        Stream s;
        s.rect(0, 0, c.width, c.height, encodingRaw).rawPixels(c.bpp, c.width, c.height);
        s.bytes.pop_back();
        openUpdate(s, c.width, c.height, c.bpp);
        session.viewerPage = ViewerPage::chooser; // nothing to report to: the failure ends quietly
        Frame frame(c.width, c.height);
        int drawn = c.height - c.rows.back();
        frame.raw(0, 0, c.width, drawn, c.bpp);
        EXPECT_EQ(runUpdate(), ConnectionState::dropped);
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(h.errorsShown(), 0);
    }
}

// ---- Rectangles that carry no pixels ----

TEST(EmptyRectangles, ReadOnlyTheirFixedPartAndWriteNothing) {
    struct Case {
        const char* name;
        Stream rect;
        int recvCalls; // after the rectangle's header
    } cases[] = {
        {"Raw zero width", Stream().rect(4, 4, 0, 10, encodingRaw), 0},
        {"Raw zero height", Stream().rect(4, 4, 10, 0, encodingRaw), 0},
        {"Raw negative height", Stream().rect(4, 4, 10, -1, encodingRaw), 0},
        {"CopyRect zero width",
         Stream()
             .rect(4, 4, 0, 5, encodingCopyRect)
             .u16(0)  // source x
             .u16(0), // source y
         1},
        {"RRE zero area with subrectangles",
         Stream()
             .rect(4, 4, 0, 0, encodingRre)
             .u32(2)           // subrectangles
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // 1: pixel
             .u16(0)           //    x
             .u16(0)           //    y
             .u16(3)           //    width
             .u16(3)           //    height
             .pixel(2, kBlue)  // 2: pixel
             .u16(1)           //    x
             .u16(1)           //    y
             .u16(1)           //    width
             .u16(1),          //    height
         2},
        {"CoRRE zero height with a subrectangle",
         Stream()
             .rect(4, 4, 5, 0, encodingCorre)
             .u32(1)           // subrectangles
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // pixel
             .u8(0)            // x
             .u8(0)            // y
             .u8(2)            // width
             .u8(2),           // height
         2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.rect.lastRect();
        openUpdate(c.rect, 32, 16, 2);
        Frame frame(32, 16);
        uint32_t pixels = pixelsReceived();
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(pixelsSince(pixels), 0u);
    }
}

// ---- RRE and CoRRE ----

TEST(Rre, NoSubrectanglesFillsTheBackgroundAndReadsNothingMore) {
    for (int32_t encoding : {encodingRre, encodingCorre}) {
        SCOPED_TRACE(encoding == encodingRre ? "RRE" : "CoRRE");
        Harness h;
        Stream s;
        s.rect(3, 2, 5, 4, encoding)
            .u32(0)         // no subrectangles
            .pixel(2, kRed) // background
            .lastRect();
        openUpdate(s, 32, 16, 2);
        Frame frame(32, 16);
        frame.fill(3, 2, 5, 4, kRed);
        uint32_t pixels = pixelsReceived();
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(pixelsSince(pixels), 20u);
    }
}

TEST(Rre, SubrectanglesDrawInOrderAndEveryAreaCounts) {
    Harness h;
    Stream s;
    s.rect(2, 2, 10, 6, encodingRre)
        .u32(3)           // subrectangles
        .pixel(2, kRed)   // background
        .pixel(2, kGreen) // 1: pixel
        .u16(0)           //    x
        .u16(0)           //    y
        .u16(4)           //    width
        .u16(4)           //    height
        .pixel(2, kBlue)  // 2: pixel, over part of 1
        .u16(2)           //    x
        .u16(2)           //    y
        .u16(4)           //    width
        .u16(4)           //    height
        .pixel(2, kWhite) // 3: pixel, the bottom-right corner
        .u16(9)           //    x
        .u16(5)           //    y
        .u16(1)           //    width
        .u16(1)           //    height
        .lastRect();
    openUpdate(s, 32, 16, 2);
    Frame frame(32, 16);
    frame.fill(2, 2, 10, 6, kRed);
    frame.fill(2, 2, 4, 4, kGreen);
    frame.fill(4, 4, 4, 4, kBlue);
    frame.set(11, 7, kWhite);
    uint32_t pixels = pixelsReceived();
    ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
    EXPECT_EQ(frame.mismatch(), "");
    EXPECT_EQ(pixelsSince(pixels), 60u + 16 + 16 + 1); // overdrawn pixels count again
}

TEST(Rre, FillsOfEveryWidthCoverExactlyTheirPixels) {
    // Widths 1 to 40 at odd places, one to three rows high, in a rectangle
    // inside the frame and in one that runs over its right edge.
    for (int left : {3, 60}) {
        SCOPED_TRACE(testing::Message() << "rectangle at x " << left);
        Harness h;
        Stream s;
        s.rect(left, 1, 100, 44, encodingCorre).u32(40).pixel(2, kRed);
        Frame frame(128, 48);
        frame.fill(left, 1, 100, 44, kRed);
        uint32_t area = 100 * 44;
        for (int w = 1; w <= 40; ++w) {
            int x = w * 7 % 60, y = w, height = 1 + w % 3;
            auto colour = static_cast<uint16_t>(w * 1000 + 1);
            s.pixel(2, colour)
                .u8(static_cast<uint8_t>(x))
                .u8(static_cast<uint8_t>(y))
                .u8(static_cast<uint8_t>(w))
                .u8(static_cast<uint8_t>(height));
            frame.fill(left + x, 1 + y, w, height, colour);
            area += static_cast<uint32_t>(w * height);
        }
        s.lastRect();
        openUpdate(s, 128, 48, 2);
        uint32_t pixels = pixelsReceived();
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(pixelsSince(pixels), area); // what falls outside the frame counts too
    }
}

namespace {
// 40,000 one-pixel subrectangles, each on its own pixel of a 256 x 160
// rectangle (CoRRE positions fit a byte), each in a colour of its own.
struct SubrectBatches {
    const char* name;
    int32_t encoding;
    int bpp;
    std::vector<int> batches;
} const kSubrectBatches[] = {
    {"RRE 16-bit", encodingRre, 2, {16384, 16384, 7232}}, // 10-byte records
    {"RRE 8-bit", encodingRre, 1, {18204, 18204, 3592}},  // 9-byte records
    {"CoRRE 8-bit", encodingCorre, 1, {32768, 7232}},     // 5-byte records
    {"CoRRE 16-bit", encodingCorre, 2, {27306, 12694}},   // 6-byte records
};
constexpr int kSubrects = 40000, kSubrectArea = 256, kSubrectRows = 160;

uint16_t subrectColour(int bpp, int i) {
    return static_cast<uint16_t>(bpp == 2 ? i + 1 : i % 255 + 1); // never the background, 0
}

Stream subrectStream(const SubrectBatches& c) {
    Stream s;
    s.rect(0, 0, kSubrectArea, kSubrectRows, c.encoding)
        .u32(kSubrects)   // subrectangles
        .pixel(c.bpp, 0); // background
    for (int i = 0; i < kSubrects; ++i) {
        s.pixel(c.bpp, subrectColour(c.bpp, i));
        int x = i % kSubrectArea, y = i / kSubrectArea;
        if (c.encoding == encodingRre) {
            s.u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y)).u16(1).u16(1);
        } else {
            s.u8(static_cast<uint8_t>(x)).u8(static_cast<uint8_t>(y)).u8(1).u8(1);
        }
    }
    return s;
}

void expectSubrects(Frame* frame, const SubrectBatches& c, int count) {
    frame->fill(0, 0, kSubrectArea, kSubrectRows, devicePixel(c.bpp, 0));
    for (int i = 0; i < count; ++i)
        frame->set(i % kSubrectArea, i / kSubrectArea, devicePixel(c.bpp, subrectColour(c.bpp, i)));
}
} // namespace

TEST(Rre, ReceivesOneBatchOfSubrectanglesPerCall) {
    for (const SubrectBatches& c : kSubrectBatches) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::accumulate(c.batches.begin(), c.batches.end(), 0), kSubrects);
        Harness h;
        Stream s = subrectStream(c);
        s.lastRect();
        openUpdate(s, kSubrectArea, kSubrectRows, c.bpp);
        Frame frame(kSubrectArea, kSubrectRows);
        expectSubrects(&frame, c, kSubrects);
        uint32_t pixels = pixelsReceived();
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(pixelsSince(pixels),
                  static_cast<uint32_t>(kSubrectArea * kSubrectRows + kSubrects));
    }
}

TEST(Rre, StreamEndingInTheLastBatchLeavesExactlyTheEarlierBatchesDrawn) {
    for (const SubrectBatches& c : kSubrectBatches) {
        SCOPED_TRACE(c.name);
        Harness h;
        Stream s = subrectStream(c);
        s.bytes.pop_back();
        openUpdate(s, kSubrectArea, kSubrectRows, c.bpp);
        session.viewerPage = ViewerPage::chooser; // nothing to report to: the failure ends quietly
        Frame frame(kSubrectArea, kSubrectRows);
        expectSubrects(&frame, c, kSubrects - c.batches.back());
        EXPECT_EQ(runUpdate(), ConnectionState::dropped);
        EXPECT_EQ(frame.mismatch(), "");
    }
}

// ---- Rectangles reaching outside the frame buffer ----

TEST(Clipping, WritesOnlyInsideTheFrameAndTheRectangle) {
    // The frame is 32 x 16 unless a case says otherwise. Each case lists what
    // its rectangle writes; Frame drops whatever lies outside the frame, and
    // every other element of the array, to its very end, must keep its value.
    struct Case {
        const char* name;
        int width, height, bpp;
        Stream rect;
        std::function<void(Frame&)> expect;
    } cases[] = {
        {"Raw over the right edge", 32, 16, 2,
         Stream().rect(30, 2, 4, 2, encodingRaw).rawPixels(2, 4, 2),
         [](Frame& f) { f.raw(30, 2, 4, 2, 2); }},
        {"Raw over the left edge", 32, 16, 2,
         Stream().rect(-2, 3, 5, 2, encodingRaw).rawPixels(2, 5, 2),
         [](Frame& f) { f.raw(-2, 3, 5, 2, 2); }},
        {"Raw over the top edge", 32, 16, 2,
         Stream().rect(4, -1, 3, 3, encodingRaw).rawPixels(2, 3, 3),
         [](Frame& f) { f.raw(4, -1, 3, 3, 2); }},
        {"Raw over the bottom edge", 32, 16, 2,
         Stream().rect(5, 14, 3, 5, encodingRaw).rawPixels(2, 3, 5),
         [](Frame& f) { f.raw(5, 14, 3, 5, 2); }},
        {"Raw over the bottom-right corner", 32, 16, 2,
         Stream().rect(31, 15, 3, 3, encodingRaw).rawPixels(2, 3, 3),
         [](Frame& f) { f.raw(31, 15, 3, 3, 2); }},
        {"Raw wholly outside", 32, 16, 2,
         Stream()
             .rect(40, 20, 2, 2, encodingRaw)
             .rawPixels(2, 2, 2)
             .rect(32767, 0, 1, 1, encodingRaw)
             .rawPixels(2, 1, 1)
             .rect(-32768, 0, 4, 1, encodingRaw)
             .rawPixels(2, 4, 1),
         [](Frame&) {}},
        {"Raw 8-bit over the left edge", 32, 16, 1,
         Stream().rect(-3, 5, 6, 2, encodingRaw).rawPixels(1, 6, 2),
         [](Frame& f) { f.raw(-3, 5, 6, 2, 1); }},
        // 2,047 rows of 80 bytes per batch: the first batch lies wholly above the
        // frame, the second reaches into it.
        {"Raw in two batches over the top-left corner", 32, 16, 2,
         Stream().rect(-3, -2100, 40, 2110, encodingRaw).rawPixels(2, 40, 2110),
         [](Frame& f) { f.raw(-3, -2100, 40, 2110, 2); }},
        {"RRE over the bottom-right corner", 32, 16, 2,
         Stream()
             .rect(28, 12, 8, 8, encodingRre)
             .u32(1)           // subrectangles
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // pixel
             .u16(2)           // x
             .u16(2)           // y
             .u16(3)           // width
             .u16(3),          // height
         [](Frame& f) {
             f.fill(28, 12, 8, 8, kRed);
             f.fill(30, 14, 3, 3, kGreen);
         }},
        // The rectangle covers x 4..9, y 4..8, well inside the frame.
        {"RRE subrectangles outside their rectangle", 32, 16, 2,
         Stream()
             .rect(4, 4, 6, 5, encodingRre)
             .u32(3)           // subrectangles
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // 1: pixel, reaching out right and down
             .u16(4)           //    x
             .u16(3)           //    y
             .u16(5)           //    width
             .u16(5)           //    height
             .pixel(2, kBlue)  // 2: pixel, just right of the rectangle
             .u16(6)           //    x
             .u16(0)           //    y
             .u16(2)           //    width
             .u16(2)           //    height
             .pixel(2, kWhite) // 3: pixel, as large as can be
             .u16(1)           //    x
             .u16(4)           //    y
             .u16(0xFFFF)      //    width
             .u16(0xFFFF),     //    height
         [](Frame& f) {
             f.fill(4, 4, 6, 5, kRed);
             f.fill(8, 7, 2, 2, kGreen);
             f.fill(5, 8, 5, 1, kWhite);
         }},
        // The rectangle covers x -3..2, y -2..2.
        {"CoRRE over the top-left corner", 32, 16, 2,
         Stream()
             .rect(-3, -2, 6, 5, encodingCorre)
             .u32(2)           // subrectangles
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // 1: pixel, as large as a byte allows
             .u8(1)            //    x
             .u8(1)            //    y
             .u8(255)          //    width
             .u8(255)          //    height
             .pixel(2, kBlue)  // 2: pixel, right of the rectangle, inside the frame
             .u8(6)            //    x
             .u8(2)            //    y
             .u8(2)            //    width
             .u8(2),           //    height
         [](Frame& f) {
             f.fill(-3, -2, 6, 5, kRed);
             f.fill(-2, -1, 5, 4, kGreen);
         }},
        {"CoRRE 8-bit over the right edge", 32, 16, 1,
         Stream()
             .rect(29, 0, 6, 3, encodingCorre)
             .u32(1)   // subrectangles
             .u8(0xE0) // background: red
             .u8(0x1C) // pixel: green
             .u8(2)    // x
             .u8(1)    // y
             .u8(4)    // width
             .u8(1),   // height
         [](Frame& f) {
             f.fill(29, 0, 6, 3, colourTable8[0xE0]);
             f.fill(31, 1, 4, 1, colourTable8[0x1C]);
         }},
        {"CopyRect to over the bottom-right corner", 32, 16, 2,
         Stream()
             .rect(30, 14, 4, 4, encodingCopyRect)
             .u16(0)  // source x
             .u16(0), // source y
         [](Frame& f) { f.copy(30, 14, 4, 4, 0, 0); }},
        {"CopyRect to over the top-left corner", 32, 16, 2,
         Stream()
             .rect(-2, -2, 4, 4, encodingCopyRect)
             .u16(10) // source x
             .u16(5), // source y
         [](Frame& f) { f.copy(-2, -2, 4, 4, 10, 5); }},
        {"CopyRect from over the bottom-right corner", 32, 16, 2,
         Stream()
             .rect(0, 0, 6, 6, encodingCopyRect)
             .u16(28)  // source x
             .u16(12), // source y
         [](Frame& f) { f.copy(0, 0, 6, 6, 28, 12); }},
        // Rows 16 and 17 of the source would be the array beyond the frame.
        {"CopyRect from past the last row", 32, 16, 2,
         Stream()
             .rect(8, 0, 3, 4, encodingCopyRect)
             .u16(0)   // source x
             .u16(14), // source y
         [](Frame& f) { f.copy(8, 0, 3, 4, 0, 14); }},
        // Columns 32 and 33 of the source would be the next row's first two.
        {"CopyRect from past the right edge", 32, 16, 2,
         Stream()
             .rect(0, 8, 4, 2, encodingCopyRect)
             .u16(30) // source x
             .u16(0), // source y
         [](Frame& f) { f.copy(0, 8, 4, 2, 30, 0); }},
        {"CopyRect from far outside", 32, 16, 2,
         Stream()
             .rect(0, 0, 4, 4, encodingCopyRect)
             .u16(0xFFFF)  // source x
             .u16(0xFFFF), // source y
         [](Frame&) {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.rect.lastRect();
        openUpdate(c.rect, c.width, c.height, c.bpp);
        Frame frame(c.width, c.height);
        c.expect(frame);
        ASSERT_EQ(runUpdate(),
                  ConnectionState::updateComplete); // every payload consumed exactly, no error
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(h.errorsShown(), 0);
    }
}

// ---- Cursor pseudo-encodings ----

TEST(Cursor, KindFromMaskAndPixelsAndOversizedPicturesDropped) {
    struct Case {
        const char* name;
        int32_t encoding;
        int bpp, width, height;
        int colouredPixel; // the one non-black pixel, -1 for none
        int clearMaskByte; // a mask byte with one transparent bit, -1 for none
        int kind;
        bool kept;
    } cases[] = {
        {"32x32 opaque with colour", pseudoEncodingRichCursor, 2, 32, 32, 100, -1, 2, true},
        {"32x32 with a transparent bit", pseudoEncodingRichCursor, 2, 32, 32, 100, 17, 1, true},
        {"32x32 opaque and all black", pseudoEncodingRichCursor, 2, 32, 32, -1, -1, 0, true},
        {"16x16 8-bit opaque with colour", pseudoEncodingRichCursor, 1, 16, 16, 0, -1, 2, true},
        {"4095x1: the largest picture, a 512-byte mask", pseudoEncodingRichCursor, 2, 4095, 1, 4094,
         -1, 2, true},
        {"4096x1: one pixel too many", pseudoEncodingRichCursor, 2, 4096, 1, 10, -1, 0, false},
        {"64x64", pseudoEncodingRichCursor, 2, 64, 64, 10, -1, 0, false},
        {"1x512: a 512-byte mask", pseudoEncodingRichCursor, 1, 1, 512, 3, -1, 2, true},
        {"1x600: a mask larger than 512 bytes", pseudoEncodingRichCursor, 2, 1, 600, 3, -1, 0,
         false},
        {"RichCursor of no area", pseudoEncodingRichCursor, 2, 8, 0, -1, -1, 0, false},
        {"XCursor 16x16", pseudoEncodingXCursor, 2, 16, 16, -1, -1, 0, false},
        {"XCursor 9x5", pseudoEncodingXCursor, 1, 9, 5, -1, -1, 0, false},
        {"XCursor of no area", pseudoEncodingXCursor, 2, 0, 16, -1, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        uint16_t colour = c.bpp == 2 ? kGreen : 0xE0;
        int maskRow = (c.width + 7) / 8, area = c.width * c.height;
        Stream s;
        s.rect(5, 7, c.width, c.height, c.encoding); // x, y: the hot spot
        if (c.encoding == pseudoEncodingRichCursor && area > 0) {
            for (int i = 0; i < area; ++i) // pixels
                s.pixel(c.bpp, i == c.colouredPixel ? colour : 0);
            for (int i = 0; i < maskRow * c.height; ++i) // mask, rows of whole bytes
                s.u8(i == c.clearMaskByte ? 0xFE : 0xFF);
        } else if (c.encoding == pseudoEncodingXCursor && area > 0) {
            s.u8(0xFF)
                .u8(0xFF)
                .u8(0xFF) // foreground red, green, blue
                .u8(0)
                .u8(0)
                .u8(0)                           // background red, green, blue
                .fill(maskRow * c.height, 0xAA)  // bitmap
                .fill(maskRow * c.height, 0xFF); // mask
        }
        s.lastRect();
        openUpdate(s, 320, 240, c.bpp);
        session.cursorKind =
            static_cast<CursorKind>(3); // no kind at all, so that any result is a write
        uint32_t pixels = pixelsReceived();
        ASSERT_EQ(
            runUpdate(),
            ConnectionState::updateComplete); // consumed exactly: the LastRect after it parses
        EXPECT_EQ(static_cast<int>(session.cursorKind()), c.kind);
        if (c.encoding == pseudoEncodingRichCursor) {
            EXPECT_EQ(pixelsSince(pixels), static_cast<uint32_t>(area));
        }
        if (c.kept) {
            EXPECT_EQ(cursorShape.cursorWidth, c.width);
            EXPECT_EQ(cursorShape.cursorHeight, c.height);
            EXPECT_EQ(cursorShape.cursorHotX, 5);
            EXPECT_EQ(cursorShape.cursorHotY, 7);
            for (int i = 0; i < area; ++i) {
                uint16_t want = i == c.colouredPixel ? devicePixel(c.bpp, colour) : 0;
                ASSERT_EQ(cursorShape.cursorPixels[i], want) << "pixel " << i;
            }
            for (int i = 0; i < maskRow * c.height; ++i)
                ASSERT_EQ(cursorShape.cursorMask[i], i == c.clearMaskByte ? 0xFE : 0xFF)
                    << "mask byte " << i;
        }
    }
}

// ---- Streams that end the connection ----

TEST(HostileStreams, EndWithTheirErrorOnceTheStreamRunsOut) {
    struct Case {
        const char* name;
        int bpp;
        Stream stream; // ends without the rest of its rectangle
        const char* error;
        std::function<void(Frame&)> expect; // what is drawn before the stream runs out
    } cases[] = {
        {"RRE announcing 0xFFFFFFFF subrectangles", 2,
         Stream()
             .rect(0, 0, 8, 8, encodingRre)
             .u32(0xFFFFFFFF)  // subrectangles
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // the only subrectangle sent: pixel
             .u16(0)           // x
             .u16(0)           // y
             .u16(2)           // width
             .u16(2),          // height
         "Failed in receive exact.",
         // The background; the subrectangle's batch never arrives whole.
         [](Frame& f) { f.fill(0, 0, 8, 8, kRed); }},
        {"CoRRE announcing 0xFFFFFFFF subrectangles", 1,
         Stream()
             .rect(0, 0, 8, 8, encodingCorre)
             .u32(0xFFFFFFFF) // subrectangles
             .u8(0xE0),       // background
         "Failed in receive exact.", [](Frame& f) { f.fill(0, 0, 8, 8, colourTable8[0xE0]); }},
        {"Raw stopping after a few pixels", 2,
         Stream().rect(0, 0, 640, 480, encodingRaw).rawPixels(2, 5, 1), "Failed in receive exact.",
         [](Frame&) {}},
        {"RichCursor of 65535 x 65535", 2,
         Stream().rect(0, 0, 0xFFFF, 0xFFFF, pseudoEncodingRichCursor).fill(100, 0),
         "Failed in receive all.", [](Frame&) {}},
        {"XCursor of 65535 x 65535", 2,
         Stream().rect(0, 0, 0xFFFF, 0xFFFF, pseudoEncodingXCursor).fill(100, 0),
         "Failed in receive all.", [](Frame&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        openUpdate(c.stream, 320, 240, c.bpp);
        Frame frame(320, 240);
        c.expect(frame);
        const uint32_t before = bytesReceived();
        session.rectsRemaining = 1;
        rectangleStep();
        EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
        EXPECT_EQ(session.rectsRemaining(), 1); // the rectangle never completed
        EXPECT_EQ(session.connectionSocket(), -1);
        ASSERT_TRUE(waitFor([&] { return h.errorsShown() == 1; }));
        EXPECT_EQ(h.lastError(), c.error);
        EXPECT_EQ(frame.mismatch(), "");
        // All of the stream was taken, and the failing receive was the last.
        EXPECT_EQ(bytesReceived() - before, c.stream.bytes.size());
    }
}

TEST(HostileStreams, UnknownEncodingIsABadRectangleType) {
    for (int32_t encoding : {3, 9, -241}) {
        SCOPED_TRACE(encoding);
        Harness h;
        Stream s;
        s.rect(1, 2, 30, 40, encoding).fill(64, 0x11); // whatever follows is never read
        openUpdate(s, 320, 240, 2);
        const uint32_t before = bytesReceived();
        session.rectsRemaining = 1;
        rectangleStep();
        EXPECT_EQ(rectHeader.rectWidth, 0);
        EXPECT_EQ(rectHeader.rectEncoding, encoding);
        EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
        EXPECT_EQ(session.rectsRemaining(), 1);
        ASSERT_TRUE(waitFor([&] { return h.errorsShown() == 1; }));
        EXPECT_EQ(h.lastError(), "Bad rectangle type.");
        EXPECT_EQ(bytesReceived() - before, 12u); // the header only
    }
}
