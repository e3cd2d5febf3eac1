// FULL SCREEN of big desktops: beyond a 2x reduction each screen pixel must
// be close to the true mean of the source area it covers, computed here in
// double precision with fractional coverage; up to 2x the four-tap filter
// is kept as it was.
#include "decode/frame_buffer.h"
#include "display/fit_filters.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "display/view_frame.h"
#include "state/session_state.h"
#include "tests/display/view_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Rounding to 5 and 6 bits alone leaves about 42 dB (40.6 dB in 5-5-5); the
// area average measures 40.5-43.9 dB on these pictures, the four-tap filter
// 11.6-21.8 dB on the text and about 35 dB on the photo.
constexpr double kMinPsnr = 38.0;

enum class Content { text, photo };

uint16_t rgb(int r, int g, int b) {
    const bool is565 = display565();
    return fromChannels(is565 ? Rgb{r >> 3, g >> 2, b >> 3} : Rgb{r >> 3, g >> 3, b >> 3}, is565);
}

// 5 x 7 glyphs of one-pixel strokes, bit 4 the leftmost column.
constexpr uint8_t kGlyphs[][7] = {
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x1E, 0x11, 0x11, 0x11, 0x1E},
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1F, 0x10, 0x1E, 0x10, 0x10, 0x10, 0x1F},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x11, 0x1B, 0x15, 0x11, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},
};

// Lines of words on a light page, nine rows a line and six columns a glyph,
// each line in one of a few ink colours.
void drawText(int width, int height) {
    const uint16_t paper = rgb(250, 250, 245);
    const uint16_t inks[] = {rgb(0, 0, 0), rgb(20, 40, 160), rgb(180, 30, 30), rgb(0, 110, 0)};
    std::fill_n(FrameBuffer, width * height, paper);
    uint32_t n = 12345;
    for (int line = 0; (line + 1) * 9 <= height; ++line) {
        const uint16_t ink = inks[line % 4];
        for (int x = 2; x + 6 <= width;) {
            n = n * 1664525u + 1013904223u;
            const int glyphs = 2 + static_cast<int>((n >> 24) % 7);
            for (int g = 0; g < glyphs && x + 6 <= width; ++g, x += 6) {
                const uint8_t* glyph = kGlyphs[(n >> (g * 3 % 24)) % 8];
                for (int r = 0; r < 7; ++r)
                    for (int c = 0; c < 5; ++c)
                        if (glyph[r] >> (4 - c) & 1)
                            FrameBuffer[(line * 9 + 1 + r) * width + x + c] = ink;
            }
            x += 6;
        }
    }
}

// Smooth colour waves, as a photograph has, with a little grain.
void drawPhoto(int width, int height) {
    std::vector<double> waveX(width), waveY(height);
    for (int x = 0; x < width; ++x)
        waveX[x] = std::sin(x * 0.0061);
    for (int y = 0; y < height; ++y)
        waveY[y] = std::sin(y * 0.0093 + 1.0);
    uint32_t n = 99;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            n = n * 1664525u + 1013904223u;
            const int grain = static_cast<int>(n >> 28) - 8;
            auto level = [&](double v) { return std::clamp(static_cast<int>(v) + grain, 0, 255); };
            FrameBuffer[y * width + x] = rgb(level(128 + 70 * waveX[x] + 50 * waveY[y]),
                                             level(128 + 100 * waveX[x] * waveY[y]),
                                             level(128 - 60 * waveX[x] + 60 * waveY[y]));
        }
}

// One axis of the true area average: per screen pixel the source pixels its
// box covers and their shares.
struct Share {
    int source;
    double weight;
};
std::vector<std::vector<Share>> boxes(int side, int screen, int first, int count) {
    std::vector<std::vector<Share>> all(count);
    const double step = static_cast<double>(side) / screen;
    for (int p = 0; p < count; ++p) {
        const double x0 = first + p * step, x1 = x0 + step;
        for (int c = static_cast<int>(std::floor(x0)); c < x1; ++c)
            all[p].push_back({c, (std::min(x1, c + 1.0) - std::max(x0, 1.0 * c)) / step});
    }
    return all;
}

// PSNR of the surface's rows 0 .. rows - 1 against the true area average of
// the frame buffer from remote row firstRow on; each channel is taken
// against its own full scale.
double psnrAgainstAreaAverage(int firstRow, int rows) {
    const int W = session.remoteWidth(), H = session.remoteHeight();
    const int w = session.deviceWidth(), h = session.deviceHeight();
    const bool is565 = display565();
    const auto columns = boxes(W, w, 0, w), lines = boxes(H, h, firstRow, rows);
    const double full[3] = {31, is565 ? 63.0 : 31.0, 31};
    std::vector<double> sums(3 * static_cast<size_t>(W));
    double error = 0;
    for (int sy = 0; sy < rows; ++sy) {
        std::fill(sums.begin(), sums.end(), 0.0);
        for (const Share& r : lines[sy])
            for (int x = 0; x < W; ++x) {
                const Rgb p = channels(FrameBuffer[r.source * W + x], is565);
                sums[3 * x] += r.weight * p.r;
                sums[3 * x + 1] += r.weight * p.g;
                sums[3 * x + 2] += r.weight * p.b;
            }
        for (int sx = 0; sx < w; ++sx) {
            double want[3] = {0, 0, 0};
            for (const Share& c : columns[sx])
                for (int k = 0; k < 3; ++k)
                    want[k] += c.weight * sums[3 * c.source + k];
            const Rgb got = channels(ScreenSurface[sy * w + sx], is565);
            const int have[3] = {got.r, got.g, got.b};
            for (int k = 0; k < 3; ++k)
                error += std::pow((have[k] - want[k]) / full[k], 2);
        }
    }
    return 10 * std::log10(3.0 * w * rows / error);
}

struct Case {
    int width, height;
    bool hiRes;
    Content content;
};
constexpr Case kCases[] = {
    {1920, 1080, false, Content::text}, {1920, 1080, false, Content::photo},
    {2560, 1440, false, Content::text}, {2560, 1440, false, Content::photo},
    {3840, 2160, false, Content::text}, {3840, 2160, false, Content::photo},
    {1920, 1080, true, Content::text},  {1920, 1080, true, Content::photo},
    {2560, 1440, true, Content::text},  {2560, 1440, true, Content::photo},
    {3840, 2160, true, Content::text},  {3840, 2160, true, Content::photo},
    {648, 486, false, Content::text}, // just past 2x
};

TEST(FitReduction, BigDesktopsAreTheAreaAverageAndTheFourTapFilterIsNot) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << (c.hiRes ? " hi" : " lo") << "-res, "
                     << (c.content == Content::text ? "text" : "photo"));
        setUpView({.remoteWidth = c.width, .remoteHeight = c.height, .hiRes = c.hiRes});
        c.content == Content::text ? drawText(c.width, c.height) : drawPhoto(c.width, c.height);
        ComposeView();
        const int rows = session.deviceHeight();
        EXPECT_GE(psnrAgainstAreaAverage(0, rows), kMinPsnr);
        if (c.content == Content::text) {
            const ViewFrame v = readViewFrame();
            composeFourTap(v, viewArea(v, kWholeSurface));
            EXPECT_LT(psnrAgainstAreaAverage(0, rows), kMinPsnr);
        }
    }
}

// With the keyboard panel up the view starts at remote row viewY, the rows
// under the panel are left alone, and an area alone is the whole pass's part
// of it with nothing written around it.
TEST(FitReduction, PanelRowsAndAnAreaAlone) {
    for (bool hiRes : {false, true}) {
        SCOPED_TRACE(hiRes ? "hi-res" : "lo-res");
        setUpView({.remoteWidth = 3840,
                   .remoteHeight = 2160,
                   .hiRes = hiRes,
                   .colour565 = false,
                   .keyboardShown = true});
        session.viewY = 700;
        drawText(3840, 2160);
        ComposeView();
        const int w = session.deviceWidth(), h = session.deviceHeight();
        const int visible = h - session.panelHeight();
        EXPECT_GE(psnrAgainstAreaAverage(700, visible), kMinPsnr);
        EXPECT_EQ(ScreenSurface[visible * w], 0x1234);
        EXPECT_EQ(ScreenSurface[h * w - 1], 0x1234);

        const std::vector<uint16_t> whole(ScreenSurface, ScreenSurface + w * h);
        const SurfaceArea area{w / 4 + 1, 7, w / 2 + 3, visible - 5};
        std::fill_n(ScreenSurface, kSurfacePixels, 0x4321);
        composeFullScreen(readViewFrame(), area);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inside =
                    x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                wrong += ScreenSurface[y * w + x] != (inside ? whole[y * w + x] : 0x4321);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A view origin past the bottom, which the pan and the recentring never
// leave but a pass must survive, shows the last row, read from inside the
// frame buffer, and a change of that row reaches every pixel of the view.
// The frame buffer is full, so a read past the frame would leave the array.
TEST(FitReduction, AViewPastTheBottomShowsTheLastRow) {
    for (bool hiRes : {false, true}) {
        SCOPED_TRACE(hiRes ? "hi-res" : "lo-res");
        setUpView(
            {.remoteWidth = 3840, .remoteHeight = 2160, .hiRes = hiRes, .keyboardShown = true});
        ASSERT_EQ(3840 * 2160, kFrameBufferPixels);
        fillNoise(9);
        std::fill_n(&FrameBuffer[2159 * 3840], 3840, rgb(90, 200, 30));
        session.viewY = 32767;
        ComposeView();
        const int w = session.deviceWidth(),
                  visible = session.deviceHeight() - session.panelHeight();
        EXPECT_EQ(std::count(ScreenSurface, ScreenSurface + w * visible, rgb(90, 200, 30)),
                  w * visible);
        EXPECT_EQ(viewAreaOfRemote({0, 2159, 3840, 2160}), (SurfaceArea{0, 0, w, visible}));
    }
}

// Up to 2x on both axes the picture is the four-tap filter's, pixel for pixel.
TEST(FitReduction, UpToTwiceTheDeviceTheFourTapFilterIsKept) {
    const struct {
        int width, height;
        bool hiRes;
    } cases[] = {{640, 480, false}, {1280, 960, true}, {640, 400, false},
                 {600, 480, false}, {1024, 768, true}, {1000, 700, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        setUpView({.remoteWidth = c.width, .remoteHeight = c.height, .hiRes = c.hiRes});
        fillNoise(5);
        ComposeView();
        const int pixels = session.deviceWidth() * session.deviceHeight();
        const std::vector<uint16_t> shown(ScreenSurface, ScreenSurface + pixels);
        const ViewFrame v = readViewFrame();
        ASSERT_FALSE(fitAveragesAreas(v));
        composeFourTap(v, viewArea(v, kWholeSurface));
        EXPECT_EQ(0, memcmp(shown.data(), ScreenSurface, pixels * sizeof(uint16_t)));
    }
}
} // namespace
