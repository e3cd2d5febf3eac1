// End to end against our libvncserver test server: the connection thread and
// a stand-in for the main loop receive scripted changes, and after each one
// the frame buffer must come to equal the server's picture as the viewer's
// pixel format and colour tables make it, pixel for pixel. Also the server's
// own scaling, its cursor pictures and both ways it announces a new size.
#include "decode/cursor_shape.h"
#include "decode/frame_buffer.h"
#include "tests/e2e/server_picture.h"
#include "tests/peers/peers.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {
constexpr int kWidth = 800, kHeight = 600;
constexpr int kPictureWaitMs = 20000;

bool command(Peer* peer, const std::string& line) {
    char reply[256];
    bool ok = peerCommand(peer, line.c_str(), reply, sizeof reply);
    EXPECT_TRUE(ok && std::string(reply) == "OK")
        << "'" << line << "' gave '" << reply << "' " << peer->error;
    return ok && std::string(reply) == "OK";
}

// Rectangles of one encoding sent to the connected clients so far.
int sentRectangles(Peer* peer, const std::string& encoding) {
    char reply[512];
    if (!peerCommand(peer, "stats", reply, sizeof reply)) return -1;
    std::string text = std::string(reply) + " ";
    size_t at = text.find(" " + encoding + "=");
    return at == std::string::npos ? -1 : atoi(text.c_str() + at + encoding.size() + 2);
}

// Once the server has sent everything, the frame buffer must come to show its
// picture (or, with sentToClient, the scaled one it sends us) exactly.
testing::AssertionResult showsServerPicture(Harness& h, Peer* peer, bool colour16,
                                            bool sentToClient = false) {
    char reply[256];
    if (!peerCommand(peer, "sync", reply, sizeof reply) || std::string(reply) != "OK")
        return testing::AssertionFailure()
               << "sync gave '" << reply << "' " << peer->error << "; viewer: " << h.lastError();
    ServerPicture picture;
    std::string error;
    if (!dumpServerPicture(peer, sentToClient, &picture, &error))
        return testing::AssertionFailure() << error;
    std::vector<uint16_t> want = devicePixels(picture, colour16);
    FrameDifference d;
    auto matches = [&] {
        if (session.remoteWidth() != picture.width || session.remoteHeight() != picture.height)
            return false;
        d = compareFrameBuffer(want, picture.width, picture.height);
        return d.count == 0;
    };
    if (waitFor([&] { return matches() || h.errorsShown() > 0; }, kPictureWaitMs) && matches())
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "remote " << session.remoteWidth() << "x" << session.remoteHeight() << ", server "
            << picture.width << "x" << picture.height;
    if (d.count > 0)
        failure << "; " << d.count << " pixels differ, the first at " << d.x << "," << d.y << ": 0x"
                << std::hex << d.got << " instead of 0x" << d.want << std::dec;
    return failure << "; error: '" << h.lastError() << "'";
}

// What the viewer asks for; the server is also made to use the same encoding.
struct Encoding {
    const char* name;
    int16_t encodingIndex;
    int32_t copyRect;
};
void PrintTo(const Encoding& e, std::ostream* os) {
    *os << e.name;
}
constexpr Encoding kEncodings[] = {
    {"raw", 6, 0},     {"copyrect", 6, 1}, {"rre", 5, 0},   {"corre", 4, 0},
    {"hextile", 3, 0}, {"zlib", 1, 0},     {"tight", 0, 0},
};

struct Viewer {
    int16_t encodingIndex = 6;
    int32_t copyRect = 0;
    bool colour16 = false;
    bool display565 = true;
    bool scaling = false;
    int32_t optimiseFor = 1;
};

// Settings first (the harness starts from a fresh session), then the thread
// and the connection, with the main loop's update requests running. True once
// the handshake is through.
bool connectViewer(Harness& h, const Peer& peer, const Viewer& v) {
    fillColourTables(v.display565);
    session.settings.encodingIndex = v.encodingIndex;
    session.settings.copyRect = v.copyRect;
    session.settings.colour16 = v.colour16 ? 1 : 0;
    session.settings.optimiseFor = v.optimiseFor;
    h.runMainLoop(true);
    h.startThread();
    h.connectTo(peer.port, "", !v.scaling);
    waitFor([&] { return isConnected(session.connectionState()) || h.errorsShown() > 0; });
    EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
    return h.errorsShown() == 0;
}

struct Step {
    std::string what;
    std::vector<std::string> commands;
};

// A window of text on a plain desktop, scrolled both ways, with a cursor.
std::vector<Step> script() {
    Step text{"lines of text in the window", {}};
    const char* words[] = {"frame", "buffer", "of", "the", "remote", "screen", "x", "update"};
    for (int i = 0; i < 24; ++i) {
        std::string line;
        for (int w = 0; w < 6 + i % 5; ++w)
            line += std::string(w ? " " : "") + words[(i * 3 + w * 5) % 8];
        text.commands.push_back("text 48 " + std::to_string(70 + i * 13) + " 000000 " + line);
    }
    return {
        {"the start pattern", {}},
        {"a window on a plain desktop",
         {"fill 0 0 800 600 3A6EA5", "fill 40 40 480 360 FFFFFF", "fill 40 40 480 22 000080",
          "text 48 47 FFFFFF notes.txt - Editor"}},
        text,
        {"the text scrolled up a line, as a copy",
         {"scroll 44 66 472 330 0 -13", "fill 44 383 472 13 FFFFFF",
          "text 48 385 000000 a new last line"}},
        {"a cursor picture and a fill in one update",
         {"cursor 16 16 masked", "fill 600 420 150 100 E04040"}},
        {"an area moved down and right over itself", {"scroll 560 400 200 150 7 5"}},
    };
}

using PictureCase = std::tuple<Encoding, bool, bool>; // encoding, colour16, display565

class Picture : public testing::TestWithParam<PictureCase> {};

TEST_P(Picture, FrameBufferFollowsTheServerPixelForPixel) {
    auto [encoding, colour16, display565] = GetParam();
    Peer peer;
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, kWidth, kHeight, nullptr)) << peer.error;
    ASSERT_TRUE(command(&peer, std::string("encoding ") + encoding.name));
    {
        Harness h;
        Viewer v;
        v.encodingIndex = encoding.encodingIndex;
        v.copyRect = encoding.copyRect;
        v.colour16 = colour16;
        v.display565 = display565;
        ASSERT_TRUE(connectViewer(h, peer, v));
        for (const Step& step : script()) {
            SCOPED_TRACE(step.what);
            for (const std::string& line : step.commands)
                ASSERT_TRUE(command(&peer, line));
            ASSERT_TRUE(showsServerPicture(h, &peer, colour16));
        }
        EXPECT_EQ(session.cursorKind(), CursorKind::masked); // the masked cursor of the script
        // The encoding under test carried pixels; copies went as CopyRect only when asked.
        EXPECT_GT(sentRectangles(&peer, encoding.name), 0);
        EXPECT_EQ(sentRectangles(&peer, "copyrect") > 0, encoding.copyRect != 0);
        EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
    }
    stopPeer(&peer);
}

std::string pictureCaseName(const testing::TestParamInfo<PictureCase>& info) {
    auto [encoding, colour16, display565] = info.param;
    return std::string(encoding.name) + (colour16 ? "_16bit" : "_8bit") +
           (display565 ? "_565" : "_555");
}

INSTANTIATE_TEST_SUITE_P(Encodings, Picture,
                         testing::Combine(testing::ValuesIn(kEncodings), testing::Bool(),
                                          testing::Bool()),
                         pictureCaseName);

// 1024x768 with optimiseFor 0 is asked for at scale 3 and comes as 341x256.
// libvncserver confirms the size with DesktopSize, or with type 4 when the
// server is made to; either way the session goes on with the scaled picture.
TEST(PictureScaling, ScaledPictureArrivesAfterEitherConfirmation) {
    struct Case {
        const char* what;
        bool type4;
    } cases[] = {{"DesktopSize of the expected size", false}, {"ResizeFrameBuffer", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* type4[] = {"-type4-resize", nullptr};
        Peer peer;
        ASSERT_TRUE(
            startPeer(&peer, PeerKind::TestServer, 1024, 768, nullptr, c.type4 ? type4 : nullptr))
            << peer.error;
        {
            Harness h;
            Viewer v;
            v.colour16 = true;
            v.scaling = true;
            v.optimiseFor = 0;
            ASSERT_TRUE(connectViewer(h, peer, v));
            EXPECT_TRUE(showsServerPicture(h, &peer, true, true));
            EXPECT_EQ(session.remoteWidth(), 341);
            EXPECT_EQ(session.remoteHeight(), 256);
            ASSERT_TRUE(command(&peer, "fill 100 100 300 200 E04040"));
            ASSERT_TRUE(command(&peer, "text 120 120 FFFFFF scaled text"));
            EXPECT_TRUE(showsServerPicture(h, &peer, true, true));
            EXPECT_EQ(sentRectangles(&peer, "desktopsize") > 0, !c.type4);
            EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
        }
        stopPeer(&peer);
    }
}

TEST(PictureResize, DesktopSizeOfAnotherSizeEndsTheSession) {
    Peer peer;
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, kWidth, kHeight, nullptr)) << peer.error;
    {
        Harness h;
        ASSERT_TRUE(connectViewer(h, peer, Viewer{}));
        ASSERT_TRUE(showsServerPicture(h, &peer, false));
        ASSERT_TRUE(command(&peer, "resize 640 480"));
        EXPECT_TRUE(waitFor([&] { return h.errorsShown() > 0; }, kPictureWaitMs));
        EXPECT_EQ(h.lastError(), "Server display changed.");
    }
    stopPeer(&peer);
}

// While the server is paused the viewer can be seen between the resize and
// the full update that follows it.
TEST(PictureResize, ResizeFrameBufferIsFollowed) {
    const char* type4[] = {"-type4-resize", nullptr};
    Peer peer;
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, kWidth, kHeight, nullptr, type4))
        << peer.error;
    {
        Harness h;
        ASSERT_TRUE(connectViewer(h, peer, Viewer{}));
        ASSERT_TRUE(showsServerPicture(h, &peer, false));
        ASSERT_TRUE(waitFor([] { return session.viewerPage() == ViewerPage::remoteScreen; }));
        ASSERT_TRUE(command(&peer, "pause"));
        ASSERT_TRUE(command(&peer, "resize 640 480"));
        EXPECT_TRUE(
            waitFor([] { return session.remoteWidth() == 640 && session.remoteHeight() == 480; }));
        EXPECT_EQ(session.viewerPage(),
                  ViewerPage::startConnecting); // the connecting page shows the refresh
        EXPECT_FALSE(isIncremental(session.refreshPhase())); // so the next request is a full one
        ASSERT_TRUE(command(&peer, "resume"));
        EXPECT_TRUE(showsServerPicture(h, &peer, false));
        EXPECT_TRUE(waitFor([] { return session.viewerPage() == ViewerPage::remoteScreen; }));
        EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
    }
    stopPeer(&peer);
}

struct CursorGeometry {
    uint16_t width, height, hotX, hotY;
};

// The shape is written before cursorKind, without a lock, like the frame buffer.
__attribute__((no_sanitize("thread"))) CursorGeometry cursorGeometryNow() {
    return {cursorShape.cursorWidth, cursorShape.cursorHeight, cursorShape.cursorHotX,
            cursorShape.cursorHotY};
}

TEST(PictureCursor, ServerCursorPicturesGiveTheirKind) {
    struct Case {
        const char* command;
        int32_t kind;
        uint16_t width, height; // of a kept picture; its hot spot is the centre
    } cases[] = {
        {"cursor 16 16 opaque", 2, 16, 16},
        {"cursor 64 64 opaque", 0, 0, 0}, // 4,096 pixels: too large to keep
        {"cursor 24 8 masked", 1, 24, 8},
        {"cursor 0 0 none", 0, 0, 0},
        {"cursor 32 32 opaque", 2, 32, 32},
    };
    Peer peer;
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, kWidth, kHeight, nullptr)) << peer.error;
    {
        Harness h;
        Viewer v;
        v.colour16 = true;
        ASSERT_TRUE(connectViewer(h, peer, v));
        ASSERT_TRUE(showsServerPicture(h, &peer, true));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.command);
            ASSERT_TRUE(command(&peer, c.command));
            EXPECT_TRUE(waitFor([&] {
                return static_cast<int32_t>(session.cursorKind()) == c.kind || h.errorsShown() > 0;
            }));
            EXPECT_EQ(static_cast<int32_t>(session.cursorKind()), c.kind);
            if (c.kind == 0) continue;
            CursorGeometry shape = cursorGeometryNow();
            EXPECT_EQ(shape.width, c.width);
            EXPECT_EQ(shape.height, c.height);
            EXPECT_EQ(shape.hotX, c.width / 2);
            EXPECT_EQ(shape.hotY, c.height / 2);
        }
        EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
    }
    stopPeer(&peer);
}
} // namespace
