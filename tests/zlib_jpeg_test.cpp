// Zlib rectangles driven through the rectangle loop over the in-memory peer,
// deflated with one stream kept across rectangles as a server keeps it; and the
// JPEG glue called directly with pictures from libjpeg's own compressor.
#include "decode/frame_buffer.h"
#include "decode/jpeg.h"
#include "net/transport.h"
#include "platform/headless/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"
#include "tests/support/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace {
using Bytes = std::vector<uint8_t>;

// The server's side of the connection's one stream: every rectangle is
// deflated and flushed to a byte boundary, and the stream goes on.
struct ServerDeflater {
    z_stream s{};
    ServerDeflater() { EXPECT_EQ(deflateInit(&s, Z_DEFAULT_COMPRESSION), Z_OK); }
    ~ServerDeflater() { deflateEnd(&s); }
    Bytes compress(const Bytes& data, int flush = Z_SYNC_FLUSH) {
        Bytes out(deflateBound(&s, data.size()) + 64);
        s.next_in = const_cast<uint8_t*>(data.data());
        s.avail_in = static_cast<uInt>(data.size());
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        EXPECT_GE(deflate(&s, flush), Z_OK);
        EXPECT_EQ(s.avail_in, 0u);
        out.erase(out.begin() + (s.next_out - out.data()), out.end());
        return out;
    }
};

void putPixel(Bytes& out, int bpp, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    if (bpp == 2) out.push_back(static_cast<uint8_t>(v >> 8)); // low byte first
}

// Client pixels of a w x h rectangle, rows without padding. Each row is the one
// above shifted, so that deflate finds long matches, and no two rows are equal,
// so that a row drawn in the wrong place shows.
Bytes patternPixels(int bpp, int w, int h) {
    Bytes out;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            putPixel(out, bpp, static_cast<uint16_t>(((i * 37 + j * 11) & 0x3FF) * 61));
    return out;
}

// Client pixels with nothing for deflate to find inside them.
Bytes noisePixels(int bpp, int w, int h, uint32_t seed) {
    Bytes out;
    for (int n = 0; n < w * h; ++n) {
        seed = seed * 1103515245u + 12345u;
        putPixel(out, bpp, static_cast<uint16_t>(seed >> 16));
    }
    return out;
}

// The device pixel of the client pixel at `client`, low byte first.
uint16_t deviceAt(int bpp, const uint8_t* client) {
    return devicePixel(bpp,
                       static_cast<uint16_t>(bpp == 2 ? client[0] | client[1] << 8 : client[0]));
}

struct Stream : RectangleStream<Stream> {
    // A Zlib rectangle: the header, the 4-byte length, the deflate data.
    Stream& zlib(int x, int y, int w, int h, const Bytes& data) {
        return rect(x, y, w, h, encodingZlib).u32(static_cast<uint32_t>(data.size())).append(data);
    }
};

struct Frame : UpdateFrame {
    using UpdateFrame::UpdateFrame;
    void draw(int x, int y, int w, int h, int bpp, const Bytes& client) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                set(x + i, y + j, deviceAt(bpp, &client[(j * w + i) * bpp]));
    }
};
} // namespace

// ---- Zlib ----

TEST(Zlib, LaterRectanglesReferBackIntoEarlierOnes) {
    for (int bpp : {1, 2}) {
        SCOPED_TRACE(testing::Message() << bpp << " bytes per pixel");
        Harness h;
        ServerDeflater server;
        Bytes picture = noisePixels(bpp, 48, 20, 7);
        Bytes first = server.compress(picture);
        Bytes again = server.compress(picture); // the same picture once more
        // Noise does not compress, so the second can only be short by referring
        // back into the first one's data.
        ASSERT_GT(first.size(), picture.size());
        ASSERT_LT(again.size() * 20, picture.size());
        Stream s;
        s.zlib(0, 0, 48, 20, first).zlib(48, 0, 48, 20, again).lastRect();
        openUpdate(s, 320, 240, bpp);
        Frame frame(320, 240);
        frame.draw(0, 0, 48, 20, bpp, picture);
        frame.draw(48, 0, 48, 20, bpp, picture);
        uint32_t pixels = pixelsReceived();
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete) << h.lastError();
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(pixelsReceived() - pixels, 2u * 48 * 20);
    }
}

TEST(Zlib, EachConnectionStartsWithAFreshStream) {
    // The first connection leaves its stream in the middle; the second server
    // starts a stream of its own, zlib header and all.
    struct Case {
        bool reset;
        ConnectionState state;
        const char* error;
    } cases[] = {
        {true, ConnectionState::updateComplete, ""},
        // the old stream reads the new header as data
        {false, ConnectionState::dropped, "Error inflating data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reset ? "with the reset of a new connection" : "without it");
        Harness h;
        {
            ServerDeflater earlier;
            Stream s;
            s.zlib(0, 0, 30, 10, earlier.compress(patternPixels(2, 30, 10))).lastRect();
            openUpdate(s, 320, 240, 2);
            ASSERT_EQ(runUpdate(), ConnectionState::updateComplete) << h.lastError();
        }
        ServerDeflater later;
        Bytes picture = noisePixels(2, 30, 10, 3);
        Stream s;
        s.zlib(5, 5, 30, 10, later.compress(picture)).lastRect();
        openUpdate(s, 320, 240, 2, c.reset);
        Frame frame(320, 240);
        if (c.reset) frame.draw(5, 5, 30, 10, 2, picture);
        EXPECT_EQ(runUpdate(), c.state);
        EXPECT_EQ(frame.mismatch(), "");
        if (!isActive(c.state)) {
            ASSERT_TRUE(waitFor([&] { return h.errorsShown() == 1; }));
            EXPECT_EQ(h.lastError(), c.error);
        }
    }
}

TEST(Zlib, DataThatDoesNotInflateEndsTheConnection) {
    struct Case {
        const char* name;
        bool goodRectangleFirst; // an 8 x 8 rectangle of the same stream before it
        Bytes data;
    } cases[] = {
        {"not a zlib stream at all", false, {0x12, 0x34, 0x56, 0x78}}, // header check fails
        {"no data: inflate can make no progress (-5)", false, {}},
        {"an invalid block type in a running stream",
         true,
         {0x07}}, // last block, type 3, which does not exist
        {"a stored block whose lengths disagree",
         true,
         {0x00, 0x05, 0x00, 0x00, 0x00}}, // not last, stored; length 5, its complement 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ServerDeflater server;
        Bytes good = patternPixels(2, 8, 8);
        Stream s;
        if (c.goodRectangleFirst) s.zlib(0, 0, 8, 8, server.compress(good));
        s.zlib(10, 10, 8, 8, c.data).lastRect();
        openUpdate(s, 320, 240, 2);
        Frame frame(320, 240);
        if (c.goodRectangleFirst) frame.draw(0, 0, 8, 8, 2, good);
        EXPECT_EQ(runUpdate(), ConnectionState::dropped);
        EXPECT_EQ(frame.mismatch(), "");
        ASSERT_TRUE(waitFor([&] { return h.errorsShown() == 1; }));
        EXPECT_EQ(h.lastError(), "Error inflating data");
    }
}

TEST(Zlib, CompressedLengthIsBoundByInflateInputBuffer) {
    // A finished stream padded with zeros that inflate never reads, to the exact
    // length under test.
    struct Case {
        const char* name;
        uint32_t length;
        bool accepted;
    } cases[] = {
        {"as long as the buffer", kInflateInputBufferSize, true},
        {"one byte longer", kInflateInputBufferSize + 1, false},
        {"the largest length", 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ServerDeflater server;
        Bytes picture = patternPixels(2, 64, 32);
        Bytes data = server.compress(picture, Z_FINISH);
        data.resize(std::min<uint32_t>(c.length, kInflateInputBufferSize + 1), 0);
        Stream s;
        s.rect(0, 0, 64, 32, encodingZlib).u32(c.length);
        s.bytes.insert(s.bytes.end(), data.begin(), data.end());
        s.lastRect();
        openUpdate(s, 320, 240, 2);
        Frame frame(320, 240);
        if (c.accepted) frame.draw(0, 0, 64, 32, 2, picture);
        const uint32_t before = bytesReceived();
        EXPECT_EQ(runUpdate(),
                  c.accepted ? ConnectionState::updateComplete : ConnectionState::dropped)
            << h.lastError();
        EXPECT_EQ(frame.mismatch(), "");
        if (!c.accepted) {
            EXPECT_EQ(bytesReceived() - before, 16u); // the header and the length, nothing after
            ASSERT_TRUE(waitFor([&] { return h.errorsShown() == 1; }));
            EXPECT_EQ(h.lastError(), "Error inflating data");
        }
    }
}

TEST(Zlib, RectanglesLargerThanBulkBufferInflateInPassesOfWholeRows) {
    // Each large rectangle is followed by a small one from the same stream, which
    // decodes only if the passes consumed the large one's data exactly.
    struct Case {
        const char* name;
        int bpp, frameWidth, frameHeight;
        int x, y, w, h;
    } cases[] = {
        {"exactly bulkBuffer: one pass", 2, 320, 256, 0, 0, 320, 256},
        {"one row more: 256 rows, then 1", 2, 320, 257, 0, 0, 320, 257},
        {"16-bit 400 x 300: 204 rows, then 96", 2, 400, 300, 0, 0, 400, 300},
        {"8-bit 640 x 480: 256 rows, then 224", 1, 640, 480, 0, 0, 640, 480},
        {"5461 wide: 15 rows a pass", 2, 5461, 40, 0, 0, 5461, 40},
        {"the widest frame: 5 rows a pass", 2, 16384, 12, 0, 0, 16384, 12},
        {"over the bottom edge", 2, 400, 200, 0, 100, 400, 300},
        {"over the top-left corner", 1, 640, 240, -20, -300, 660, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ServerDeflater server;
        Bytes large = patternPixels(c.bpp, c.w, c.h);
        Bytes small = noisePixels(c.bpp, 6, 4, 11);
        Bytes data = server.compress(large);
        ASSERT_LE(data.size(), static_cast<size_t>(kInflateInputBufferSize));
        Stream s;
        s.zlib(c.x, c.y, c.w, c.h, data).zlib(1, 1, 6, 4, server.compress(small)).lastRect();
        openUpdate(s, c.frameWidth, c.frameHeight, c.bpp);
        Frame frame(c.frameWidth, c.frameHeight);
        frame.draw(c.x, c.y, c.w, c.h, c.bpp, large);
        frame.draw(1, 1, 6, 4, c.bpp, small);
        uint32_t pixels = pixelsReceived();
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete) << h.lastError();
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(pixelsReceived() - pixels, static_cast<uint32_t>(c.w * c.h + 6 * 4));
    }
}

// ---- JPEG ----

namespace {
// A 24-bit RGB picture, rows without padding.
struct Rgb {
    int w, h;
    Bytes p;
    const uint8_t* at(int x, int y) const { return &p[(y * w + x) * 3]; }
};

// Ramps in red and green under sharp-edged squares of brightness. Edges in
// colour alone would be blurred by the compressor's halved colour resolution.
Rgb testPicture(int w, int h) {
    Rgb picture{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int square = (x / 16 + y / 16) % 2 ? 60 : 0;
            picture.p.push_back(static_cast<uint8_t>(x * 195 / std::max(w - 1, 1) + square));
            picture.p.push_back(static_cast<uint8_t>(y * 195 / std::max(h - 1, 1) + square));
            picture.p.push_back(static_cast<uint8_t>(60 + square));
        }
    }
    return picture;
}

Rgb solidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    Rgb picture{w, h, {}};
    for (int i = 0; i < w * h; ++i)
        picture.p.insert(picture.p.end(), {r, g, b});
    return picture;
}

// libjpeg's own compressor: baseline, quality 95.
Bytes encodeJpeg(const Rgb& picture) {
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(picture.w);
    c.image_height = static_cast<JDIMENSION>(picture.h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(picture.at(0, static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes jpeg(out, out + size);
    free(out);
    jpeg_destroy_compress(&c);
    return jpeg;
}

// The device pixel of an RGB colour: its top five (or six) bits per component.
uint16_t deviceRgb(const uint8_t* rgb, bool display565) {
    return static_cast<uint16_t>(display565
                                     ? (rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3
                                     : (rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | rgb[2] >> 3);
}

// Accumulates the peak signal-to-noise ratio of device pixels against the
// source's, each component back on its 8-bit scale.
struct Psnr {
    bool display565;
    double squares = 0;
    long samples = 0;
    void add(uint16_t got, uint16_t want) {
        auto parts = [this](uint16_t p) {
            return display565
                       ? std::vector<int>{(p >> 11) << 3, ((p >> 5) & 63) << 2, (p & 31) << 3}
                       : std::vector<int>{((p >> 10) & 31) << 3, ((p >> 5) & 31) << 3,
                                          (p & 31) << 3};
        };
        std::vector<int> a = parts(got), b = parts(want);
        for (int k = 0; k < 3; ++k)
            squares += (a[k] - b[k]) * (a[k] - b[k]);
        samples += 3;
    }
    double db() const {
        return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * samples / squares);
    }
};

// The FrameBuffer of a connection with a width x height frame, every element
// filled with a known pattern, and the colour tables for the display.
void freshFrame(int width, int height, bool display565) {
    resetSession();
    session.remoteWidth = static_cast<int16_t>(width);
    session.remoteHeight = static_cast<int16_t>(height);
    fillColourTables(display565);
    for (int i = 0; i < kFrameBufferPixels; ++i)
        FrameBuffer[i] =
            i < width * height ? static_cast<uint16_t>(0x8000 | (i & 0x7FFF)) : kSentinel;
}

uint16_t beforeDecode(int i, int width, int height) {
    return i < width * height ? static_cast<uint16_t>(0x8000 | (i & 0x7FFF)) : kSentinel;
}
} // namespace

TEST(Jpeg, RectangleDecodesCloseToItsSourceInsideTheFrame) {
    struct Case {
        const char* name;
        bool display565;
        int frameWidth, frameHeight, x, y, w, h;
    } cases[] = {
        {"at the origin, 5-6-5", true, 320, 240, 0, 0, 64, 48},
        {"odd place and size, 5-5-5", false, 320, 240, 17, 9, 75, 33},
        {"over the bottom-right corner", true, 320, 240, 280, 220, 64, 48},
        {"over the top-left corner", false, 320, 240, -30, -10, 64, 48},
        {"the widest picture taken, its whole width", true, 5461, 240, 0, 100, 5461, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshFrame(c.frameWidth, c.frameHeight, c.display565);
        Rgb picture = testPicture(c.w, c.h);
        Bytes jpeg = encodeJpeg(picture);
        uint32_t pixels = pixelsReceived();
        ASSERT_EQ(decodeJpegRectangle(jpeg.data(), static_cast<uint32_t>(jpeg.size()), c.x, c.y,
                                      c.w, c.h),
                  0);
        EXPECT_EQ(pixelsReceived() - pixels, static_cast<uint32_t>(c.w * c.h));
        Psnr psnr{c.display565};
        for (int i = 0; i < kFrameBufferPixels; ++i) {
            int fx = i % c.frameWidth, fy = i / c.frameWidth;
            int px = fx - c.x, py = fy - c.y;
            if (fy < c.frameHeight && px >= 0 && px < c.w && py >= 0 && py < c.h) {
                psnr.add(FrameBuffer[i], deviceRgb(picture.at(px, py), c.display565));
            } else {
                ASSERT_EQ(FrameBuffer[i], beforeDecode(i, c.frameWidth, c.frameHeight))
                    << "element " << i << " lies outside the picture";
            }
        }
        EXPECT_GT(psnr.samples, 0);
        EXPECT_GE(psnr.db(), 30.0);
    }
}

TEST(Jpeg, PureColoursBecomeTheDisplaysPixels) {
    struct Case {
        const char* name;
        uint8_t r, g, b;
        uint16_t on565, on555;
    } cases[] = {
        {"red", 255, 0, 0, 0xF800, 0x7C00},  {"green", 0, 255, 0, 0x07E0, 0x03E0},
        {"blue", 0, 0, 255, 0x001F, 0x001F}, {"white", 255, 255, 255, 0xFFFF, 0x7FFF},
        {"black", 0, 0, 0, 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        for (bool display565 : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (display565 ? " on 5-6-5" : " on 5-5-5"));
            freshFrame(320, 240, display565);
            Bytes jpeg = encodeJpeg(solidPicture(16, 16, c.r, c.g, c.b));
            ASSERT_EQ(
                decodeJpegRectangle(jpeg.data(), static_cast<uint32_t>(jpeg.size()), 0, 0, 16, 16),
                0);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(FrameBuffer[y * 320 + x], display565 ? c.on565 : c.on555)
                        << "x " << x << ", y " << y;
        }
    }
}

namespace {
// The offset of the first two-byte marker `code` in JPEG data.
size_t markerAt(const Bytes& jpeg, uint8_t code) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    ADD_FAILURE() << "no marker 0x" << std::hex << int(code);
    return 0;
}
} // namespace

TEST(Jpeg, BadDataFailsWithoutEndingTheProcess) {
    // Each case makes its data from a good 32 x 128 picture (eight rows of
    // 16-line blocks); the rectangle is 32 x 128 at (8, 8). None may write a
    // row, except where the scan is cut.
    const Bytes good = encodeJpeg(testPicture(32, 128));
    struct Case {
        const char* name;
        Bytes data;
        bool someRowsDrawn;
    } cases[] = {
        {"no data", {}, false},
        {"not a JPEG", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, false},
        {"the start-of-image marker alone", Bytes{0xFF, 0xD8}, false},
        {"cut inside the headers", Bytes(good.begin(), good.begin() + 120), false},
        {"cut three quarters in", Bytes(good.begin(), good.begin() + good.size() * 3 / 4), true},
        {"an APP1 segment longer than the data left",
         Bytes{0xFF, 0xD8,             // start of image
               0xFF, 0xE1, 0xFF, 0xFF, // APP1, length 65,535
               'E', 'x', 'i', 'f', 0, 0},
         false},
        {"a frame of no lines",
         [&] {
             Bytes d = good;
             size_t sof = markerAt(d, 0xC0); // FF C0, length(2), precision(1), lines(2)
             d[sof + 5] = 0;
             d[sof + 6] = 0;
             return d;
         }(),
         false},
        {"a Huffman table with more codes than values can follow",
         [&] {
             Bytes d = good;
             size_t dht = markerAt(d, 0xC4); // FF C4, length(2), class and id(1), 16 counts
             std::fill(d.begin() + static_cast<long>(dht) + 5,
                       d.begin() + static_cast<long>(dht) + 21, 0xFF);
             return d;
         }(),
         false},
        {"a 32 x 64 picture", encodeJpeg(testPicture(32, 64)), false},
        {"a 33 x 128 picture", encodeJpeg(testPicture(33, 128)), false},
    };
    // The rows the good data gives, for the rows a cut scan leaves in place.
    freshFrame(320, 240, true);
    ASSERT_EQ(decodeJpegRectangle(good.data(), static_cast<uint32_t>(good.size()), 8, 8, 32, 128),
              0);
    std::vector<uint16_t> whole(FrameBuffer, FrameBuffer + 320 * 240);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshFrame(320, 240, true);
        uint32_t pixels = pixelsReceived();
        EXPECT_NE(
            decodeJpegRectangle(c.data.data(), static_cast<uint32_t>(c.data.size()), 8, 8, 32, 128),
            0);
        // Rows stored before the failure are whole rows of the good picture, from the top.
        int rows = 0;
        while (rows < 128 &&
               std::equal(FrameBuffer + (8 + rows) * 320 + 8, FrameBuffer + (8 + rows) * 320 + 40,
                          whole.begin() + (8 + rows) * 320 + 8))
            ++rows;
        if (c.someRowsDrawn) {
            EXPECT_GT(rows, 0);
            EXPECT_LT(rows, 128);
        } else {
            EXPECT_EQ(rows, 0);
        }
        for (int i = 0; i < kFrameBufferPixels; ++i) {
            int x = i % 320, y = i / 320;
            bool stored = x >= 8 && x < 40 && y >= 8 && y < 8 + rows;
            if (!stored) {
                ASSERT_EQ(FrameBuffer[i], beforeDecode(i, 320, 240)) << "x " << x << ", y " << y;
            }
        }
        EXPECT_EQ(pixelsReceived() - pixels, static_cast<uint32_t>(rows * 32));
        // The decompressor is kept from picture to picture: a failure leaves it ready.
        ASSERT_EQ(
            decodeJpegRectangle(good.data(), static_cast<uint32_t>(good.size()), 8, 8, 32, 128), 0);
        EXPECT_TRUE(std::equal(FrameBuffer, FrameBuffer + 320 * 240, whole.begin()));
    }
}

TEST(Jpeg, PicturesWiderThanTheLimitAreRefused) {
    // 5,462 pixels, one more than the widest picture taken.
    freshFrame(320, 240, true);
    Bytes jpeg = encodeJpeg(testPicture(5462, 8));
    EXPECT_NE(decodeJpegRectangle(jpeg.data(), static_cast<uint32_t>(jpeg.size()), 0, 0, 5462, 8),
              0);
    for (int i = 0; i < kFrameBufferPixels; ++i)
        ASSERT_EQ(FrameBuffer[i], beforeDecode(i, 320, 240)) << "element " << i;
}

TEST(Jpeg, PictureDecodesIntoItsOwnArrayWithoutTouchingTheConnectionsBuffers) {
    for (bool display565 : {true, false}) {
        SCOPED_TRACE(display565 ? "5-6-5" : "5-5-5");
        freshFrame(320, 240, display565);
        for (int i = 0; i < kHeaderBufferSize; ++i)
            headerBuffer[i] = static_cast<uint8_t>(i * 7);
        Rgb picture = testPicture(640, 480);
        Bytes jpeg = encodeJpeg(picture);
        std::vector<uint16_t> out(640 * 480, kSentinel);
        ASSERT_EQ(DecodeJpegPicture(jpeg.data(), static_cast<uint32_t>(jpeg.size()), out.data(),
                                    640, 480),
                  0);
        Psnr psnr{display565};
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                psnr.add(out[y * 640 + x], deviceRgb(picture.at(x, y), display565));
        EXPECT_GE(psnr.db(), 30.0);
        // headerBuffer is the connection thread's, which may be decoding meanwhile.
        for (int i = 0; i < kHeaderBufferSize; ++i)
            ASSERT_EQ(headerBuffer[i], static_cast<uint8_t>(i * 7)) << "headerBuffer byte " << i;
        for (int i = 0; i < kFrameBufferPixels; ++i)
            ASSERT_EQ(FrameBuffer[i], beforeDecode(i, 320, 240)) << "element " << i;
    }
}

TEST(Jpeg, PictureOfAnotherSizeOrCutShortFails) {
    Bytes whole = encodeJpeg(testPicture(640, 480));
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"a 320 x 240 picture", encodeJpeg(testPicture(320, 240))},
        {"a 640 x 481 picture", encodeJpeg(testPicture(640, 481))},
        {"cut short", Bytes(whole.begin(), whole.end() - 100)},
    };
    fillColourTables(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> out(640 * 480, kSentinel);
        EXPECT_NE(DecodeJpegPicture(c.data.data(), static_cast<uint32_t>(c.data.size()), out.data(),
                                    640, 480),
                  0);
    }
}
