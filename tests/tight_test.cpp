// Tight rectangles built field by field, with a small deflate encoder of our
// own for the compressed cases no peer sends on demand (gradient, resets).
#include "decode/frame_buffer.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"
#include "tests/support/update_run.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {
constexpr int kWidth = 1024, kHeight = 256;

// Four deflate streams kept like a server keeps them.
struct Deflater {
    z_stream streams[4];
    bool open[4] = {};
    ~Deflater() {
        for (int k = 0; k < 4; ++k)
            if (open[k]) deflateEnd(&streams[k]);
    }
    std::vector<uint8_t> compress(int k, const std::vector<uint8_t>& data) {
        if (!open[k]) {
            streams[k] = z_stream{};
            deflateInit(&streams[k], 6);
            open[k] = true;
        }
        std::vector<uint8_t> out(data.size() + 1024);
        z_stream& s = streams[k];
        s.next_in = const_cast<uint8_t*>(data.data());
        s.avail_in = static_cast<uInt>(data.size());
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        deflate(&s, Z_SYNC_FLUSH);
        size_t used = out.size() - s.avail_out;
        return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(used)};
    }
    void reset(int k) {
        if (open[k]) deflateEnd(&streams[k]);
        open[k] = false;
    }
};

Fixture& compactLength(Fixture& f, uint32_t n) {
    if (n < 0x80) return f.u8(static_cast<uint8_t>(n));
    f.u8(static_cast<uint8_t>(n | 0x80));
    if (n < 0x4000) return f.u8(static_cast<uint8_t>(n >> 7));
    return f.u8(static_cast<uint8_t>((n >> 7) | 0x80)).u8(static_cast<uint8_t>(n >> 14));
}

Fixture& tightHeader(Fixture& f, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    return f.u16(x).u16(y).u16(w).u16(h).u32(encodingTight);
}

Fixture tightRect(uint16_t w, uint16_t h) {
    Fixture f;
    return tightHeader(f, 0, 0, w, h);
}

Fixture& compressed(Fixture& f, Deflater& d, int k, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> z = d.compress(k, data);
    compactLength(f, static_cast<uint32_t>(z.size()));
    f.bytes.insert(f.bytes.end(), z.begin(), z.end());
    return f;
}

// Runs one update of `rects` rectangles on a new connection; true when it completed.
bool decodeUpdate(Harness&, const Fixture& rects, int bytesPerPixel = 1) {
    Fixture update = rects;
    update.u16(0).u16(0).u16(0).u16(0).u32(static_cast<uint32_t>(pseudoEncodingLastRect));
    openUpdate(update, kWidth, kHeight, bytesPerPixel);
    return runUpdate() == ConnectionState::updateComplete;
}

uint16_t at(int x, int y) {
    return FrameBuffer[y * kWidth + x];
}
} // namespace

TEST(Tight, FillAndResetOfEveryStream) {
    Harness h;
    Fixture f;
    tightHeader(f, 10, 20, 30, 5).u8(0x80).u8(0x1C); // control: fill; pixel 0x1C
    tightHeader(f, 0, 0, 2, 2).u8(0x8F).u8(0xE0);    // resets of inactive streams do nothing
    ASSERT_TRUE(decodeUpdate(h, f)) << h.lastError();
    EXPECT_EQ(at(10, 20), colourTable8[0x1C]);
    EXPECT_EQ(at(39, 24), colourTable8[0x1C]);
    EXPECT_EQ(at(1, 1), colourTable8[0xE0]);
}

TEST(Tight, SmallRectanglesArriveUncompressed) {
    Harness h;
    Fixture f;
    // 2-colour palette, 10 wide: rows of 2 bytes, MSB leftmost.
    tightHeader(f, 0, 0, 10, 1).u8(0x40).u8(1).u8(1).u8(0x03).u8(0xE0).u8(0xC0).u8(0x40);
    // 3-colour palette, 1 x 5: five index bytes, no length.
    tightHeader(f, 0, 5, 1, 5)
        .u8(0x40)
        .u8(1)
        .u8(2)
        .u8(0x03)
        .u8(0x1C)
        .u8(0xE0)
        .u8(0)
        .u8(1)
        .u8(2)
        .u8(1)
        .u8(0);
    ASSERT_TRUE(decodeUpdate(h, f)) << h.lastError();
    const int expect[10] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(at(x, 0), colourTable8[expect[x] ? 0xE0 : 0x03]) << x;
    const uint8_t column[5] = {0x03, 0x1C, 0xE0, 0x1C, 0x03};
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(at(0, 5 + y), colourTable8[column[y]]) << y;
}

TEST(Tight, CopyFilterThroughPersistentStreamsAndAReset) {
    Harness h;
    Deflater d;
    // 2 x 3 in 16-bit mode is exactly 12 bytes: compressed, with a length.
    std::vector<uint8_t> small = {0x1F, 0, 0xE0, 0x07, 0, 0xF8, 0x1F, 0, 0xE0, 0x07, 0, 0xF8};
    // A rectangle of 1000 x 200 inflates to 400,000 bytes: several output passes
    // with an incomplete row carried between them.
    std::vector<uint8_t> large(1000 * 200 * 2);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i * 31 / 7);
    Fixture f;
    compressed(tightHeader(f, 0, 0, 2, 3).u8(0x00), d, 0, small);
    compressed(tightHeader(f, 0, 50, 1000, 200).u8(0x10), d, 1, large);
    compressed(tightHeader(f, 10, 0, 2, 3).u8(0x00), d, 0, small); // back-references into stream 0
    d.reset(0);
    compressed(tightHeader(f, 20, 0, 2, 3).u8(0x01), d, 0, small); // reset bit: a fresh stream 0
    ASSERT_TRUE(decodeUpdate(h, f, 2)) << h.lastError();
    for (int x0 : {0, 10, 20}) {
        EXPECT_EQ(at(x0, 0), 0x001F);
        EXPECT_EQ(at(x0 + 1, 0), 0x07E0);
        EXPECT_EQ(at(x0, 1), 0xF800);
    }
    for (int y = 0; y < 200; y += 37)
        for (int x = 0; x < 1000; x += 101) {
            size_t i = (static_cast<size_t>(y) * 1000 + x) * 2;
            ASSERT_EQ(at(x, 50 + y), large[i] | large[i + 1] << 8) << x << "," << y;
        }
}

TEST(Tight, GradientPredictsFromLeftAndAbove) {
    Harness h;
    Deflater d;
    // 8-bit: all-zero differences decode to black; a one-pixel column predicts
    // each pixel from the one above, so equal steps add up.
    Fixture f;
    compressed(tightHeader(f, 0, 0, 16, 4).u8(0x40).u8(2), d, 0, std::vector<uint8_t>(64, 0));
    std::vector<uint8_t> column = {0x21, 0x21, 0x21, 0x21, 0x21, 0x21,
                                   0x21, 0x21, 0x21, 0x21, 0x21, 0x21};
    compressed(tightHeader(f, 100, 0, 1, 12).u8(0x40).u8(2), d, 0, column);
    ASSERT_TRUE(decodeUpdate(h, f)) << h.lastError();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(at(x, y), 0) << x << "," << y;
    for (int y = 0; y < 12; ++y) {
        int red = (y + 1) & 7, blue = (y + 1) & 7; // 0x21: red 1, green 0, blue 1 per step
        EXPECT_EQ(at(100, y), colourTable8[red << 5 | blue]) << y;
    }
}

TEST(Tight, RefusedRectangles) {
    struct Case {
        const char* what;
        Fixture rect;
        const char* message;
    } cases[] = {
        {"type 10", tightRect(4, 4).u8(0xA0), "Unknown Tight subencoding"},
        {"filter 3", tightRect(4, 4).u8(0x40).u8(3), "Unknown Tight filter requested"},
        {"palette of one", tightRect(4, 4).u8(0x40).u8(1).u8(0), "Error receiving Tight palette"},
        {"gradient 2,049 wide", tightRect(2049, 1).u8(0x40).u8(2),
         "Unknown Tight filter requested"},
        {"corrupt deflate data",
         tightRect(8, 8).u8(0x00).u8(5).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF),
         "Error in Tight decompress"},
        {"stream ends in the data", tightRect(8, 8).u8(0x00).u8(50).u8(0x78),
         "Failed in receive exact."},
        {"JPEG that is not a JPEG",
         tightRect(8, 8).u8(0x90).u8(6).u8('G').u8('I').u8('F').u8('8').u8('9').u8('a'),
         "Error in JPG data"},
        {"JPEG cut after its start marker", tightRect(8, 8).u8(0x90).u8(2).u8(0xFF).u8(0xD8),
         "Error in JPG data"},
        // 163,841 bytes announced: refused before a byte of it is received.
        {"JPEG one byte longer than bulkBuffer",
         compactLength(tightRect(8, 8).u8(0x90), kBulkBufferSize + 1), "Error in JPG data"},
    };
    for (Case& c : cases) {
        Harness h;
        EXPECT_FALSE(decodeUpdate(h, c.rect)) << c.what;
        ASSERT_TRUE(waitFor([&] { return h.errorsShown() > 0; })) << c.what;
        EXPECT_EQ(h.lastError(), c.message) << c.what;
    }
}

TEST(Tight, TooFewRowsAndPaletteIndicesBeyondThePalette) {
    {
        Harness h;
        Deflater d;
        Fixture f;
        compressed(tightHeader(f, 0, 0, 8, 8).u8(0x00), d, 0,
                   std::vector<uint8_t>(8 * 5, 1)); // 5 rows of 8
        EXPECT_FALSE(decodeUpdate(h, f));
        ASSERT_TRUE(waitFor([&] { return h.errorsShown() > 0; }));
        EXPECT_EQ(h.lastError(), "Wrong number of Tight lines");
    }
    {
        Harness h;
        Deflater d;
        Fixture f;
        // A 3-colour palette whose data uses index 200: some colour, nothing read outside.
        compressed(tightHeader(f, 0, 0, 4, 4).u8(0x40).u8(1).u8(2).u8(1).u8(2).u8(3), d, 0,
                   std::vector<uint8_t>(16, 200));
        EXPECT_TRUE(decodeUpdate(h, f)) << h.lastError();
    }
    {
        // The largest palette, 256 16-bit colours: the last index reaches its last entry.
        Harness h;
        Deflater d;
        Fixture f;
        tightHeader(f, 0, 0, 4, 4).u8(0x40).u8(1).u8(255);
        for (int i = 0; i < 256; ++i)
            f.u16(static_cast<uint16_t>(i * 0x0101));
        compressed(f, d, 0, std::vector<uint8_t>(16, 255));
        EXPECT_TRUE(decodeUpdate(h, f, 2)) << h.lastError();
        EXPECT_EQ(at(3, 3), colourTable16[0xFFFF]);
    }
    {
        Harness h;
        Fixture f;
        tightHeader(f, 0, 0, 0, 10).u8(0x40).u8(2); // gradient of width 0: nothing to read or draw
        tightHeader(f, 0, 0, 0xA200, 25).u8(0x40).u8(2); // a negative width: the same
        EXPECT_TRUE(decodeUpdate(h, f)) << h.lastError();
    }
}
