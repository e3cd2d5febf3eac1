// The connection thread from socket to ready over the in-memory
// peer: what it sends, how it refuses hostile servers, and aborts from the UI.
#include "platform/headless/headless.h"
#include "rfb/encodings.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"
#include "viewport/geometry.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
void runAgainst(Harness& h, const Fixture& server, bool holdOpen = false) {
    headlessUseMemoryPeer(server.bytes.data(), server.bytes.size(), 0, holdOpen);
    h.startThread();
    h.connectTo(5900);
}

std::vector<uint8_t> sent() {
    return {headlessSentBytes(), headlessSentBytes() + headlessSentCount()};
}

Fixture noAuthServer(uint16_t w, uint16_t h, const std::string& name = "desk") {
    Fixture f;
    f.text("RFB 003.008\n").u32(1).serverInit(w, h, name);
    return f;
}
} // namespace

TEST(Handshake, NoAuthenticationReachesIdleWithTheExpectedMessages) {
    Harness h;
    runAgainst(h, noAuthServer(1024, 768), /*holdOpen=*/true);
    ASSERT_TRUE(h.reaches(ConnectionState::ready)) << h.lastError();
    Fixture expect;
    expect.text("RFB 003.005\n"); // a 3.8 server is answered as 3.5
    expect.u8(0);                 // ClientInit, not shared
    expect.u8(0).fill(3, 0).u8(8).u8(8).u8(0).u8(1).u16(7).u16(3).u16(7).u8(5).u8(3).u8(0).fill(3,
                                                                                                0);
    // SetEncodings, one message: CopyRect, Tight, Raw, level 9, LastRect, DesktopSize, RichCursor.
    expect.u8(2).u8(0).u16(7).u32(1).u32(7).u32(0);
    expect.u32(static_cast<uint32_t>(-247)).u32(static_cast<uint32_t>(-224));
    expect.u32(static_cast<uint32_t>(-223)).u32(static_cast<uint32_t>(-239));
    EXPECT_EQ(sent(), expect.bytes); // scaling off: no SetScale
    EXPECT_EQ(session.remoteWidth(), 1024);
    EXPECT_EQ(session.remoteHeight(), 768);
    EXPECT_EQ(session.bytesPerPixel(), 1);
    EXPECT_EQ(session.scaleFactor(), 1);
    EXPECT_EQ(session.firstPointerPending(), 1);
}

TEST(Handshake, ScalingSendsSetScaleAndFitsTheScaledScreen) {
    Harness h;
    headlessUseMemoryPeer(noAuthServer(1024, 768).bytes.data(),
                          noAuthServer(1024, 768).bytes.size(), 0, true);
    session.settings.optimiseFor = 0;
    session.settings.colour16 = 1;
    h.startThread();
    h.connectTo(5900, "", /*scalingOff=*/false);
    ASSERT_TRUE(h.reaches(ConnectionState::ready)) << h.lastError();
    std::vector<uint8_t> out = sent();
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), (std::vector<uint8_t>{8, 3, 0, 0}));
    EXPECT_EQ(out[13 + 4], 16); // 16 bits per pixel asked for
    EXPECT_EQ(session.bytesPerPixel(), 2);
    EXPECT_EQ(session.remoteWidth(), 341);
    EXPECT_EQ(session.remoteHeight(), 256);
    EXPECT_EQ(session.fitStepX(), 341 * 65536 / 320);
}

TEST(Handshake, HostileServersEndWithTheirMessage) {
    struct Case {
        const char* what;
        Fixture server;
        std::string message;
    } cases[] = {
        {"closed after the version line", Fixture().text("RFB 003.003\n"),
         "Failed in receive exact."},
        {"security type 99", Fixture().text("RFB 003.003\n").u32(99),
         "Unknown authentication scheme from server."},
        // The reason goes under the refusal, its start only, printable only.
        {"failure with a reason",
         Fixture()
             .text("RFB 003.003\n")
             .u32(0)
             .u32(41)
             .text("No supported security type for 3.3 client"),
         "Authentication refused.\nNo supported security type for 3.3 client"},
        {"failure with no reason", Fixture().text("RFB 003.003\n").u32(0).u32(0),
         "Authentication refused."},
        {"failure with control characters",
         Fixture().text("RFB 003.003\n").u32(0).u32(12).text("\r\nbad\x1b[2J\xe9!\n"),
         "Authentication refused.\nbad [2J?! "},
        {"failure with a 1 MiB reason",
         Fixture().text("RFB 003.003\n").u32(0).u32(1 << 20).fill(1 << 20, 'r'),
         "Authentication refused.\n" + std::string(160, 'r')},
        {"failure whose reason never ends",
         Fixture().text("RFB 003.003\n").u32(0).u32(0xFFFFFFFF).fill(1000, 'r'),
         "Failed in receive all."},
        {"desktop name of 0xFFFFFFFF bytes",
         Fixture().text("RFB 003.003\n").u32(1).serverInit(1024, 768, "").fill(70000, 'n'),
         "Failed in receive all."},
        {"ServerInit of 100x100", noAuthServer(100, 100), "Unsupported screen size"},
        {"ServerInit of 0x0", noAuthServer(0, 0), "Unsupported screen size"},
        {"screen beyond the frame buffer", noAuthServer(3841, 2160), "Unsupported screen size"},
        {"side beyond the limit", noAuthServer(16385, 240), "Unsupported screen size"},
        {"area past 32 bits", noAuthServer(65535, 65535), "Unsupported screen size"},
        {"authentication result 1", Fixture().text("RFB 003.003\n").u32(2).fill(16, 1).u32(1),
         "Authentication failed."},
        {"authentication result 2", Fixture().text("RFB 003.003\n").u32(2).fill(16, 1).u32(2),
         "Authentication failed - too many tries !"},
        {"authentication result 7", Fixture().text("RFB 003.003\n").u32(2).fill(16, 1).u32(7),
         "Unknown authentication result."},
    };
    // The 0xFFFFFFFF name: patch the length field of the empty name.
    std::vector<uint8_t>& named = cases[7].server.bytes;
    named[12 + 4 + 20] = named[12 + 4 + 21] = named[12 + 4 + 22] = named[12 + 4 + 23] = 0xFF;
    for (const Case& c : cases) {
        Harness h;
        runAgainst(h, c.server);
        ASSERT_TRUE(waitFor([&] { return h.errorsShown() > 0; }, 20000)) << c.what;
        EXPECT_EQ(h.lastError(), c.message) << c.what;
        EXPECT_TRUE(waitFor([] { return session.connectionState() == ConnectionState::idle; }))
            << c.what;
        EXPECT_EQ(session.connectionSocket(), -1) << c.what;
        EXPECT_TRUE(headlessPeerClosed()) << c.what;
        EXPECT_EQ(h.errorsShown(), 1) << c.what;
    }
}

TEST(Handshake, UiAbortInsideAStepLeavesMinusOne) {
    Harness h;
    // The server sends its version and then nothing: the thread waits in step 4.
    runAgainst(h, Fixture().text("RFB 003.008\n"), /*holdOpen=*/true);
    ASSERT_TRUE(waitFor([] { return session.connectionState() == ConnectionState::security; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    abortConnectionUi();
    EXPECT_TRUE(waitFor([] { return session.connectionState() == ConnectionState::idle; }));
    EXPECT_EQ(session.connectionSocket(), -1);
    EXPECT_EQ(h.errorsShown(), 0); // the UI's own abort is not an error
}

TEST(Handshake, ThreeConnectAttemptsThenGivesUp) {
    Harness h;
    h.startThread();
    h.connectTo(1); // nothing listens on port 1
    ASSERT_TRUE(waitFor([&] { return h.errorsShown() > 0; }));
    EXPECT_EQ(h.lastError(), "Unable to connect to server.");
    EXPECT_EQ(session.connectRetries(), 2);
}

TEST(ScaleFactor, ChoiceForEachTarget) {
    struct Case {
        int w, h, optimiseFor;
        bool scalingOff;
        int s;
        bool accepted;
    } cases[] = {
        {1024, 768, 0, false, 3, true},  // 4 would give 256x192: back to 3, 341x256
        {800, 600, 1, false, 2, true},   // 400x300
        {1280, 1024, 2, false, 1, true}, // the largest target box
        {3840, 2160, 0, true, 1, true},  // unscaled, exactly the frame buffer
        {3841, 2160, 0, true, 1, false}, // unscaled, one column too many
        {16384, 240, 0, true, 1, true},  // the widest side
        {16385, 240, 0, true, 1, false}, {320, 16384, 0, true, 1, true}, // the tallest side
        {5120, 2880, 0, true, 1, false},                                 // unscaled, too large
        {5120, 2880, 1, false, 8, true},                                 // 640x360
        {240, 320, 0, false, 1, false}, // portrait: narrower than 320
        {1024, 768, 1, false, 2, true}, // 512x384
        {1600, 1200, 2, false, 2, true}, {320, 240, 0, false, 1, true},
        {768, 1024, 0, false, 2, true},  // portrait speed target: 4, 3, then 2 for 320 wide
        {1920, 1080, 1, false, 3, true}, // 640x360
    };
    for (const Case& c : cases) {
        int s = chooseScaleFactor(c.w, c.h, c.optimiseFor, c.scalingOff);
        EXPECT_EQ(s, c.s) << c.w << "x" << c.h << " target " << c.optimiseFor;
        EXPECT_EQ(remoteSizeAcceptable(c.w / s, c.h / s), c.accepted) << c.w << "x" << c.h;
    }
}

TEST(Encodings, ListForTheSettings) {
    struct Case {
        int16_t encodingIndex;
        int32_t copyRect;
        int16_t jpeg;
        bool localLink;
        std::vector<int32_t> list;
    } cases[] = {
        {0, 1, 0, false, {1, 7, 0, -247, -224, -223, -239}},
        {6, 0, 1, false, {0, -247, -224, -223, -239, -25}},
        {3, 0, 4, false, {5, 0, -247, -224, -223, -239, -32}},
        {2, 1, 3, false, {1, 8, 0, -247, -224, -223, -239, -29}},
        {0, 1, 0, true, {1, 7, 0, -250, -224, -223, -239}}, // a local link: level 6
        {6, 0, 2, true, {0, -250, -224, -223, -239, -27}},
    };
    for (const Case& c : cases) {
        int32_t list[kMaxEncodings];
        int n = chooseEncodings(list, c.encodingIndex, c.copyRect, c.jpeg, c.localLink);
        EXPECT_EQ(std::vector<int32_t>(list, list + n), c.list);
    }
}

TEST(FitParameters, LoResAndHiRes) {
    resetSession();
    computeFitParameters(640, 480);
    EXPECT_EQ(session.fitStepX(), 2 * 65536);
    EXPECT_EQ(session.fitOffsetX(), (640 * 65536 - 65536 - 2 * 65536 * 319) / 2);
    EXPECT_EQ(session.fitHalfStepY(), 65536);
    session.hiRes = 1;
    computeFitParameters(341, 256);
    EXPECT_EQ(session.fitStepX(), 341 * 65536 / 640);
    EXPECT_EQ(session.fitOffsetX(), 0); // negative offsets are clamped on hi-res
    EXPECT_EQ(session.fitHalfStepX(), 341 * 65536 / 1280);
}

TEST(ZoomReset, BackToFullScreenWhereZoomShowsNothing) {
    struct Case {
        int w, h;
        ZoomMode zoomBefore, zoomAfter;
    } cases[] = {
        {320, 240, ZoomMode::zoom, ZoomMode::fullScreen},
        {640, 480, ZoomMode::noZoom, ZoomMode::fullScreen},
        {800, 600, ZoomMode::noZoom, ZoomMode::noZoom},
        {600, 800, ZoomMode::noZoom, ZoomMode::fullScreen}, // narrower than 640
        {1024, 768, ZoomMode::zoom, ZoomMode::zoom},
    };
    for (const Case& c : cases) {
        resetSession();
        session.remoteWidth = static_cast<int16_t>(c.w);
        session.remoteHeight = static_cast<int16_t>(c.h);
        session.settings.zoomMode = c.zoomBefore;
        session.viewX = 40;
        applyZoomResetRule();
        EXPECT_EQ(session.settings.zoomMode(), c.zoomAfter) << c.w << "x" << c.h;
        if (c.zoomAfter != c.zoomBefore) {
            EXPECT_EQ(session.viewX(), 0);
        }
    }
}

TEST(ServerTarget, PortFromTheNumberAfterTheColon) {
    EXPECT_EQ(portFromNumber(-1), 5900);
    EXPECT_EQ(portFromNumber(0), 5900);
    EXPECT_EQ(portFromNumber(3), 5903);
    EXPECT_EQ(portFromNumber(9), 5909);
    EXPECT_EQ(portFromNumber(10), 10);
    EXPECT_EQ(portFromNumber(5901), 5901);
}

TEST(ServerTarget, PasswordKeepsEightCharacters) {
    setTargetPassword("abcdefghijk");
    EXPECT_STREQ(serverTarget.password, "abcdefgh");
}
