// End to end against the X-based servers: the test puts pictures on the X
// display, and the frame buffer must come to equal each of them as the server
// translates true colour for the client's format, pixel for pixel. A relay
// between the viewer and the server keeps what the server sent, which shows
// the encodings that travelled: TightVNC's gradient filter, TigerVNC's
// LastRect at the end of every update. Large desktops come with the default
// settings: the X servers refuse SetScale, and the viewer connects again
// without it and holds the whole screen unscaled.
#include "rfb/scale_refusal.h"
#include "tests/e2e/desktop_picture.h"
#include "tests/e2e/viewer_checks.h"
#include "tests/e2e/x_display.h"
#include "tests/peers/peers.h"
#include "tests/support/harness.h"
#include "tests/support/relay.h"
#include "tests/support/stream_tally.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {
constexpr int kWidth = 640, kHeight = 480;

struct XServer {
    const char* name;
    PeerKind kind;
    int16_t encodingIndex; // what the viewer asks for
    Rounding rounding;     // how the server's translation to client pixels rounds
    bool gradientAt16;     // Tight's gradient filter comes, to 16-bit clients only
    bool lastRectAlways;   // every update ends with LastRect
};
void PrintTo(const XServer& s, std::ostream* os) {
    *os << s.name;
}
constexpr XServer kServers[] = {
    {"TightVnc_tight", PeerKind::TightVnc, 0, Rounding::Nearest, true, false},
    {"TigerVnc_tight", PeerKind::TigerVnc, 0, Rounding::HalfUp, false, true},
    {"TigerVnc_hextile", PeerKind::TigerVnc, 3, Rounding::HalfUp, false, true},
};

int rectanglesOf(const StreamTally& t, int16_t encodingIndex) {
    return encodingIndex == 0 ? t.tight : t.hextile;
}

void writeLines(ServerPicture* p, int x, int y, int count, int shift) {
    const char* words[] = {"frame", "buffer", "of", "the", "remote", "screen", "x", "update"};
    for (int i = 0; i < count; ++i) {
        std::string line;
        for (int w = 0; w < 5 + (i + shift) % 4; ++w)
            line += std::string(w ? " " : "") + words[(i * 3 + w * 5 + shift) % 8];
        drawText(p, x, y + i * 13, 0x000000, line.c_str());
    }
}

struct Step {
    const char* what;
    ServerPicture picture;
};

// A window of text, a photo and a strip of every grey level on a plain
// desktop; then the text and half the
// photo change; then a noisy patch on a new desktop colour.
std::vector<Step> script() {
    ServerPicture desktop = blankPicture(kWidth, kHeight, 0x3A6EA5);
    fillArea(&desktop, 24, 24, 304, 360, 0xFFFFFF);
    fillArea(&desktop, 24, 24, 304, 22, 0x000080);
    drawText(&desktop, 32, 31, 0xFFFFFF, "notes.txt - Editor");
    writeLines(&desktop, 32, 56, 24, 0);
    drawPhoto(&desktop, 352, 160, 256, 256, 1);
    drawLevels(&desktop, 352, 424, 16); // tells the servers' roundings apart

    ServerPicture changed = desktop;
    fillArea(&changed, 28, 50, 296, 330, 0xFFFFFF);
    writeLines(&changed, 32, 56, 24, 3);
    drawPhoto(&changed, 352, 288, 256, 128, 2);
    fillArea(&changed, 400, 40, 180, 90, 0xE04040);

    ServerPicture noisy = blankPicture(kWidth, kHeight, 0x204020);
    drawPhoto(&noisy, 0, 240, 640, 240, 3);
    drawNoise(&noisy, 64, 64, 128, 64, 4);
    return {{"a window of text and a photo", desktop},
            {"new text and half a new photo", changed},
            {"noise on another desktop", noisy}};
}

using XCase = std::tuple<XServer, bool, bool>; // server, colour16, display565

class XPeerPicture : public testing::TestWithParam<XCase> {};

TEST_P(XPeerPicture, FrameBufferFollowsTheDisplayPixelForPixel) {
    auto [server, colour16, display565] = GetParam();
    Peer peer;
    ASSERT_TRUE(startPeer(&peer, server.kind, kWidth, kHeight, nullptr)) << peer.error;
    {
        Relay relay;
        ASSERT_TRUE(relay.start(peer.port));
        Harness h;
        ViewerSetup v;
        v.encodingIndex = server.encodingIndex;
        v.colour16 = colour16;
        v.display565 = display565;
        ASSERT_TRUE(connectViewer(h, relay.port(), v));
        for (const Step& step : script()) {
            SCOPED_TRACE(step.what);
            ASSERT_TRUE(putOnDisplay(&peer, step.picture));
            ASSERT_TRUE(showsPicture(h, step.picture, colour16, server.rounding));
        }
        EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
        h.stopThread();
        std::vector<uint8_t> sent = relay.fromServer();
        StreamTally t = tallyServerStream(sent.data(), sent.size(), colour16 ? 2 : 1);
        EXPECT_EQ(t.error, "");
        EXPECT_GT(rectanglesOf(t, server.encodingIndex), 0);
        EXPECT_EQ(t.tightJpeg, 0); // no JPEG quality was asked for
        EXPECT_EQ(t.tightGradient > 0, server.gradientAt16 && colour16);
        EXPECT_GT(t.updates, 0);
        if (server.lastRectAlways) {
            EXPECT_EQ(t.endedByLastRect, t.updates);
        }
        printf("%s %d-bit: %d updates, %d ended by LastRect; tight %d (fill %d, copy %d, palette "
               "%d, gradient %d), hextile %d, raw %d\n",
               server.name, colour16 ? 16 : 8, t.updates, t.endedByLastRect, t.tight, t.tightFill,
               t.tightCopy, t.tightPalette, t.tightGradient, t.hextile, t.raw);
    }
    stopPeer(&peer);
}

std::string xCaseName(const testing::TestParamInfo<XCase>& info) {
    auto [server, colour16, display565] = info.param;
    return std::string(server.name) + (colour16 ? "_16bit" : "_8bit") +
           (display565 ? "_565" : "_555");
}

INSTANTIATE_TEST_SUITE_P(Servers, XPeerPicture,
                         testing::Combine(testing::ValuesIn(kServers), testing::Bool(),
                                          testing::Bool()),
                         xCaseName);

struct LargeDesktop {
    const char* name;
    PeerKind kind;
    int width, height;
    Rounding rounding;
    bool colour16;
};
void PrintTo(const LargeDesktop& d, std::ostream* os) {
    *os << d.name;
}
constexpr LargeDesktop kLargeDesktops[] = {
    {"TigerVnc_1920x1080", PeerKind::TigerVnc, 1920, 1080, Rounding::HalfUp, false},
    {"TigerVnc_2560x1440", PeerKind::TigerVnc, 2560, 1440, Rounding::HalfUp, false},
    {"TigerVnc_3840x2160", PeerKind::TigerVnc, 3840, 2160, Rounding::HalfUp, false},
    {"TigerVnc_3840x2160_16bit", PeerKind::TigerVnc, 3840, 2160, Rounding::HalfUp, true},
    {"TightVnc_1920x1080", PeerKind::TightVnc, 1920, 1080, Rounding::Nearest, false},
};

ServerPicture testPattern(int width, int height) {
    ServerPicture p = blankPicture(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.rgb[static_cast<size_t>(y) * width + x] = testPatternPixel(x, y, width, height);
    return p;
}

class XPeerLargeDesktop : public testing::TestWithParam<LargeDesktop> {};

// The test pattern, then a noisy patch in the far corner, where offsets into
// the frame buffer are largest.
TEST_P(XPeerLargeDesktop, DefaultSettingsHoldTheWholeScreenUnscaled) {
    const LargeDesktop d = GetParam();
    if (!peerAvailable(d.kind)) GTEST_SKIP() << peerName(d.kind) << " is not installed";
    Peer peer;
    ASSERT_TRUE(startPeer(&peer, d.kind, d.width, d.height, nullptr)) << peer.error;
    {
        ServerPicture picture = testPattern(d.width, d.height);
        ASSERT_TRUE(putOnDisplay(&peer, picture));
        Harness h;
        ViewerSetup v;
        v.colour16 = d.colour16;
        v.scalingOff = false;
        ASSERT_TRUE(connectViewer(h, peer.port, v));
        ASSERT_TRUE(showsPicture(h, picture, d.colour16, d.rounding));
        EXPECT_TRUE(scalingRefusedBy(htonl(INADDR_LOOPBACK), peer.port));
        EXPECT_EQ(session.scaleFactor(), 1);
        drawNoise(&picture, d.width - 300, d.height - 200, 300, 200, 5);
        ASSERT_TRUE(putOnDisplay(&peer, picture));
        ASSERT_TRUE(showsPicture(h, picture, d.colour16, d.rounding));
        EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
    }
    stopPeer(&peer);
}

INSTANTIATE_TEST_SUITE_P(Servers, XPeerLargeDesktop, testing::ValuesIn(kLargeDesktops),
                         [](const testing::TestParamInfo<LargeDesktop>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
