// The program a user runs, in its SDL window on an X server of its own (under
// run_under_xvfb.sh), driven as a person would with xdotool: the mouse as the
// stylus, the desktop keyboard for typing and the buttons. From the chooser
// to a live remote desktop on real servers, the button wizard of a first run,
// a wrong password, the host remembered by the next run and a saved
// connection picked from the list. Screenshots stay in the build tree.
#include "store/password_scramble.h"
#include "tests/peers/peers.h"
#include "tests/sdl/window_driver.h"
#include "tests/support/png_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
constexpr const char* kPassword = "secret";

class ViewerWindow : public WindowTest {};

TEST_F(ViewerWindow, ANewUserReachesTheDesktopOfOurServerAndControlsIt) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    const std::string host = "127.0.0.1:" + std::to_string(peer.port);
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    RgbImage image;
    v.key("Delete");
    v.type(host);
    ASSERT_TRUE(v.shot("chooser", &image));
    v.key("Return");
    v.type(kPassword);
    ASSERT_TRUE(v.shot("password-page", &image));
    v.key("Return");
    // No buttons.dat: the wizard asks for four buttons first.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(v.shot("wizard-start", &image));
    for (const char* button : {"F1", "F2", "F3"})
        v.button(button);
    ASSERT_TRUE(v.shot("wizard-last-step", &image));
    v.button("KP_Enter"); // the joypad centre: no quick-exit button
    EXPECT_TRUE(waitUntil([&] { return readFile(dir + "/buttons.dat") == kButtons; }, 5000));
    ASSERT_TRUE(waitUntil(
        [&] { return v.shot("desktop", &image) && showsTestPattern(image, 640, 480); }, 20000))
        << v.log();
    // The stylus points and clicks, the desktop keyboard types.
    v.tap(100, 60);
    std::string pointer;
    EXPECT_TRUE(waitUntil(
        [&] {
            pointer = ask(&peer, "pointer");
            int x = -1, y = -1, mask = -1, events = 0;
            sscanf(pointer.c_str(), "POINTER %d %d %d %d", &x, &y, &mask, &events);
            return std::abs(x - 200) <= 4 && std::abs(y - 120) <= 4 && events > 0;
        },
        5000))
        << pointer;
    // F1, the left mouse button the wizard was given, clicks there.
    output("xdotool keydown F1");
    EXPECT_TRUE(
        waitUntil([&] { return ask(&peer, "pointer").rfind("POINTER 200 120 1", 0) == 0; }, 5000))
        << ask(&peer, "pointer");
    output("xdotool keyup F1");
    EXPECT_TRUE(
        waitUntil([&] { return ask(&peer, "pointer").rfind("POINTER 200 120 0", 0) == 0; }, 5000));
    ask(&peer, "keys");
    v.type("hi");
    std::string keys; // gathered until all four have come
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::string reply = ask(&peer, "keys");
            if (reply.rfind("KEYS", 0) == 0) keys += reply.substr(4);
            return keys == " +68 -68 +69 -69";
        },
        5000))
        << keys;
    EXPECT_TRUE(v.quit()) << v.log();
    // config.txt holds the host for the next run.
    EXPECT_EQ(readFile(dir + "/config.txt").substr(10), host + std::string(1, '\0'));
}

TEST_F(ViewerWindow, TheNextRunRemembersTheHostAndAWrongPasswordShowsTheErrorPage) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    const std::string host = "127.0.0.1:" + std::to_string(peer.port);
    writeFile(dir + "/buttons.dat", kButtons);
    writeFile(dir + "/config.txt", "0000000000" + host + std::string(1, '\0'));
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    v.key("Return"); // the host as it was left
    v.type("wrong");
    v.key("Return");
    RgbImage image;
    // The error panel's grey face in the middle of the screen.
    auto panelFace = [&] {
        const uint32_t face = pagePixel(image, 100, 90);
        return channelGap(face, 0xCECACE, 16) < 4 && channelGap(face, 0xCECACE, 8) < 4 &&
               channelGap(face, 0xCECACE, 0) < 4;
    };
    ASSERT_TRUE(waitUntil([&] { return v.shot("error-page", &image) && panelFace(); }, 15000))
        << std::hex << pagePixel(image, 100, 90);
    v.tap(110, 145); // RETRY: back to the chooser, the host still typed
    v.key("Return");
    v.type(kPassword);
    v.key("Return");
    EXPECT_TRUE(waitUntil(
        [&] { return v.shot("desktop-again", &image) && showsTestPattern(image, 640, 480); },
        20000));
    EXPECT_TRUE(v.quit());
}

TEST_F(ViewerWindow, ASavedConnectionIsPickedFromTheList) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    const std::string host = "127.0.0.1:" + std::to_string(peer.port);
    writeFile(dir + "/buttons.dat", kButtons);
    auto record = [](const std::string& name, const std::string& h, const char* password) {
        std::string r = name + "\x7f" + "0000000000" + h;
        if (password) {
            uint8_t stored[kStoredPasswordSize];
            scramblePassword(h.c_str(), password, stored);
            // Appended, not "\x7f" + std::string(...): GCC 12 warns falsely about
            // that string insert (-Wrestrict, GCC bug 105329).
            r += '\x7f';
            r.append(reinterpret_cast<const char*>(stored), sizeof stored);
        }
        return r + "\r\n";
    };
    writeFile(dir + "/connections.txt", record("Office", "192.0.2.7:1", "other") +
                                            record("Demo server", host, kPassword) +
                                            record("Home", "192.0.2.9", nullptr) + '\0');
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    v.key("Tab");
    RgbImage image;
    ASSERT_TRUE(v.shot("connection-list", &image));
    v.tap(160, 128); // "Demo server", twice
    v.tap(160, 128);
    v.key("Return"); // the chooser shows its host; Return, and its password is there
    v.key("Return");
    EXPECT_TRUE(waitUntil(
        [&] { return v.shot("desktop-saved", &image) && showsTestPattern(image, 640, 480); },
        20000))
        << v.log();
    EXPECT_TRUE(v.quit());
}

// The X servers with their default settings, scaling on: TigerVNC refuses the
// scaling request and is connected to again without it. Each shows our test
// pattern on its root window.
class XServerWindow : public ViewerWindow, public testing::WithParamInterface<PeerKind> {};

bool writePattern(const std::string& path, int width, int height) {
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = testPatternPixel(x, y, width, height);
            ppm += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        }
    writeFile(path, ppm);
    return true;
}

TEST_P(XServerWindow, DefaultSettingsReachTheDesktopAndThePointerMovesIt) {
    if (!peerAvailable(GetParam())) GTEST_SKIP() << peerName(GetParam()) << " is not installed";
    ASSERT_TRUE(startPeer(&peer, GetParam(), 1024, 768, kPassword)) << peer.error;
    const std::string pattern = dir + "/pattern.ppm";
    ASSERT_TRUE(writePattern(pattern, 1024, 768));
    ASSERT_TRUE(showOnDisplay(&peer, pattern.c_str())) << peer.error;
    writeFile(dir + "/buttons.dat", kButtons);
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    logOn(v, "127.0.0.1:" + std::to_string(peer.port), kPassword);
    RgbImage image;
    const std::string shot = std::string("desktop-") + peerName(GetParam());
    ASSERT_TRUE(waitUntil(
        [&] { return v.shot(shot, &image) && showsTestPattern(image, 1024, 768); }, 30000))
        << v.log();
    // Moved over the remote screen, the stylus moves the X server's own
    // pointer (read with xdotool, which Xtightvnc's missing XTEST stops).
    if (GetParam() == PeerKind::TightVnc) return;
    const std::string where =
        "DISPLAY=:" + std::to_string(peer.display) + " xdotool getmouselocation";
    v.tap(160, 120);
    int x = -1, y = -1;
    EXPECT_TRUE(waitUntil(
        [&] {
            sscanf(output(where).c_str(), "x:%d y:%d", &x, &y);
            return std::abs(x - 514) <= 8 && std::abs(y - 385) <= 8;
        },
        10000))
        << "the X server's pointer is at " << x << ", " << y;
    EXPECT_TRUE(v.quit());
}

INSTANTIATE_TEST_SUITE_P(Servers, XServerWindow,
                         testing::Values(PeerKind::X11vnc, PeerKind::TigerVnc, PeerKind::TightVnc),
                         [](const testing::TestParamInfo<PeerKind>& info) {
                             return std::string(peerName(info.param));
                         });
} // namespace
