// The running viewer end to end on the headless platform against our
// libvncserver test server: start-up and its terminal errors, the connecting
// page, the first refresh, the stylus, the buttons, the on-screen keyboard,
// a server lost and rebuilt behind the remote screen, and the way out.
#include "decode/frame_buffer.h"
#include "display/pixel_mix.h"
#include "display/screen_surface.h"
#include "input/button_map.h"
#include "input/input_state.h"
#include "platform/headless/headless.h"
#include "resources/pictures.h"
#include "shell/main_loop.h"
#include "shell/page_dispatcher.h"
#include "shell/startup.h"
#include "state/session_state.h"
#include "tests/peers/peers.h"
#include "tests/program/program.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
std::string ask(Peer* peer, const char* line) {
    char reply[4096] = {};
    if (!peerCommand(peer, line, reply, sizeof reply))
        return std::string("no answer: ") + peer->error;
    return reply;
}

// The keys the server received, gathered until they match or time is up.
testing::AssertionResult serverKeys(Program& p, Peer* peer, const std::string& want) {
    std::string got;
    p.passUntil(
        [&] {
            std::string more = ask(peer, "keys").substr(4);
            got += more;
            return got == want;
        },
        10000);
    if (got == want) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the server got '" << got << "', not '" << want << "'";
}

TEST(StartUp, TerminalErrorsEndTheProgramWithTheirMessage) {
    struct Case {
        const char* what;
        HeadlessFailure failure;
        int width, height; // of the display
        const char* message;
    } cases[] = {
        {"no full screen", HeadlessFailure::Display, 320, 240, "Unable to open full screen."},
        {"no input", HeadlessFailure::Input, 320, 240, "Unable to open input."},
        {"a 400 x 300 display", HeadlessFailure::None, 400, 300, "Unknown screen format."},
    };
    // A config.txt to read, so that the terminal error is the one message.
    const std::string dir = testing::TempDir();
    setenv("KESTREL_CONFIG_DIR", dir.c_str(), 1);
    if (FILE* f = fopen((dir + "/config.txt").c_str(), "wb")) {
        fwrite("0000000000", 1, 11, f);
        fclose(f);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headlessResetWindow();
        headlessSetFailure(c.failure);
        resetSession();
        headlessSetDisplay(c.width, c.height, true, true);
        display.displayFlags = 0xFFFF;
        EXPECT_EQ(InitInstance(), 0);
        EXPECT_STREQ(headlessLastMessage(), c.message);
        EXPECT_STREQ(headlessLastTitle(), "Terminal error");
        EXPECT_EQ(headlessMessageBoxes(), 1);
        EXPECT_EQ(session.connectionThreadAlive(), 0);
    }
    headlessResetWindow();
}

TEST(StartUp, ASecondInstanceBringsTheFirstToTheFrontAndEnds) {
    headlessResetWindow();
    headlessSetOtherInstance(true);
    EXPECT_EQ(InitInstance(), 0);
    EXPECT_EQ(headlessBroughtToFront(), 1);
    EXPECT_EQ(headlessMessageBoxes(), 0);
    EXPECT_FALSE(headlessWindowOpen());
    headlessResetWindow();
}

TEST(StartUp, EndsOnTheChooserOfTheDetectedDevice) {
    struct Case {
        ProgramOptions options;
        int deviceWidth;
        uint16_t landscapeBit;
    } cases[] = {
        {{.hiRes = false, .portrait = true}, 320, 0},
        {{.hiRes = true, .portrait = true}, 640, 0},
        {{.hiRes = false, .portrait = false}, 320, 2},
    };
    for (const Case& c : cases) {
        Program p(c.options);
        ASSERT_TRUE(p.started()) << headlessLastMessage();
        EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
        EXPECT_EQ(session.deviceWidth(), c.deviceWidth);
        EXPECT_EQ(display.displayFlags & 2, c.landscapeBit);
        p.passes(3);
        // The chooser holds the connection side idle.
        EXPECT_FALSE(isActive(session.connectionState()));
        EXPECT_NE(p.screenPixel(c.deviceWidth / 2, 20), 0); // the backdrop is on the glass
        EXPECT_TRUE(p.exit());
    }
}

class Viewing : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, nullptr)) << peer.error;
        ASSERT_TRUE(p.started());
        buttonMap.leftButtonKey = headlessKeyList.vkA;
        buttonMap.rightButtonKey = headlessKeyList.vkB;
        buttonMap.optionsKey = headlessKeyList.vkC;
        p.connectTo(peer.port);
        ASSERT_TRUE(p.passUntil([] { return session.viewerPage() == ViewerPage::connecting; }));
        // The connecting page's status line, as each pass left it.
        ASSERT_TRUE(p.passUntil([&] {
            const int16_t shown = session.statusLineShown();
            if (statusLines.empty() || statusLines.back() != shown) statusLines.push_back(shown);
            return session.viewerPage() == ViewerPage::remoteScreen ||
                   session.screenState() != ScreenState::viewer;
        }));
        ASSERT_EQ(session.viewerPage(), ViewerPage::remoteScreen);
        p.passes(5);
    }
    void TearDown() override {
        EXPECT_TRUE(p.exit());
        stopPeer(&peer);
    }
    Peer peer{};
    Program p;
    std::vector<int16_t> statusLines;
};

TEST_F(Viewing, TheFirstRefreshReplacesTheConnectingPage) {
    // FULL SCREEN halves 640 x 480: each screen pixel is the mean of a block.
    // The main loop redraws on its own clock: passes until it has.
    const PixelFormat16& f = pixelFormat(true);
    int wrong = 0;
    p.passUntil(
        [&] {
            wrong = 0;
            for (int y = 0; y < 240; y += 17)
                for (int x = 0; x < 320; x += 13) {
                    const uint16_t* b = &FrameBuffer[2 * y * 640 + 2 * x];
                    wrong += p.screenPixel(x, y) != mean4(b[0], b[1], b[640], b[641], f);
                }
            return wrong == 0;
        },
        5000);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(session.screenState(), ScreenState::viewer);
    // The page drew its status line as the connection went on: "Host found,
    // logging on..." (-2) and, when a pass came between the handshake and the
    // picture, "Receiving initial screen:" (-3). (How many passes see "Finding
    // host..." first depends on how fast the thread is.)
    ASSERT_FALSE(statusLines.empty());
    EXPECT_LE(statusLines.back(), -2);
}

// The server's last pointer event: position and buttons, without the count.
testing::AssertionResult serverPointer(Program& p, Peer* peer, const std::string& want) {
    std::string got;
    p.passUntil([&] {
        got = ask(peer, "pointer");
        got = got.substr(0, got.rfind(' '));
        return got == want;
    });
    if (got == want) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the server's pointer is '" << got << "', not '" << want << "'";
}

TEST_F(Viewing, TheStylusMovesThePointerAndTheButtonsClick) {
    p.stylusDown(100, 50);
    p.stylusMove(100, 50);
    p.stylusUp(100, 50);
    // Full screen: 100 x 640 / 319 and 50 x 480 / 239; the stylus itself presses nothing.
    EXPECT_TRUE(serverPointer(p, &peer, "POINTER 200 100 0"));
    p.button(headlessKeyList.vkA, true);
    EXPECT_TRUE(serverPointer(p, &peer, "POINTER 200 100 1"));
    p.button(headlessKeyList.vkA, false);
    EXPECT_TRUE(serverPointer(p, &peer, "POINTER 200 100 0"));
    p.button(headlessKeyList.vkB, true);
    EXPECT_TRUE(serverPointer(p, &peer, "POINTER 200 100 4"));
    p.button(headlessKeyList.vkB, false);
    EXPECT_TRUE(serverPointer(p, &peer, "POINTER 200 100 0"));
}

// 640 x 480 on the 320 x 240 device: each mode maps the stylus its own way.
TEST_F(Viewing, ThePointerFollowsTheStylusInEveryZoomMode) {
    struct Case {
        const char* what;
        ZoomMode zoomMode;
        int viewX, viewY;
        const char* pointer;
    } cases[] = {
        {"NO ZOOM: one to one from the view", ZoomMode::noZoom, 100, 60, "POINTER 200 110 0"},
        {"ZOOM, doubled: half the view's position", ZoomMode::zoom, 300, 200, "POINTER 200 125 0"},
        {"FULL SCREEN: scaled by 640 / 319 and 480 / 239", ZoomMode::fullScreen, 0, 0,
         "POINTER 200 100 0"},
    };
    for (const Case& c : cases) {
        session.settings.zoomMode = c.zoomMode;
        session.viewX = c.viewX;
        session.viewY = c.viewY;
        p.stylusMove(100, 50);
        EXPECT_TRUE(serverPointer(p, &peer, c.pointer)) << c.what;
    }
}

TEST_F(Viewing, TheOptionsButtonStepsThroughTheMenusAndBack) {
    const ScreenState want[] = {shown(ScreenState::optionsMenu), shown(ScreenState::settingsMenu),
                                ScreenState::viewer, shown(ScreenState::optionsMenu)};
    for (ScreenState screen : want) {
        p.button(headlessKeyList.vkC, true);
        p.button(headlessKeyList.vkC, false);
        EXPECT_TRUE(p.passUntil([&] { return session.screenState() == screen; }))
            << "ScreenState " << static_cast<int>(session.screenState()) << " instead of "
            << static_cast<int>(screen);
    }
}

// Page position of an on-screen key: inside key (x, y) of the keyboard at (22, 144).
struct KeyAt {
    int x, y;
};
constexpr KeyAt kShiftL{22 + 5, 144 + 63 + 5}, kQ{22 + 21 + 5, 144 + 35 + 5},
    kE{22 + 51 + 5, 144 + 35 + 5}, kMetaL{22 + 17 + 5, 144 + 77 + 5},
    kControlL{22 + 5, 144 + 77 + 5}, kAltL{22 + 34 + 5, 144 + 77 + 5},
    kDelete{22 + 224 + 5, 144 + 35 + 5}, kCapsLock{22 + 5, 144 + 49 + 5};

TEST_F(Viewing, OnScreenKeysArriveAsKeysyms) {
    session.settings.keyboardShown = 1;
    p.passes(3);
    ask(&peer, "keys"); // forget what came before
    struct Case {
        const char* what;
        std::vector<KeyAt> taps;
        std::string keys;
    } cases[] = {
        {"q", {kQ}, " +71 -71"},
        {"Shift held over two letters", {kShiftL, kQ, kE, kShiftL}, " +ffe1 +51 -51 +45 -45 -ffe1"},
        {"Caps Lock: upper case", {kCapsLock, kQ, kCapsLock}, " +ffe5 -ffe5 +51 -51 +ffe5 -ffe5"},
        {"Meta and e: an Alt code for 226",
         {kMetaL, kE, kMetaL},
         " +ffe9 +ffb0 -ffb0 +ffb2 -ffb2 +ffb2 -ffb2 +ffb6 -ffb6 -ffe9"},
        {"Control, Alt, Delete",
         {kControlL, kAltL, kDelete},
         " +ffe3 +ffe9 +ffe3 +ffe9 +ffff -ffff -ffe9 -ffe3"},
    };
    for (const Case& c : cases) {
        for (const KeyAt& k : c.taps)
            p.tap(k.x, k.y);
        EXPECT_TRUE(serverKeys(p, &peer, c.keys)) << c.what;
    }
}

TEST_F(Viewing, AServerLostAfterTheFirstRefreshIsRebuiltBehindTheRemoteScreen) {
    const uint16_t port = peer.port;
    stopPeer(&peer);
    // The connection thread raises its error and waits for the UI, which is
    // not running passes until the server is back.
    ASSERT_TRUE(waitFor([] { return session.screenState.acquire() == ScreenState::errorPage; }));
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, nullptr, nullptr, port))
        << peer.error;
    p.passes(1);
    EXPECT_EQ(session.busyIconShown(), 1);
    EXPECT_EQ(headlessAlerts(), 1);
    EXPECT_EQ(session.viewerPage(), ViewerPage::remoteScreen);
    // The connection comes back and its first update takes the icon away; no error page on the way.
    ASSERT_TRUE(p.passUntil([] {
        return session.busyIconShown() == 0 && isConnected(session.connectionState());
    })) << "ConnectionState "
        << static_cast<int>(session.connectionState()) << ", ScreenState "
        << static_cast<int>(session.screenState()) << ", error '" << session.errorMessage << "'";
    EXPECT_EQ(session.screenState(), ScreenState::viewer);
    EXPECT_EQ(session.viewerPage(), ViewerPage::remoteScreen);
}

TEST_F(Viewing, AFailedRebuildShowsTheErrorPageWithoutTheWaitingIcon) {
    stopPeer(&peer);
    ASSERT_TRUE(waitFor([] { return session.screenState.acquire() == ScreenState::errorPage; }));
    p.passes(1); // the rebuild starts, with its icon, against a server that stays away
    EXPECT_EQ(session.busyIconShown(), 1);
    ASSERT_TRUE(p.passUntil([] { return isErrorPage(session.screenState.acquire()); }));
    EXPECT_EQ(session.busyIconShown(), 0);
}

TEST_F(Viewing, ApplyChangesWithNothingChangedDoesNothing) {
    session.sessionCommand = SessionCommand::applyChanges;
    p.passes(5);
    EXPECT_EQ(session.sessionCommand(), SessionCommand::none);
    EXPECT_EQ(session.viewerPage(),
              ViewerPage::remoteScreen); // no renegotiation: the connecting page never showed
    EXPECT_TRUE(isConnected(session.connectionState()));
}

TEST(EdgeScrolling, RightEdgeScrollsTenAPassUpToTheLimit) {
    resetSession();
    session.deviceWidth = 320;
    session.deviceHeight = 240;
    session.remoteWidth = 1024;
    session.remoteHeight = 768;
    session.settings.zoomMode = ZoomMode::noZoom;
    input = InputState{};
    input.tapX = 315;
    input.tapY = 120;
    resetMainLoop();
    int passes = 0;
    while (session.viewX() < 704 && passes < 100) {
        edgeScroll();
        ++passes;
    }
    EXPECT_EQ(session.viewX(), 704);
    EXPECT_EQ(passes, 71); // 70 steps of 10, then the last 4
    edgeScroll();
    EXPECT_EQ(session.viewX(), 704);
    EXPECT_EQ(session.pointerX(), 315 + 704);
}

// Held longer, the view gathers speed: the 3,520 columns a lo-res NO ZOOM view
// of a 3840-wide desktop pans are crossed in about 2.6 s of 25 ms passes.
TEST(EdgeScrolling, AHeldStylusGathersSpeedToCrossABigDesktop) {
    const struct {
        uint32_t heldMs;
        int step;
    } cases[] = {{0, 10}, {999, 10}, {1000, 20}, {1499, 20}, {1500, 40}, {2000, 80}, {60000, 80}};
    for (const auto& c : cases)
        EXPECT_EQ(edgeScrollStep(c.heldMs), c.step) << c.heldMs << " ms";
    int crossed = 0;
    uint32_t held = 0;
    for (; crossed < 3840 - 320; held += 26)
        crossed += edgeScrollStep(held);
    EXPECT_LT(held, 3000u);
}
} // namespace

namespace {
// Exit while an update is arriving waits for the connection to come to rest,
// for at most 5000 ms of ticks, then closes anyway.
TEST(MainLoopExit, WaitsForAnUpdateInProgressThenClosesAnyway) {
    resetSession();
    headlessResetWindow();
    resetMainLoop();
    headlessFreezeTicks(true);
    session.connectionState =
        ConnectionState::receivingRectangles; // a FramebufferUpdate is arriving
    mainLoopPass();
    session.exitRequested = 1;
    mainLoopPass();
    headlessAdvanceTicks(4999);
    mainLoopPass();
    EXPECT_EQ(session.appRunning(), 1);
    headlessAdvanceTicks(2);
    headlessFreezeTicks(false); // orderlyExit waits on ticks
    mainLoopPass();
    EXPECT_EQ(session.appRunning(), 0);
    EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
    mainLoopPass();               // the close
    EXPECT_FALSE(mainLoopPass()); // the quit message ends the loop
}
} // namespace

namespace {
// Columns of the page row band that hold ink (anything darker than mid grey).
int inkedColumns(int top, int bottom) {
    int columns = 0;
    for (int x = 0; x < 320; ++x) {
        bool ink = false;
        for (int y = top; y <= bottom; ++y)
            ink = ink || (ScreenSurface[y * 320 + x] >> 11) < 16;
        columns += ink;
    }
    return columns;
}

TEST(ConnectingPage, HalfTheRemoteScreenReceivedIsSeventyNineDots) {
    resetSession();
    ASSERT_EQ(loadPictures(), 0);
    display.displayFlags = 3;
    headlessResetWindow();
    session.viewerPage = ViewerPage::connecting;
    session.connectionState = ConnectionState::ready;
    session.statusLineShown = -3;
    session.remoteWidth = 640;
    session.remoteHeight = 480;
    TrafficCounters totals, snapshot;
    readTraffic(&totals, &snapshot);
    session.rateBaseline = totals.pixelsReceived.low;
    addTraffic(&TrafficCounters::pixelsReceived, 640 * 480 / 2);
    std::fill_n(ScreenSurface, 320 * 240, 0xFFFF);
    dispatchPages(40);
    EXPECT_EQ(inkedColumns(223, 228), 79); // one column of ink per dot
}
} // namespace
