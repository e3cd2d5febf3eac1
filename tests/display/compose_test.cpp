// The three view modes and the zoom lens, against the arithmetic they are
// defined by, computed here channel by channel.
#include "decode/frame_buffer.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "display/view_frame.h"
#include "input/input_state.h"
#include "state/session_state.h"
#include "tests/display/view_setup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
uint16_t surfaceAt(int x, int y) {
    return ScreenSurface[y * session.deviceWidth() + x];
}
uint16_t remoteAt(int x, int y) {
    return FrameBuffer[y * session.remoteWidth() + x];
}

TEST(FullScreen, HalfSizeRemoteIsTheMeanOfEachTwoByTwoBlock) {
    for (bool colour565 : {true, false}) {
        SCOPED_TRACE(colour565 ? "5-6-5" : "5-5-5");
        setUpView({.remoteWidth = 640, .remoteHeight = 480, .colour565 = colour565});
        fillNoise(1);
        EXPECT_EQ(session.fitStepX(), 131072);
        EXPECT_EQ(session.fitOffsetX(), 32768);
        EXPECT_EQ(session.fitOffsetY(), 32768);
        ComposeView();
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                Rgb a = channels(remoteAt(2 * x, 2 * y), colour565),
                    b = channels(remoteAt(2 * x + 1, 2 * y), colour565),
                    c = channels(remoteAt(2 * x, 2 * y + 1), colour565),
                    d = channels(remoteAt(2 * x + 1, 2 * y + 1), colour565);
                Rgb mean{(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4,
                         (a.b + b.b + c.b + d.b) / 4};
                wrong += surfaceAt(x, y) != fromChannels(mean, colour565);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The weights are sums of the axes' fractions, so that they total 2^18 (a
// 1.6x reduction: beyond 2x the picture is an area average).
TEST(FullScreen, FourTapWeightsAtUnevenFractions) {
    setUpView({.remoteWidth = 1024, .remoteHeight = 768, .hiRes = true});
    fillNoise(2);
    ComposeView();
    const int64_t stepX = session.fitStepX(), stepY = session.fitStepY();
    int wrong = 0;
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 3) {
            int64_t sx = session.fitOffsetX() + x * stepX, sy = session.fitOffsetY() + y * stepY;
            int col = static_cast<int>(sx >> 16), row = static_cast<int>(sy >> 16);
            int64_t fx = sx & 0xFFFF, fy = sy & 0xFFFF;
            int col1 = std::min(col + 1, 1023), row1 = std::min(row + 1, 767);
            Rgb p[4] = {channels(remoteAt(col, row), true), channels(remoteAt(col1, row), true),
                        channels(remoteAt(col, row1), true), channels(remoteAt(col1, row1), true)};
            int64_t w[4] = {(65536 - fx) + (65536 - fy), fx + (65536 - fy), (65536 - fx) + fy,
                            fx + fy};
            int64_t r = 0, g = 0, b = 0;
            for (int i = 0; i < 4; ++i) {
                r += p[i].r * w[i];
                g += p[i].g * w[i];
                b += p[i].b * w[i];
            }
            Rgb want{static_cast<int>(r / 262144), static_cast<int>(g / 262144),
                     static_cast<int>(b / 262144)};
            wrong += surfaceAt(x, y) != fromChannels(want, true);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(FullScreen, DeviceSizedRemoteIsCopiedAndTheKeyboardPanelPansIt) {
    for (bool hiRes : {false, true}) {
        int w = hiRes ? 640 : 320, h = hiRes ? 480 : 240;
        setUpView({.remoteWidth = w, .remoteHeight = h, .hiRes = hiRes});
        fillNoise(3);
        ComposeView();
        EXPECT_EQ(0, memcmp(ScreenSurface, FrameBuffer, static_cast<size_t>(w * h) * 2)) << w;
        // With the panel shown, rows from viewY fill the visible height only.
        session.settings.keyboardShown = 1;
        session.viewY = 37;
        std::fill_n(ScreenSurface, kSurfacePixels, 0x1234);
        ComposeView();
        const int visible = h - session.panelHeight();
        EXPECT_EQ(
            0, memcmp(ScreenSurface, &FrameBuffer[37 * w], static_cast<size_t>(w * visible) * 2));
        EXPECT_EQ(surfaceAt(0, visible), 0x1234);
    }
}

TEST(DoubleView, SharpeningOfOneChannel) {
    struct Case {
        const char* what;
        int centre, sum;
        bool sixBit;
        int pos, shift, max, want;
    } cases[] = {
        {"flat 5-bit blue", 20, 60, false, 0, 17, 31, 20},
        {"flat 6-bit green", 40, 120, true, 5, 11, 63, 40},
        {"blue 16 among 31s: d -90, t 1,336,500", 16, 93, false, 0, 17, 31, 6},
        {"white among black stays white", 31, 0, false, 11, 6, 31, 31},
        {"black among white stays black", 0, 93, false, 10, 7, 31, 0},
        {"6-bit green at the strongest d, 170", 60, 10, true, 5, 11, 63, 63},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sharpenChannel(c.centre, c.sum, c.sixBit, c.pos, c.shift, c.max), c.want)
            << c.what;
}

TEST(DoubleView, EachRemotePixelBecomesFourSharpenedOnes) {
    setUpView({.remoteWidth = 320, .remoteHeight = 240, .zoomMode = ZoomMode::zoom});
    std::fill_n(FrameBuffer, 320 * 240, 0x0010); // blue 16 everywhere
    FrameBuffer[50 * 320 + 49] = FrameBuffer[49 * 320 + 50] = FrameBuffer[49 * 320 + 49] = 0x001F;
    FrameBuffer[0 * 320 + 5] = 0xFFFF; // in the first row: never sharpened
    ComposeView();
    EXPECT_EQ(surfaceAt(100, 100), 0x0006); // top-left quarter of (50, 50): left, up, up-left 31
    EXPECT_EQ(surfaceAt(101, 101), 0x0010); // bottom-right quarter: flat neighbours
    EXPECT_EQ(surfaceAt(20, 20), 0x0010);   // a flat area is unchanged
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(surfaceAt(10 + i % 2, i / 2), 0xFFFF);
    // The view pans by half its offsets in remote pixels.
    session.viewX = 20;
    session.viewY = 10;
    FrameBuffer[5 * 320 + 10] = 0x0000;
    ComposeView();
    EXPECT_NE(surfaceAt(0, 0), 0x0010);
}

TEST(HalfView, MeanOfBlocksFromTheDoubledOffset) {
    setUpView({.remoteWidth = 1280, .remoteHeight = 1024, .zoomMode = ZoomMode::zoom});
    fillNoise(4);
    session.viewX = 100;
    session.viewY = 60;
    ComposeView();
    for (auto [x, y] : {std::pair{0, 0}, {319, 239}, {17, 133}}) {
        int rx = 2 * (100 + x), ry = 2 * (60 + y);
        Rgb a = channels(remoteAt(rx, ry), true), b = channels(remoteAt(rx + 1, ry), true),
            c = channels(remoteAt(rx, ry + 1), true), d = channels(remoteAt(rx + 1, ry + 1), true);
        EXPECT_EQ(surfaceAt(x, y),
                  fromChannels({(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4,
                                (a.b + b.b + c.b + d.b) / 4},
                               true))
            << x << "," << y;
    }
}

TEST(NoZoom, OneRemotePixelPerScreenPixelAndBlackBeyond) {
    setUpView(
        {.remoteWidth = 400, .remoteHeight = 300, .hiRes = true, .zoomMode = ZoomMode::noZoom});
    fillNoise(5);
    ComposeView();
    EXPECT_EQ(surfaceAt(399, 299), remoteAt(399, 299));
    EXPECT_EQ(surfaceAt(400, 10), 0);
    EXPECT_EQ(surfaceAt(10, 300), 0);
}

TEST(ZoomLens, PlacementAtTheEdges) {
    struct Case {
        const char* what;
        bool hiRes, keyboard;
        int tapX, tapY;
        LensWindow want;
    } cases[] = {
        {"tapX 10: from column 0, 106 wide", false, false, 10, 100, {0, 68, 106, 64}},
        {"near the right edge: cut there", false, false, 300, 100, {204, 68, 116, 64}},
        {"near the top: from row 0", false, false, 160, 5, {64, 0, 192, 37}},
        {"above the keyboard panel: cut at its top", false, true, 160, 130, {64, 98, 192, 42}},
        {"hi-res: twice the size", true, false, 320, 240, {128, 176, 384, 128}},
    };
    for (const Case& c : cases) {
        setUpView({.hiRes = c.hiRes, .keyboardShown = c.keyboard});
        LensWindow got = placeLens(readViewFrame(), c.tapX, c.tapY);
        EXPECT_EQ(got.left, c.want.left) << c.what;
        EXPECT_EQ(got.top, c.want.top) << c.what;
        EXPECT_EQ(got.width, c.want.width) << c.what;
        EXPECT_EQ(got.height, c.want.height) << c.what;
    }
}

// Whether the lens changed anything, and whether its centre shows what the
// view shows at the stylus.
struct LensEffect {
    bool drawn;
    bool centreAsView;
};
LensEffect lensEffect(const ViewSetup& s, int tapX, int tapY) {
    setUpView(s);
    input.tapX = tapX;
    input.tapY = tapY;
    ComposeView();
    std::vector<uint16_t> plain(ScreenSurface, ScreenSurface + kSurfacePixels);
    inputJustNow();
    ComposeView();
    bool drawn = memcmp(plain.data(), ScreenSurface, sizeof ScreenSurface) != 0;
    return {drawn, surfaceAt(tapX, tapY) == plain[tapY * session.deviceWidth() + tapX]};
}

TEST(ZoomLens, DrawnWhereTheModeAllowsWithItsCentreOnTheView) {
    fillNoise(6);
    // Remote pixels in 2 x 2 blocks, so that every view shows them exactly.
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1280; ++x)
            FrameBuffer[y * 1280 + x] = static_cast<uint16_t>((x / 2) * 37 + (y / 2) * 1009);
    std::vector<uint16_t> blocks(FrameBuffer, FrameBuffer + 1280 * 1024);
    struct Case {
        const char* what;
        ViewSetup setup;
        bool drawn;
    } cases[] = {
        {"NO ZOOM on 600 x 400",
         {.remoteWidth = 600, .remoteHeight = 400, .zoomMode = ZoomMode::noZoom, .magnify = true},
         true},
        {"NO ZOOM on 1280 x 1024: none",
         {.remoteWidth = 1280, .remoteHeight = 1024, .zoomMode = ZoomMode::noZoom, .magnify = true},
         false},
        {"half view",
         {.remoteWidth = 1280, .remoteHeight = 1024, .zoomMode = ZoomMode::zoom, .magnify = true},
         true},
        {"double view: none",
         {.remoteWidth = 600, .remoteHeight = 400, .zoomMode = ZoomMode::zoom, .magnify = true},
         false},
        {"magnify off: none",
         {.remoteWidth = 600, .remoteHeight = 400, .zoomMode = ZoomMode::noZoom},
         false},
    };
    for (const Case& c : cases) {
        for (int y = 0; y < c.setup.remoteHeight; ++y)
            memcpy(&FrameBuffer[y * c.setup.remoteWidth], &blocks[y * 1280],
                   c.setup.remoteWidth * 2);
        LensEffect e = lensEffect(c.setup, 150, 100);
        EXPECT_EQ(e.drawn, c.drawn) << c.what;
        EXPECT_TRUE(e.centreAsView) << c.what;
    }
}

TEST(ZoomLens, NotDrawnWhileTheStylusIsOnTheKeyboardPanel) {
    fillNoise(7);
    LensEffect e = lensEffect({.remoteWidth = 600,
                               .remoteHeight = 400,
                               .zoomMode = ZoomMode::noZoom,
                               .keyboardShown = true,
                               .magnify = true},
                              100, 150);
    EXPECT_FALSE(e.drawn);
}
} // namespace
