// Tight JPEG end to end, at each quality the viewer can ask for: a desktop of
// flat areas and text must arrive exactly, then a photo-like area drawn on its
// own must arrive as JPEG rectangles within a PSNR bound, the rest staying
// exact. Against our libvncserver test server in both client formats, and
// against TigerVNC, which sends JPEG to 16-bit clients only.
//
// The PSNR is taken in RGB over the photo area: each frame buffer pixel is
// widened to 8 bits a channel and set against the server's own colour, so it
// counts what the display's 5 or 6 bits a channel lose as well. It is taken
// once a last one-pixel change after the photo has arrived: updates are
// decoded in order, so the photo is in by then. TigerVNC, once idle, sends
// the photo again in narrow strips at JPEG quality 100 (its lossless
// refresh); some of those may be in by then too, and the bound holds either
// way.
#include "tests/e2e/desktop_picture.h"
#include "tests/e2e/server_picture.h"
#include "tests/e2e/viewer_checks.h"
#include "tests/e2e/x_display.h"
#include "tests/peers/peers.h"
#include "tests/support/harness.h"
#include "tests/support/relay.h"
#include "tests/support/stream_tally.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {
constexpr int kWidth = 640, kHeight = 480;
// On 64-pixel boundaries, as TigerVNC compares its picture in 64x64 blocks:
// the photo then changes no block outside itself.
constexpr int kPhotoX = 128, kPhotoY = 192, kPhotoW = 384, kPhotoH = 256;
constexpr int kMarkX = 631, kMarkY = 8; // a last lossless change, in a block of its own
constexpr uint32_t kMarkColour = 0xFF00FF;
constexpr double kMinPsnr = 30;
constexpr int kMarkWaitMs = 20000;

struct JpegServer {
    const char* name;
    PeerKind kind;
    Rounding rounding; // of its translation to client pixels
};
constexpr JpegServer kTestServer = {"TestServer", PeerKind::TestServer, Rounding::Nearest};
constexpr JpegServer kTigerVnc = {"TigerVnc", PeerKind::TigerVnc, Rounding::HalfUp};

struct JpegCase {
    JpegServer server;
    int16_t quality; // the viewer's jpegQuality, 1 (best) to 4
    bool colour16, display565;
};

void PrintTo(const JpegCase& c, std::ostream* os) {
    *os << c.server.name << " quality " << c.quality << (c.colour16 ? " 16-bit" : " 8-bit")
        << (c.display565 ? " 565" : " 555");
}

std::vector<JpegCase> jpegCases() {
    std::vector<JpegCase> cases;
    for (int16_t quality = 1; quality <= 4; ++quality)
        for (bool display565 : {true, false}) {
            for (bool colour16 : {false, true})
                cases.push_back({kTestServer, quality, colour16, display565});
            cases.push_back({kTigerVnc, quality, true, display565});
        }
    return cases;
}

constexpr const char* kLine = "the remote screen in a frame buffer update";

// The desktop before the photo: flat areas and a window of text.
ServerPicture plainDesktop() {
    ServerPicture p = blankPicture(kWidth, kHeight, 0x3A6EA5);
    fillArea(&p, 16, 16, 352, 160, 0xFFFFFF);
    fillArea(&p, 16, 16, 352, 20, 0x000080);
    drawText(&p, 24, 22, 0xFFFFFF, "photo.jpg - Viewer");
    for (int i = 0; i < 10; ++i)
        drawText(&p, 24, 44 + 13 * i, 0x000000, kLine);
    return p;
}

// Draws the same on either kind of server, and gives back what the server holds.
class Desktop {
  public:
    explicit Desktop(Peer* peer) : peer_(peer), picture_(plainDesktop()) {}

    testing::AssertionResult drawPlain() {
        if (peer_->kind != PeerKind::TestServer) return putOnDisplay(peer_, picture_);
        std::vector<std::string> lines = {"fill 0 0 640 480 3A6EA5", "fill 16 16 352 160 FFFFFF",
                                          "fill 16 16 352 20 000080",
                                          "text 24 22 FFFFFF photo.jpg - Viewer"};
        for (int i = 0; i < 10; ++i)
            lines.push_back("text 24 " + std::to_string(44 + 13 * i) + " 000000 " + kLine);
        return commandsThenDump(lines);
    }

    testing::AssertionResult drawPhoto(int seed) {
        if (peer_->kind != PeerKind::TestServer) {
            ::drawPhoto(&picture_, kPhotoX, kPhotoY, kPhotoW, kPhotoH, seed);
            return putOnDisplay(peer_, picture_);
        }
        char line[96];
        snprintf(line, sizeof line, "photo %d %d %d %d %d", kPhotoX, kPhotoY, kPhotoW, kPhotoH,
                 seed);
        return commandsThenDump({line});
    }

    testing::AssertionResult drawMark() {
        fillArea(&picture_, kMarkX, kMarkY, 1, 1, kMarkColour);
        if (peer_->kind != PeerKind::TestServer) return putOnDisplay(peer_, picture_);
        char line[64];
        snprintf(line, sizeof line, "fill %d %d 1 1 %06X", kMarkX, kMarkY, kMarkColour);
        return commandsThenDump({line});
    }

    const ServerPicture& picture() const { return picture_; }

  private:
    // Our server draws its own text: the picture is read back from it.
    testing::AssertionResult commandsThenDump(std::vector<std::string> lines) {
        lines.push_back("sync");
        char reply[256];
        for (const std::string& line : lines)
            if (!peerCommand(peer_, line.c_str(), reply, sizeof reply) ||
                std::string(reply) != "OK")
                return testing::AssertionFailure()
                       << "'" << line << "' gave '" << reply << "' " << peer_->error;
        std::string error;
        if (!dumpServerPicture(peer_, false, &picture_, &error))
            return testing::AssertionFailure() << error;
        return testing::AssertionSuccess();
    }

    Peer* peer_;
    ServerPicture picture_;
};

class JpegPicture : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegPicture, PhotoArrivesAsJpegWithinBoundAndTheRestExactly) {
    JpegCase c = GetParam();
    Peer peer;
    ASSERT_TRUE(startPeer(&peer, c.server.kind, kWidth, kHeight, nullptr)) << peer.error;
    {
        Relay relay;
        ASSERT_TRUE(relay.start(peer.port));
        Harness h;
        ViewerSetup v;
        v.jpegQuality = c.quality;
        v.colour16 = c.colour16;
        v.display565 = c.display565;
        ASSERT_TRUE(connectViewer(h, relay.port(), v));
        Desktop desktop(&peer);
        ASSERT_TRUE(desktop.drawPlain());
        ASSERT_TRUE(showsPicture(h, desktop.picture(), c.colour16, c.server.rounding));
        ASSERT_TRUE(desktop.drawPhoto(1));
        ASSERT_TRUE(desktop.drawMark());
        // Updates are decoded in order: once the mark is there, so is the photo.
        uint16_t mark =
            clientDevicePixels(blankPicture(1, 1, kMarkColour), c.colour16, c.server.rounding)[0];
        ASSERT_TRUE(waitFor(
            [&] { return frameBufferPixel(kMarkX, kMarkY, kWidth) == mark || h.errorsShown(); },
            kMarkWaitMs));
        const ServerPicture& picture = desktop.picture();
        EXPECT_TRUE(showsPicture(h, picture, c.colour16, c.server.rounding, kPhotoX, kPhotoY,
                                 kPhotoW, kPhotoH));
        double psnr =
            frameBufferPsnr(picture.rgb, kWidth, kPhotoX, kPhotoY, kPhotoW, kPhotoH, c.display565);
        EXPECT_GE(psnr, kMinPsnr);
        EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
        h.stopThread();
        std::vector<uint8_t> sent = relay.fromServer();
        StreamTally t = tallyServerStream(sent.data(), sent.size(), c.colour16 ? 2 : 1);
        EXPECT_EQ(t.error, "");
        EXPECT_GE(t.jpegPixels, kPhotoW * kPhotoH); // JPEG rectangles at least the photo's size
        printf("%s quality %d, %d-bit, %s: PSNR %.2f dB; %d JPEG rectangles over %.0f%% of the "
               "photo's area, %d other Tight\n",
               c.server.name, c.quality, c.colour16 ? 16 : 8, c.display565 ? "565" : "555", psnr,
               t.tightJpeg, 100.0 * static_cast<double>(t.jpegPixels) / (kPhotoW * kPhotoH),
               t.tight - t.tightJpeg);
    }
    stopPeer(&peer);
}

std::string jpegCaseName(const testing::TestParamInfo<JpegCase>& info) {
    const JpegCase& c = info.param;
    return std::string(c.server.name) + "_quality" + std::to_string(c.quality) +
           (c.colour16 ? "_16bit" : "_8bit") + (c.display565 ? "_565" : "_555");
}

INSTANTIATE_TEST_SUITE_P(Qualities, JpegPicture, testing::ValuesIn(jpegCases()), jpegCaseName);
} // namespace
