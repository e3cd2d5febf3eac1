// Hextile and ZlibHex driven through the rectangle loop over the in-memory
// peer: the tiling, the colours that live on between tiles, the sub-encoding
// bits, pictures encoded by a server-side encoder and decoded pixel for pixel,
// the persistent inflate streams, and hostile tiles and streams.
#include "decode/frame_buffer.h"
#include "rfb/message_loop.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"
#include "tests/support/hextile_encoder.h"
#include "tests/support/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Device pixels on a 5-6-5 display, where 16-bit client pixels convert to themselves.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF;

// The client pixel a generated raw tile holds at (i, j) of a w-wide tile.
uint16_t rawValue(int i, int j, int w) {
    return static_cast<uint16_t>((j * w + i) * 0x0841 + 1);
}

// A server byte stream, with the tile-level pieces these tests need.
struct Stream : RectangleStream<Stream> {
    Stream& rawPixels(int bpp, int w, int h) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                pixel(bpp, rawValue(i, j, w));
        return *this;
    }
    // The compressed part of a ZlibHex tile: 16-bit length, then the deflate data.
    Stream& deflated(DeflateStream* stream, const Stream& plain) {
        std::vector<uint8_t> packed = stream->compress(plain.bytes);
        return u16(static_cast<uint16_t>(packed.size())).append(packed);
    }
};

struct Frame : UpdateFrame {
    using UpdateFrame::UpdateFrame;
    // A generated raw tile (Stream::rawPixels) drawn at (x, y).
    void raw(int x, int y, int w, int h, int bpp) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                set(x + i, y + j, devicePixel(bpp, rawValue(i, j, w)));
    }
    void picture(const ClientPicture& p, int x, int y, int w, int h, int bpp) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                set(i, j, devicePixel(bpp, p.at(i, j)));
    }
};

// A case whose stream is built with deflate streams of its own.
Stream built(const std::function<void(Stream&, DeflateStream& raw, DeflateStream& tile)>& f) {
    DeflateStream raw, tile;
    Stream s;
    f(s, raw, tile);
    return s;
}
} // namespace

// ---- Tiles ----

TEST(Tiles, ThirtyThreeBySeventeenIsThreeColumnsAndTwoRowsInOrder) {
    // Each tile paints its own background, so every tile's place and size shows.
    const uint16_t colours[6] = {kRed, kGreen, kBlue, kWhite, 0x1234, 0x4321};
    for (int32_t encoding : {encodingHextile, encodingZlibHex}) {
        SCOPED_TRACE(encoding == encodingHextile ? "Hextile" : "ZlibHex");
        Harness h;
        Stream s;
        s.rect(2, 1, 33, 17, encoding);
        for (uint16_t c : colours) // tiles left to right, then the next row
            s.u8(0x02)             // sub-encoding: BackgroundSpecified
                .pixel(2, c);      // background
        s.lastRect();
        openUpdate(s, 40, 20, 2);
        Frame frame(40, 20);
        frame.fill(2, 1, 16, 16, colours[0]);
        frame.fill(18, 1, 16, 16, colours[1]);
        frame.fill(34, 1, 1, 16, colours[2]);
        frame.fill(2, 17, 16, 1, colours[3]);
        frame.fill(18, 17, 16, 1, colours[4]);
        frame.fill(34, 17, 1, 1, colours[5]);
        uint32_t pixels = pixelsReceived();
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(pixelsSince(pixels), 33u * 17u);
    }
}

TEST(Tiles, SubEncodingBitsAndTheColoursThatLiveOn) {
    // The frame is 48 x 16 in 16-bit pixels.
    struct Case {
        const char* name;
        Stream stream;
        std::function<void(Frame&)> expect;
    } cases[] = {
        {"sub-encoding 0 fills with the previous tile's background",
         Stream()
             .rect(0, 0, 32, 16, encodingHextile)
             .u8(0x02) // tile 1: BackgroundSpecified
             .pixel(2, kRed)
             .u8(0x00), // tile 2: nothing
         [](Frame& f) { f.fill(0, 0, 32, 16, kRed); }},
        {"sub-encoding 0 fills with the previous rectangle's background",
         Stream()
             .rect(0, 0, 16, 16, encodingHextile)
             .u8(0x02) // BackgroundSpecified
             .pixel(2, kGreen)
             .rect(16, 0, 16, 16, encodingHextile)
             .u8(0x00), // nothing
         [](Frame& f) { f.fill(0, 0, 32, 16, kGreen); }},
        {"the background lives on from Hextile into ZlibHex",
         Stream()
             .rect(0, 0, 16, 16, encodingHextile)
             .u8(0x02) // BackgroundSpecified
             .pixel(2, kBlue)
             .rect(16, 0, 16, 16, encodingZlibHex)
             .u8(0x00), // nothing
         [](Frame& f) { f.fill(0, 0, 32, 16, kBlue); }},
        {"a raw tile leaves the background as it was",
         Stream()
             .rect(0, 0, 32, 8, encodingHextile)
             .u8(0x02) // tile 1: BackgroundSpecified
             .pixel(2, kRed)
             .u8(0x01) // tile 2: Raw, 16 x 8 pixels
             .rawPixels(2, 16, 8)
             .rect(0, 8, 16, 8, encodingHextile)
             .u8(0x00), // nothing
         [](Frame& f) {
             f.fill(0, 0, 16, 8, kRed);
             f.raw(16, 0, 16, 8, 2);
             f.fill(0, 8, 16, 8, kRed);
         }},
        {"plain subrectangles take the previous rectangle's foreground",
         Stream()
             .rect(0, 0, 16, 16, encodingHextile)
             .u8(0x0E)         // BackgroundSpecified | ForegroundSpecified | AnySubrects
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // foreground
             .u8(1)            // subrectangles
             .u8(0x00)         // x 0, y 0
             .u8(0x33)         // width 4, height 4
             .rect(16, 0, 16, 16, encodingHextile)
             .u8(0x08)  // AnySubrects
             .u8(1)     // subrectangles
             .u8(0x22)  // x 2, y 2
             .u8(0x11), // width 2, height 2
         [](Frame& f) {
             f.fill(0, 0, 32, 16, kRed);
             f.fill(0, 0, 4, 4, kGreen);
             f.fill(18, 2, 2, 2, kGreen);
         }},
        {"coloured subrectangles leave the foreground as it was",
         Stream()
             .rect(0, 0, 48, 16, encodingHextile)
             .u8(0x06)         // tile 1: BackgroundSpecified | ForegroundSpecified
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // foreground
             .u8(0x18)         // tile 2: AnySubrects | SubrectsColoured
             .u8(1)            // subrectangles
             .pixel(2, kBlue)  // pixel
             .u8(0x00)         // x 0, y 0
             .u8(0x00)         // width 1, height 1
             .u8(0x08)         // tile 3: AnySubrects
             .u8(1)            // subrectangles
             .u8(0x00)         // x 0, y 0
             .u8(0x00),        // width 1, height 1
         [](Frame& f) {
             f.fill(0, 0, 48, 16, kRed);
             f.set(16, 0, kBlue);
             f.set(32, 0, kGreen);
         }},
        {"subrectangles draw in the order received; a count of 0 draws none",
         Stream()
             .rect(0, 0, 32, 16, encodingHextile)
             .u8(0x1A)         // tile 1: BackgroundSpecified | AnySubrects | SubrectsColoured
             .pixel(2, kRed)   // background
             .u8(2)            // subrectangles
             .pixel(2, kGreen) // 1: pixel
             .u8(0x00)         //    x 0, y 0
             .u8(0x77)         //    width 8, height 8
             .pixel(2, kBlue)  // 2: pixel
             .u8(0x44)         //    x 4, y 4
             .u8(0x77)         //    width 8, height 8
             .u8(0x0A)         // tile 2: BackgroundSpecified | AnySubrects
             .pixel(2, kWhite) // background
             .u8(0),           // subrectangles
         [](Frame& f) {
             f.fill(0, 0, 16, 16, kRed);
             f.fill(0, 0, 8, 8, kGreen);
             f.fill(4, 4, 8, 8, kBlue);
             f.fill(16, 0, 16, 16, kWhite);
         }},
        {"0x09 is read as a raw tile only",
         Stream()
             .rect(0, 0, 4, 2, encodingHextile)
             .u8(0x09) // Raw | AnySubrects: no count follows
             .rawPixels(2, 4, 2),
         [](Frame& f) { f.raw(0, 0, 4, 2, 2); }},
        {"ZlibHex 0x61 is an uncompressed raw tile",
         Stream()
             .rect(0, 0, 4, 2, encodingZlibHex)
             .u8(0x61) // Raw | both compression bits: no length follows
             .rawPixels(2, 4, 2),
         [](Frame& f) { f.raw(0, 0, 4, 2, 2); }},
        {"Hextile ignores the compression bits",
         Stream()
             .rect(0, 0, 16, 16, encodingHextile)
             .u8(0x62) // BackgroundSpecified and both compression bits
             .pixel(2, kGreen),
         [](Frame& f) { f.fill(0, 0, 16, 16, kGreen); }},
        // Were the first tile inflated through the body stream, the second
        // tile's stream header would arrive in the middle of that stream.
        {"ZlibHex 0x60 is a compressed raw tile",
         built([](Stream& s, DeflateStream& raw, DeflateStream& tile) {
             s.rect(0, 0, 4, 4, encodingZlibHex)
                 .u8(0x60)                                    // both compression bits
                 .deflated(&raw, Stream().rawPixels(2, 4, 4)) // raw pixels
                 .rect(4, 0, 4, 4, encodingZlibHex)
                 .u8(0x42) // compressed body, BackgroundSpecified
                 .deflated(&tile, Stream().pixel(2, kWhite)); // background
         }),
         [](Frame& f) {
             f.raw(0, 0, 4, 4, 2);
             f.fill(4, 0, 4, 4, kWhite);
         }},
        {"colours from a compressed body live on into a plain tile",
         built([](Stream& s, DeflateStream&, DeflateStream& tile) {
             s.rect(0, 0, 32, 16, encodingZlibHex)
                 .u8(0x46) // tile 1: compressed body, BackgroundSpecified | ForegroundSpecified
                 .deflated(&tile, Stream()
                                      .pixel(2, kBlue)   // background
                                      .pixel(2, kWhite)) // foreground
                 .u8(0x08)                               // tile 2: AnySubrects
                 .u8(1)                                  // subrectangles
                 .u8(0x11)                               // x 1, y 1
                 .u8(0x00);                              // width 1, height 1
         }),
         [](Frame& f) {
             f.fill(0, 0, 32, 16, kBlue);
             f.set(17, 1, kWhite);
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.stream.lastRect();
        openUpdate(c.stream, 48, 16, 2);
        Frame frame(48, 16);
        c.expect(frame);
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete); // each tile consumed exactly
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(h.errorsShown(), 0);
    }
}

TEST(Tiles, SubrectangleBytesGivePositionAndSize) {
    struct Case {
        uint8_t xy, wh;
        int x, y, w, h;
    } cases[] = {
        {0xF0, 0x0F, 15, 0, 1, 16}, // the last column
        {0x0F, 0xF0, 0, 15, 16, 1}, // the last row
        {0x00, 0x00, 0, 0, 1, 1},   {0xFF, 0x00, 15, 15, 1, 1},
        {0x00, 0xFF, 0, 0, 16, 16}, {0x37, 0x21, 3, 7, 3, 2},
    };
    enum Form { kPlain, kColoured, kCompressedBody };
    for (Form form : {kPlain, kColoured, kCompressedBody}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (form == kPlain      ? "plain"
                             : form == kColoured ? "coloured"
                                                 : "compressed")
                         << " subrectangle 0x" << std::hex << int{c.xy} << ", 0x" << int{c.wh});
            Harness h;
            Stream s;
            if (form == kPlain) {
                s.rect(8, 0, 16, 16, encodingHextile)
                    .u8(0x0E)         // BackgroundSpecified | ForegroundSpecified | AnySubrects
                    .pixel(2, kRed)   // background
                    .pixel(2, kGreen) // foreground
                    .u8(1)            // subrectangles
                    .u8(c.xy)
                    .u8(c.wh);
            } else if (form == kColoured) {
                s.rect(8, 0, 16, 16, encodingHextile)
                    .u8(0x1A)         // BackgroundSpecified | AnySubrects | SubrectsColoured
                    .pixel(2, kRed)   // background
                    .u8(1)            // subrectangles
                    .pixel(2, kGreen) // pixel
                    .u8(c.xy)
                    .u8(c.wh);
            } else {
                DeflateStream tile;
                s.rect(8, 0, 16, 16, encodingZlibHex)
                    .u8(0x4E) // compressed body: background, foreground, subrectangles
                    .deflated(&tile, Stream()
                                         .pixel(2, kRed)   // background
                                         .pixel(2, kGreen) // foreground
                                         .u8(1)            // subrectangles
                                         .u8(c.xy)
                                         .u8(c.wh));
            }
            s.lastRect();
            openUpdate(s, 32, 16, 2);
            Frame frame(32, 16);
            frame.fill(8, 0, 16, 16, kRed);
            frame.fill(8 + c.x, c.y, c.w, c.h, kGreen);
            ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
            EXPECT_EQ(frame.mismatch(), "");
        }
    }
}

// ---- Encoded pictures ----

namespace {
uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return v ^ v >> 16;
}

// Zones of 24 x 20 pixels, which tiles straddle: solid, two-colour strokes
// (plain subrectangles), three-colour stripes (coloured ones) and noise (raw).
ClientPicture makePicture(int width, int height, int bpp, uint32_t seed) {
    uint32_t mask = bpp == 2 ? 0xFFFF : 0xFF;
    ClientPicture p{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t zone = (static_cast<uint32_t>(x / 24 * 7 + y / 20 * 3) + seed) % 4;
            auto colour = [&](uint32_t k) { return mix(seed * 131 + zone * 17 + k) & mask; };
            uint32_t v = 0;
            if (zone == 0) {
                v = colour(0);
            } else if (zone == 1) {
                bool stroke = (x % 6 == 1 && y % 8 < 5) || (y % 8 == 2 && x % 6 < 4);
                v = colour(stroke ? 1 : 2);
            } else if (zone == 2) {
                v = colour(3 + static_cast<uint32_t>(x / 3 + y / 5) % 3);
            } else {
                v = mix(seed << 20 ^ static_cast<uint32_t>(y << 10 ^ x)) & mask;
            }
            p.pixels.push_back(static_cast<uint16_t>(v));
        }
    }
    return p;
}

struct Placed {
    int picture, x, y, w, h;
};
// On a 96 x 64 screen: the whole of it, then parts of later pictures over it,
// none aligned to the tiles, down to one column of one-pixel-wide tiles and a
// 3 x 3 tile of noise, too small for ZlibHex to compress.
const Placed kPlaced[] = {
    {0, 0, 0, 96, 64}, {1, 5, 3, 33, 17},  {1, 40, 20, 56, 44}, {2, 0, 50, 17, 14},
    {2, 95, 0, 1, 64}, {3, 20, 8, 64, 48}, {3, 2, 2, 3, 3},
};
constexpr int kScreenW = 96, kScreenH = 64;

std::string describe(const TileForms& f) {
    std::ostringstream s;
    s << "raw " << f.raw << ", solid " << f.solid << ", plain " << f.plainSubrects << ", coloured "
      << f.colouredSubrects << ", compressed raw " << f.compressedRaw << ", compressed body "
      << f.compressedBody << ", background left out " << f.backgroundLeftOut
      << ", foreground left out " << f.foregroundLeftOut;
    return s.str();
}
} // namespace

TEST(EncodedPictures, DecodeToExactlyTheEncodedPixels) {
    struct Case {
        const char* name;
        int bpp;
        std::vector<int32_t> encodings; // one per placed rectangle, in turn
    } cases[] = {
        {"Hextile 8-bit", 1, {encodingHextile}},
        {"Hextile 16-bit", 2, {encodingHextile}},
        {"ZlibHex 8-bit", 1, {encodingZlibHex}},
        {"ZlibHex 16-bit", 2, {encodingZlibHex}},
        {"ZlibHex and Hextile in turn, 16-bit", 2, {encodingZlibHex, encodingHextile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        std::vector<ClientPicture> pictures;
        for (uint32_t seed = 0; seed < 4; ++seed)
            pictures.push_back(makePicture(kScreenW, kScreenH, c.bpp, seed));
        HextileEncoder encoder(c.bpp);
        Stream s;
        size_t turn = 0;
        bool anyZlibHex = false;
        TileForms afterFirst;
        for (const Placed& r : kPlaced) {
            int32_t encoding = c.encodings[turn++ % c.encodings.size()];
            anyZlibHex |= encoding == encodingZlibHex;
            if (encoding == encodingZlibHex) {
                encoder.zlibHex(&s.bytes, pictures[r.picture], r.x, r.y, r.w, r.h);
            } else {
                encoder.hextile(&s.bytes, pictures[r.picture], r.x, r.y, r.w, r.h);
            }
            if (turn == 1) afterFirst = encoder.forms();
        }
        s.lastRect();
        openUpdate(s, kScreenW, kScreenH, c.bpp);
        Frame frame(kScreenW, kScreenH);
        for (const Placed& r : kPlaced)
            frame.picture(pictures[r.picture], r.x, r.y, r.w, r.h, c.bpp);
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
        EXPECT_EQ(frame.mismatch(), "");

        // The pictures reach every form a tile can take.
        const TileForms& f = encoder.forms();
        SCOPED_TRACE(describe(f));
        EXPECT_GT(f.raw - f.compressedRaw, 0);
        EXPECT_GT(f.solid, 0);
        EXPECT_GT(f.plainSubrects, 0);
        EXPECT_GT(f.colouredSubrects, 0);
        EXPECT_GT(f.backgroundLeftOut, 0);
        EXPECT_GT(f.foregroundLeftOut, 0);
        if (anyZlibHex) {
            // Both streams go on from the first rectangle into later ones.
            EXPECT_GT(afterFirst.compressedRaw, 0);
            EXPECT_GT(afterFirst.compressedBody, 0);
            EXPECT_GT(f.compressedRaw, afterFirst.compressedRaw);
            EXPECT_GT(f.compressedBody, afterFirst.compressedBody);
        }
    }
}

TEST(EncodedPictures, EachConnectionInflatesWithFreshStreams) {
    // The server starts new deflate streams for each connection; the old
    // inflate streams would take their headers for data.
    for (bool firstEndsInError : {false, true}) {
        SCOPED_TRACE(firstEndsInError ? "after a connection ended by bad deflate data"
                                      : "after a clean connection");
        {
            Harness h;
            HextileEncoder server(2);
            Stream s;
            ClientPicture p = makePicture(kScreenW, kScreenH, 2, 7);
            server.zlibHex(&s.bytes, p, 0, 0, kScreenW, kScreenH);
            if (firstEndsInError) {
                s.rect(0, 0, 16, 16, encodingZlibHex)
                    .u8(0x20) // compressed raw
                    .u16(1)   // length
                    .u8(0x07) // a final block of the reserved type
                    .lastRect();
            } else {
                s.lastRect();
            }
            openUpdate(s, kScreenW, kScreenH, 2);
            ASSERT_EQ(runUpdate(), firstEndsInError ? ConnectionState::dropped
                                                    : ConnectionState::updateComplete);
            ASSERT_TRUE(waitFor([&] { return h.errorsShown() == (firstEndsInError ? 1 : 0); }));
            ASSERT_GT(server.forms().compressedRaw, 0);
            ASSERT_GT(server.forms().compressedBody, 0);
        }
        Harness h;
        HextileEncoder server(2);
        Stream s;
        ClientPicture p = makePicture(kScreenW, kScreenH, 2, 8);
        server.zlibHex(&s.bytes, p, 0, 0, kScreenW, kScreenH);
        s.lastRect();
        openUpdate(s, kScreenW, kScreenH, 2);
        Frame frame(kScreenW, kScreenH);
        frame.picture(p, 0, 0, kScreenW, kScreenH, 2);
        ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
        EXPECT_EQ(frame.mismatch(), "");
    }
}

TEST(EncodedPictures, ATileThatInflatesShortKeepsWhatBulkBufferHeld) {
    // Not an error: the rows the data leaves out come from the tile before.
    Harness h;
    DeflateStream raw;
    Stream s;
    s.rect(0, 0, 4, 4, encodingZlibHex)
        .u8(0x01) // Raw
        .rawPixels(2, 4, 4)
        .rect(4, 0, 4, 4, encodingZlibHex)
        .u8(0x20) // compressed raw
        // Only the first row of four pixels.
        .deflated(&raw, Stream().pixel(2, kRed).pixel(2, kRed).pixel(2, kRed).pixel(2, kRed))
        .lastRect();
    openUpdate(s, 16, 8, 2);
    Frame frame(16, 8);
    frame.raw(0, 0, 4, 4, 2);
    frame.raw(4, 0, 4, 4, 2);
    frame.fill(4, 0, 4, 1, kRed);
    ASSERT_EQ(runUpdate(), ConnectionState::updateComplete);
    EXPECT_EQ(frame.mismatch(), "");
    EXPECT_EQ(h.errorsShown(), 0);
}

// ---- Hostile rectangles and streams ----

TEST(HostileTiles, WriteOnlyInsideTheirTileAndTheFrame) {
    // The frame is 32 x 16 in 16-bit pixels. Every element of the array outside
    // what a case lists, to its very end, must keep its value.
    struct Case {
        const char* name;
        Stream stream;
        std::function<void(Frame&)> expect;
    } cases[] = {
        {"subrectangles reaching out of a whole tile",
         Stream()
             .rect(4, 0, 16, 16, encodingHextile)
             .u8(0x0E)         // BackgroundSpecified | ForegroundSpecified | AnySubrects
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // foreground
             .u8(2)            // subrectangles
             .u8(0x88)         // 1: x 8, y 8
             .u8(0xFF)         //    width 16, height 16
             .u8(0xF0)         // 2: x 15, y 0
             .u8(0xF0),        //    width 16, height 1
         [](Frame& f) {
             f.fill(4, 0, 16, 16, kRed);
             f.fill(12, 8, 8, 8, kGreen);
             f.set(19, 0, kGreen);
         }},
        {"subrectangles of a two-pixel-wide last tile",
         Stream()
             .rect(10, 0, 18, 16, encodingHextile)
             .u8(0x02) // tile 1: BackgroundSpecified
             .pixel(2, kRed)
             .u8(0x1A)         // tile 2: BackgroundSpecified | AnySubrects | SubrectsColoured
             .pixel(2, kBlue)  // background
             .u8(3)            // subrectangles
             .pixel(2, kGreen) // 1: pixel
             .u8(0x00)         //    x 0, y 0
             .u8(0xFF)         //    width 16, height 16
             .pixel(2, kWhite) // 2: pixel
             .u8(0x50)         //    x 5, y 0: past the tile
             .u8(0x00)         //    width 1, height 1
             .pixel(2, kWhite) // 3: pixel
             .u8(0x1F)         //    x 1, y 15
             .u8(0x10),        //    width 2, height 1
         [](Frame& f) {
             f.fill(10, 0, 16, 16, kRed);
             f.fill(26, 0, 2, 16, kGreen);
             f.set(27, 15, kWhite);
         }},
        {"subrectangles of a three-row last tile",
         Stream()
             .rect(0, 10, 8, 3, encodingHextile)
             .u8(0x0E)         // BackgroundSpecified | ForegroundSpecified | AnySubrects
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // foreground
             .u8(1)            // subrectangles
             .u8(0x01)         // x 0, y 1
             .u8(0x77),        // width 8, height 8
         [](Frame& f) {
             f.fill(0, 10, 8, 3, kRed);
             f.fill(0, 11, 8, 2, kGreen);
         }},
        {"a tile over the right edge",
         Stream()
             .rect(24, 4, 16, 8, encodingHextile)
             .u8(0x0E)         // BackgroundSpecified | ForegroundSpecified | AnySubrects
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // foreground
             .u8(1)            // subrectangles
             .u8(0x60)         // x 6, y 0
             .u8(0x73),        // width 8, height 4
         [](Frame& f) {
             f.fill(24, 4, 16, 8, kRed);
             f.fill(30, 4, 8, 4, kGreen);
         }},
        {"a raw tile over the bottom-right corner",
         Stream()
             .rect(28, 12, 8, 8, encodingHextile)
             .u8(0x01) // Raw
             .rawPixels(2, 8, 8),
         [](Frame& f) { f.raw(28, 12, 8, 8, 2); }},
        // Tiles at x -20 and -4, both at y -6.
        {"tiles over the top-left corner",
         Stream()
             .rect(-20, -6, 28, 12, encodingHextile)
             .u8(0x02) // tile 1: BackgroundSpecified
             .pixel(2, kRed)
             .u8(0x0E)         // tile 2: BackgroundSpecified | ForegroundSpecified | AnySubrects
             .pixel(2, kGreen) // background
             .pixel(2, kBlue)  // foreground
             .u8(1)            // subrectangles
             .u8(0x44)         // x 4, y 4
             .u8(0x33),        // width 4, height 4
         [](Frame& f) {
             f.fill(-20, -6, 16, 12, kRed);
             f.fill(-4, -6, 12, 12, kGreen);
             f.fill(0, -2, 4, 4, kBlue);
         }},
        {"a compressed raw tile over the bottom edge",
         built([](Stream& s, DeflateStream& raw, DeflateStream&) {
             s.rect(2, 12, 4, 8, encodingZlibHex)
                 .u8(0x20) // compressed raw
                 .deflated(&raw, Stream().rawPixels(2, 4, 8));
         }),
         [](Frame& f) { f.raw(2, 12, 4, 8, 2); }},
        {"a compressed body over the left edge",
         built([](Stream& s, DeflateStream&, DeflateStream& tile) {
             s.rect(-8, 0, 16, 16, encodingZlibHex)
                 .u8(0x4E) // compressed body: background, foreground, subrectangles
                 .deflated(&tile, Stream()
                                      .pixel(2, kRed)   // background
                                      .pixel(2, kGreen) // foreground
                                      .u8(1)            // subrectangles
                                      .u8(0x66)         // x 6, y 6
                                      .u8(0xFF));       // width 16, height 16
         }),
         [](Frame& f) {
             f.fill(0, 0, 8, 16, kRed);
             f.fill(0, 6, 8, 10, kGreen);
         }},
        {"rectangles wholly outside",
         Stream()
             .rect(40, 20, 16, 16, encodingHextile)
             .u8(0x0E)         // BackgroundSpecified | ForegroundSpecified | AnySubrects
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // foreground
             .u8(1)            // subrectangles
             .u8(0x00)         // x 0, y 0
             .u8(0xFF)         // width 16, height 16
             .rect(-32768, 0, 16, 1, encodingHextile)
             .u8(0x01) // Raw
             .rawPixels(2, 16, 1)
             .rect(32767, 15, 2, 2, encodingHextile)
             .u8(0x02) // BackgroundSpecified
             .pixel(2, kWhite),
         [](Frame&) {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.stream.lastRect();
        openUpdate(c.stream, 32, 16, 2);
        Frame frame(32, 16);
        c.expect(frame);
        ASSERT_EQ(runUpdate(),
                  ConnectionState::updateComplete); // every payload consumed exactly, no error
        EXPECT_EQ(frame.mismatch(), "");
        EXPECT_EQ(h.errorsShown(), 0);
    }
}

TEST(HostileStreams, EndTheConnectionWithTheirError) {
    // A 32 x 16 frame in 16-bit pixels; each stream stops or goes wrong in its
    // second tile, so the first tile shows what was drawn before.
    auto firstTile = [](Stream s) {
        return s
            .u8(0x02)         // tile 1: BackgroundSpecified
            .pixel(2, kBlue); // background
    };
    auto drawnFirst = [](Frame& f) { f.fill(0, 0, 16, 16, kBlue); };
    struct Case {
        const char* name;
        Stream stream;
        const char* error;
        std::function<void(Frame&)> expect;
    } cases[] = {
        {"ends after the sub-encoding byte",
         firstTile(Stream().rect(0, 0, 32, 16, encodingHextile))
             .u8(0x0E), // BackgroundSpecified | ForegroundSpecified | AnySubrects
         "Failed in receive exact.", drawnFirst},
        {"ends inside the background",
         firstTile(Stream().rect(0, 0, 32, 16, encodingHextile))
             .u8(0x0E)  // BackgroundSpecified | ForegroundSpecified | AnySubrects
             .u8(0x00), // half a background
         "Failed in receive exact.", drawnFirst},
        {"ends before the foreground, the background drawn",
         firstTile(Stream().rect(0, 0, 32, 16, encodingHextile))
             .u8(0x0E)        // BackgroundSpecified | ForegroundSpecified | AnySubrects
             .pixel(2, kRed), // background
         "Failed in receive exact.",
         [](Frame& f) {
             f.fill(0, 0, 16, 16, kBlue);
             f.fill(16, 0, 16, 16, kRed);
         }},
        {"ends inside the subrectangles, none of them drawn",
         firstTile(Stream().rect(0, 0, 32, 16, encodingHextile))
             .u8(0x0E)         // BackgroundSpecified | ForegroundSpecified | AnySubrects
             .pixel(2, kRed)   // background
             .pixel(2, kGreen) // foreground
             .u8(2)            // subrectangles
             .u8(0x00)         // 1: x 0, y 0
             .u8(0x33),        //    width 4, height 4; 2 never comes
         "Failed in receive exact.",
         [](Frame& f) {
             f.fill(0, 0, 16, 16, kBlue);
             f.fill(16, 0, 16, 16, kRed);
         }},
        {"ends inside a raw tile",
         firstTile(Stream().rect(0, 0, 32, 16, encodingHextile))
             .u8(0x01) // Raw
             .rawPixels(2, 16, 15),
         "Failed in receive exact.", drawnFirst},
        {"ends inside a compressed length",
         firstTile(Stream().rect(0, 0, 32, 16, encodingZlibHex))
             .u8(0x20)  // compressed raw
             .u8(0x00), // half a length
         "Failed in receive exact.", drawnFirst},
        {"ends inside compressed data",
         firstTile(Stream().rect(0, 0, 32, 16, encodingZlibHex))
             .u8(0x42)  // compressed body, BackgroundSpecified
             .u16(10)   // length
             .u8(0x78)  // stream header
             .u8(0x9C), // ...and 8 bytes never come
         "Failed in receive exact.", drawnFirst},
        {"raw pixels behind a stream header that does not check",
         firstTile(Stream().rect(0, 0, 32, 16, encodingZlibHex))
             .u8(0x20) // compressed raw
             .u16(2)   // length
             .u8(0x12)
             .u8(0x34),
         "Error inflating data", drawnFirst},
        {"a body with no compressed bytes at all: a buffer error",
         firstTile(Stream().rect(0, 0, 32, 16, encodingZlibHex))
             .u8(0x42) // compressed body, BackgroundSpecified
             .u16(0),  // length
         "Error inflating data", drawnFirst},
        {"a body stream going on with a block of the reserved type",
         built([](Stream& s, DeflateStream&, DeflateStream& tile) {
             s.rect(0, 0, 32, 16, encodingZlibHex)
                 .u8(0x42) // tile 1: compressed body, BackgroundSpecified
                 .deflated(&tile, Stream().pixel(2, kBlue)) // background
                 .u8(0x42)  // tile 2: compressed body, BackgroundSpecified
                 .u16(1)    // length
                 .u8(0x07); // final block, type 3
         }),
         "Error inflating data", drawnFirst},
        {"a raw stream going on with a stored block whose lengths disagree",
         built([](Stream& s, DeflateStream& raw, DeflateStream&) {
             s.rect(0, 0, 32, 16, encodingZlibHex)
                 .u8(0x20) // tile 1: compressed raw
                 .deflated(&raw, Stream().rawPixels(2, 16, 16))
                 .u8(0x20)     // tile 2: compressed raw
                 .u16(5)       // length
                 .u8(0x00)     // stored block
                 .u16(0x0500)  // length 5, low byte first
                 .u16(0x0000); // its complement, wrong
         }),
         "Error inflating data", [](Frame& f) { f.raw(0, 0, 16, 16, 2); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        openUpdate(c.stream, 32, 16, 2);
        Frame frame(32, 16);
        c.expect(frame);
        session.rectsRemaining = 1;
        rectangleStep();
        EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
        EXPECT_EQ(session.rectsRemaining(), 1); // the rectangle never completed
        EXPECT_EQ(session.connectionSocket(), -1);
        ASSERT_TRUE(waitFor([&] { return h.errorsShown() == 1; }));
        EXPECT_EQ(h.lastError(), c.error);
        EXPECT_EQ(frame.mismatch(), "");
    }
}
