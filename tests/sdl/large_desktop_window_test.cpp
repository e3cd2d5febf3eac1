// Large desktops of the X servers in the program's SDL window, with the
// default settings: TigerVNC and TightVNC refuse the scaling request and show
// their whole screen unscaled, x11vnc scales it. In each zoom mode the page
// must show our test pattern where that mode's mapping puts it, and a tap
// must move the X server's own pointer to the remote pixel under it. Each
// mode is reached from the options menu, and centres its view on the pointer
// the last tap left, so every expected view origin follows from the taps.
#include "tests/peers/peers.h"
#include "tests/sdl/window_driver.h"
#include "tests/support/png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {
constexpr const char* kPassword = "secret";
constexpr int kPageWidth = 320, kPageHeight = 240;
constexpr int kRowX = 160, kZoomY = 11 + 97; // the options menu's zoom row
// The miniature map of the panned modes sits in the bottom-right corner:
// pictures are checked, and taps made, outside this corner.
constexpr int kMapLeft = 200, kMapTop = 170;
constexpr int kMissesAllowed = 4; // samples the cursor may cover

struct LargeDesktop {
    const char* name;
    PeerKind kind;
    int width, height; // the X server's screen
    int scale;         // the server's scaling: remote pixels are this many desktop pixels
    bool noZoom;       // NO ZOOM is offered: the remote screen is larger than VGA
    bool pointer;      // the X server's pointer can be read back (Xtightvnc lacks XTEST)
};
void PrintTo(const LargeDesktop& d, std::ostream* os) {
    *os << d.name;
}
constexpr LargeDesktop kDesktops[] = {
    {"TigerVnc_1920x1080", PeerKind::TigerVnc, 1920, 1080, 1, true, true},
    {"TigerVnc_3840x2160", PeerKind::TigerVnc, 3840, 2160, 1, true, true},
    {"TightVnc_1920x1080", PeerKind::TightVnc, 1920, 1080, 1, true, false},
    {"X11vnc_1920x1080", PeerKind::X11vnc, 1920, 1080, 3, false, true},
};

enum class Mode { fullScreen, noZoom, zoom };
const char* modeName(Mode m) {
    return m == Mode::fullScreen ? "fullscreen" : m == Mode::noZoom ? "nozoom" : "zoom";
}

// Where a mode shows the remote screen: page pixel p is remote pixel
// (origin + p) * num / den in the panned modes.
struct View {
    Mode mode;
    int num, den;
    int originX, originY; // in view pixels
};

struct Point {
    int x, y;
};

// The view a mode centres on the remote pointer at p, within the screen.
View centredOn(Mode mode, Point p, int remoteWidth, int remoteHeight) {
    View v{mode, 1, 1, 0, 0};
    if (mode == Mode::fullScreen) return v;
    if (mode == Mode::zoom) {
        const bool half = remoteWidth > 2 * kPageWidth && remoteHeight > 2 * kPageHeight;
        v.num = half ? 2 : 1;
        v.den = half ? 1 : 2;
    }
    const int viewWidth = remoteWidth * v.den / v.num, viewHeight = remoteHeight * v.den / v.num;
    v.originX = std::clamp(p.x * v.den / v.num - kPageWidth / 2, 0, viewWidth - kPageWidth);
    v.originY = std::clamp(p.y * v.den / v.num - kPageHeight / 2, 0, viewHeight - kPageHeight);
    return v;
}

// The remote pixel a tap at page pixel p puts the pointer on. FULL SCREEN
// spreads the page's pixels over the whole remote screen.
Point tapTarget(const View& v, Point p, int remoteWidth, int remoteHeight) {
    if (v.mode == Mode::fullScreen)
        return {p.x * remoteWidth / (kPageWidth - 1), p.y * remoteHeight / (kPageHeight - 1)};
    return {(v.originX + p.x) * v.num / v.den, (v.originY + p.y) * v.num / v.den};
}

void writePattern(const std::string& path, int width, int height) {
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    ppm.reserve(ppm.size() + static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = testPatternPixel(x, y, width, height);
            ppm += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        }
    writeFile(path, ppm);
}

// A panned mode's page against the pattern where its view lies: the red and
// green ramps within the 8-bit pixels' error, and the 16-pixel squares' blue
// where the sample lies well inside a square.
testing::AssertionResult showsPatternAt(const RgbImage& image, const View& v,
                                        const LargeDesktop& d) {
    const int rw = d.width / d.scale, rh = d.height / d.scale;
    int misses = 0, samples = 0;
    std::string first;
    for (int py = 12; py < kPageHeight - 8; py += 14)
        for (int px = 12; px < kPageWidth - 8; px += 14) {
            if (px >= kMapLeft && py >= kMapTop) continue;
            const Point r = tapTarget(v, {px, py}, rw, rh);
            const int dx = r.x * d.scale + d.scale / 2, dy = r.y * d.scale + d.scale / 2;
            const uint32_t want = testPatternPixel(dx, dy, d.width, d.height);
            const uint32_t got = pagePixel(image, px, py);
            bool ok = channelGap(want, got, 16) <= 40 && channelGap(want, got, 8) <= 40;
            const bool inside = dx % 16 >= 4 && dx % 16 < 12 && dy % 16 >= 4 && dy % 16 < 12;
            if (inside) ok = ok && ((want & 0xFF) > 0x80) == ((got & 0xFF) > 0x80);
            ++samples;
            if (ok) continue;
            if (misses++ == 0) {
                char text[160];
                snprintf(text, sizeof text, "page %d,%d (desktop %d,%d): %06x, not %06x", px, py,
                         dx, dy, got, want);
                first = text;
            }
        }
    if (misses <= kMissesAllowed) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << misses << " of " << samples << " samples differ, " << first;
}

class LargeDesktopWindow : public WindowTest, public testing::WithParamInterface<LargeDesktop> {};

TEST_P(LargeDesktopWindow, EachZoomModeShowsTheDesktopAndTapsLandUnderTheStylus) {
    const LargeDesktop d = GetParam();
    if (!peerAvailable(d.kind)) GTEST_SKIP() << peerName(d.kind) << " is not installed";
    ASSERT_TRUE(startPeer(&peer, d.kind, d.width, d.height, kPassword)) << peer.error;
    const std::string pattern = dir + "/pattern.ppm";
    writePattern(pattern, d.width, d.height);
    ASSERT_TRUE(showOnDisplay(&peer, pattern.c_str())) << peer.error;
    writeFile(dir + "/buttons.dat", kButtons);
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    logOn(v, "127.0.0.1:" + std::to_string(peer.port), kPassword);
    const int rw = d.width / d.scale, rh = d.height / d.scale;
    RgbImage image;
    const std::string shot = std::string("large-") + d.name + "-";
    ASSERT_TRUE(waitUntil(
        [&] {
            return v.shot(shot + "desktop", &image) && showsTestPattern(image, d.width, d.height);
        },
        30000))
        << v.log();
    const std::string where =
        "DISPLAY=:" + std::to_string(peer.display) + " xdotool getmouselocation";
    // The zoom row's cycle from FULL SCREEN, each mode with a tap away from
    // the page's middle, the edges (which pan) and the map.
    struct Step {
        Mode mode;
        Point tap;
    };
    std::vector<Step> steps = {{Mode::fullScreen, {100, 80}}};
    if (d.noZoom) steps.push_back({Mode::noZoom, {200, 60}});
    steps.push_back({Mode::zoom, {60, 150}});
    steps.push_back({Mode::fullScreen, {250, 200}});
    Point pointer = {0, 0}; // remote; FULL SCREEN, the first mode, does not centre on it
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const std::string name = shot + std::to_string(i) + "-" + modeName(s.mode);
        SCOPED_TRACE(name);
        if (i > 0) {
            v.button("F3"); // the options menu
            v.tap(kRowX, kZoomY);
            v.tap(kRowX, kZoomY);
            v.key("Escape");
        }
        const View view = centredOn(s.mode, pointer, rw, rh);
        testing::AssertionResult shown = testing::AssertionFailure() << "no screenshot";
        waitUntil(
            [&] {
                if (!v.shot(name, &image)) return false;
                if (s.mode != Mode::fullScreen)
                    shown = showsPatternAt(image, view, d);
                else if (showsTestPattern(image, d.width, d.height))
                    shown = testing::AssertionSuccess();
                else
                    shown = testing::AssertionFailure() << "not the whole pattern";
                return static_cast<bool>(shown);
            },
            10000);
        EXPECT_TRUE(shown);
        v.tap(s.tap.x, s.tap.y);
        pointer = tapTarget(view, s.tap, rw, rh);
        if (!d.pointer) continue;
        // The X server's pointer in desktop pixels: a remote pixel scaled up
        // covers d.scale of them.
        const int wantX = pointer.x * d.scale, wantY = pointer.y * d.scale;
        const int slack = 2 + d.scale;
        int x = -1, y = -1;
        EXPECT_TRUE(waitUntil(
            [&] {
                sscanf(output(where).c_str(), "x:%d y:%d", &x, &y);
                return std::abs(x - wantX) <= slack && std::abs(y - wantY) <= slack;
            },
            10000))
            << "the X server's pointer is at " << x << ", " << y << ", not " << wantX << ", "
            << wantY;
    }
    EXPECT_TRUE(v.quit()) << v.log();
}

INSTANTIATE_TEST_SUITE_P(Servers, LargeDesktopWindow, testing::ValuesIn(kDesktops),
                         [](const testing::TestParamInfo<LargeDesktop>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
