// The options menu, the settings menu and the chooser's settings overlay in
// the program's SDL window, driven with xdotool as a person would, against
// our libvncserver server: the zoom row and the picture it gives, UPDATING
// ALL against UPDATING VISIBLE in what the server sends, INVERT SCREEN,
// REDEFINE BUTTONS, EXIT PROGRAM, APPLY CHANGES for several encodings and
// both depths with the picture then equal to the server's, RECONNECT, NEW
// CONNECTION, and the overlay's settings on the next connection.
#include "tests/peers/peers.h"
#include "tests/sdl/window_driver.h"
#include "tests/support/client_tap.h"
#include "tests/support/png_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr const char* kPassword = "secret";
// Rows of the menus, page y inside their bands (both menus start at y 11,
// the overlay at 71); every row is tapped at x 160.
constexpr int kRowX = 160;
constexpr int kRedefineY = 11 + 7, kInvertY = 11 + 25, kZoomY = 11 + 97, kUpdatingY = 11 + 115;
constexpr int kConnectionY = 11 + 133, kExitProgramY = 11 + 187;
constexpr int kEncodingY = 11 + 26, kColourY = 11 + 46, kOptimiseY = 11 + 66, kApplyY = 11 + 86,
              kReconnectY = 11 + 106;
constexpr int kNewConnectionY = 11 + 126, kCopyFromServerY = 11 + 146, kMinRefreshY = 11 + 186,
              kExitSettingsY = 11 + 206;
constexpr int kOverlayEncodingY = 71 + 26, kOverlayColourY = 71 + 46, kOverlayExitY = 71 + 86;
constexpr int kSpinnerPlusX = 290;
constexpr int kF1KeyX = 59, kF1KeyY = 150; // the on-screen keyboard's F1, on the chooser

// The test server's count of rectangles sent in one encoding, from "stats".
int sent(Peer* peer, const char* encoding) {
    const std::string stats = ask(peer, "stats");
    const std::string key = std::string(" ") + encoding + "=";
    const size_t at = stats.find(key);
    return at == std::string::npos ? -1 : atoi(stats.c_str() + at + key.size());
}

// The red ramp's rise across the middle row, from page x 10 to 310: how much
// of the remote screen's width the page shows.
int redSpan(const RgbImage& image) {
    return static_cast<int>((pagePixel(image, 310, 120) >> 16) & 255) -
           static_cast<int>((pagePixel(image, 10, 120) >> 16) & 255);
}

// Every page pixel equals the server's (its own dump, as PPM) within the
// channel error of the pixel format, but for the few the cursor covers.
testing::AssertionResult equalsServer(Peer* peer, const RgbImage& image, const std::string& dump,
                                      int tolerance) {
    if (ask(peer, ("dump " + dump).c_str()) != "OK") return testing::AssertionFailure() << "dump";
    const std::string ppm = readFile(dump);
    const size_t body = ppm.size() - 320 * 240 * 3;
    if (ppm.size() < 320 * 240 * 3) return testing::AssertionFailure() << "short dump";
    int differ = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const size_t i = body + (static_cast<size_t>(y) * 320 + x) * 3;
            const uint32_t want = static_cast<uint8_t>(ppm[i]) << 16 |
                                  static_cast<uint8_t>(ppm[i + 1]) << 8 |
                                  static_cast<uint8_t>(ppm[i + 2]);
            const uint32_t got = pagePixel(image, x, y);
            for (int shift : {16, 8, 0})
                if (channelGap(want, got, shift) > tolerance) {
                    ++differ;
                    break;
                }
        }
    if (differ <= 400) return testing::AssertionSuccess(); // the cursor and the busy mark
    return testing::AssertionFailure() << differ << " pixels differ from the server's";
}

// JPEG is lossy: the page against the server's dump (PPM) as a PSNR over all
// three channels, the bound the JPEG end-to-end tests use. The arrow, with
// the pointer kept at the top-left corner, is left out.
constexpr double kMinPsnr = 30;
constexpr int kArrowSide = 24;
testing::AssertionResult nearServer(Peer* peer, const RgbImage& image, const std::string& dump) {
    if (ask(peer, ("dump " + dump).c_str()) != "OK") return testing::AssertionFailure() << "dump";
    const std::string ppm = readFile(dump);
    if (ppm.size() < 320 * 240 * 3) return testing::AssertionFailure() << "short dump";
    const size_t body = ppm.size() - 320 * 240 * 3;
    double squares = 0;
    long samples = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            if (x < kArrowSide && y < kArrowSide) continue;
            const size_t i = body + (static_cast<size_t>(y) * 320 + x) * 3;
            const uint32_t got = pagePixel(image, x, y);
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<uint8_t>(ppm[i + c]) -
                                 static_cast<double>((got >> (16 - 8 * c)) & 255);
                squares += d * d;
                ++samples;
            }
        }
    const double mse = squares / static_cast<double>(samples);
    const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    if (psnr >= kMinPsnr) return testing::AssertionSuccess() << "PSNR " << psnr;
    return testing::AssertionFailure() << "PSNR " << psnr << " dB";
}

class MenusWindow : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeFile(dir + "/buttons.dat", kButtons);
    }
    // Our server at the size, the viewer logged on to it and its picture up.
    // Unscaled, the remote screen is the server's own size; scaled, the
    // server makes it smaller first.
    void connect(Viewer& v, int width, int height, bool scaled = true,
                 const std::function<bool(const RgbImage&)>& shown = {}) {
        ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, width, height, kPassword)) << peer.error;
        ASSERT_TRUE(v.start());
        v.key("Delete");
        v.type("127.0.0.1:" + std::to_string(peer.port));
        v.key("Return");
        if (!scaled) v.key("Right"); // "Scaling off"
        v.type(kPassword);
        v.key("Return");
        RgbImage image;
        ASSERT_TRUE(waitUntil(
            [&] {
                return shot(v, "desktop", &image) &&
                       (shown ? shown(image) : showsTestPattern(image, width, height));
            },
            20000))
            << v.log();
    }
    // A row tapped twice: marked, then done.
    static void choose(Viewer& v, int y) {
        v.tap(kRowX, y);
        v.tap(kRowX, y);
    }
    static void options(Viewer& v) { v.button("F3"); }
    // Screenshots named after the case, which runs beside the others.
    static bool shot(const Viewer& v, const std::string& name, RgbImage* image) {
        return v.shot(std::string("menus-") +
                          testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                          name,
                      image);
    }
};

TEST_F(MenusWindow, TheZoomRowCyclesAndThePictureFollowsEachMode) {
    Viewer v(dir);
    ASSERT_NO_FATAL_FAILURE(connect(v, 1024, 768, false));
    RgbImage image;
    struct Step {
        const char* mode;
        int span; // red rise over 300 page pixels: 300 of 1024 remote pixels, or 600, or all
    } steps[] = {{"nozoom", 75}, {"zoom", 150}, {"fullscreen", 239}};
    bool byKeys = false;
    for (const Step& s : steps) {
        options(v);
        if (byKeys) { // the desktop keys: down to the sixth row, Return acts on it
            for (int i = 0; i < 6; ++i)
                v.key("Down");
            v.key("Return");
        } else {
            choose(v, kZoomY);
        }
        byKeys = !byKeys;
        ASSERT_TRUE(shot(v, std::string("options-") + s.mode, &image));
        v.key("Escape");
        EXPECT_TRUE(waitUntil(
            [&] {
                return shot(v, std::string("view-") + s.mode, &image) &&
                       std::abs(redSpan(image) - s.span) <= 40;
            },
            10000))
            << s.mode << ": red rises by " << redSpan(image);
    }
    EXPECT_TRUE(showsTestPattern(image, 1024, 768));
    EXPECT_TRUE(v.quit()) << v.log();
}

// NO ZOOM shows a part: with UPDATING VISIBLE a change elsewhere is not
// sent; UPDATING ALL asks for the whole screen and gets it.
TEST_F(MenusWindow, UpdatingAllAsksForTheWholeScreenAndVisibleOnlyForThePartShown) {
    Viewer v(dir);
    ASSERT_NO_FATAL_FAILURE(connect(v, 1024, 768, false));
    options(v);
    choose(v, kZoomY); // NO ZOOM, centred on the pointer
    v.key("Escape");
    v.tap(2, 2); // the pointer to the top-left corner: the view stays away from the bottom right
    // Five changes off the screen, each in a colour of its own, half a second apart.
    auto changesSent = [&](int first) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int before = sent(&peer, "tight");
        for (int i = 0; i < 5; ++i) {
            const std::string fill = "fill 960 700 40 40 " + std::to_string(100000 + first + i);
            EXPECT_EQ(ask(&peer, fill.c_str()), "OK");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return sent(&peer, "tight") - before;
    };
    EXPECT_LE(changesSent(0), 1) << "the unseen changes were sent";
    options(v);
    choose(v, kUpdatingY); // UPDATING ALL
    v.key("Escape");
    EXPECT_GE(changesSent(10), 5) << "the changes were not all sent";
    EXPECT_EQ(readFile(dir + "/config.txt")[8], '0'); // kept for the next run
    EXPECT_TRUE(v.quit());
}

TEST_F(MenusWindow, InvertScreenTurnsThePictureAndExitProgramEndsWithStatusZero) {
    Viewer v(dir);
    ASSERT_NO_FATAL_FAILURE(connect(v, 640, 480));
    options(v);
    choose(v, kInvertY);
    RgbImage image;
    // Turned: red falls from left to right and green from top to bottom.
    auto turned = [&] {
        const uint32_t left = pagePixel(image, 20, 120), right = pagePixel(image, 300, 120);
        const uint32_t top = pagePixel(image, 160, 20), bottom = pagePixel(image, 160, 220);
        return ((left >> 16) & 255) > ((right >> 16) & 255) + 150 &&
               ((top >> 8) & 255) > ((bottom >> 8) & 255) + 150;
    };
    EXPECT_TRUE(waitUntil([&] { return shot(v, "inverted", &image) && turned(); }, 10000));
    // The menu is turned too, and taps follow it: EXIT PROGRAM is now near the top.
    options(v);
    ASSERT_TRUE(shot(v, "inverted-options", &image));
    choose(v, 239 - kExitProgramY);
    int status = -1;
    ASSERT_TRUE(v.ended(10000, &status)) << v.log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(dir + "/config.txt")[2], '1');
}

TEST_F(MenusWindow, RedefineButtonsRunsTheWizardAndReturnsToTheDesktop) {
    Viewer v(dir);
    ASSERT_NO_FATAL_FAILURE(connect(v, 640, 480));
    options(v);
    choose(v, kRedefineY);
    RgbImage image;
    ASSERT_TRUE(shot(v, "wizard-again", &image));
    for (const char* button : {"F4", "F5", "F6"})
        v.button(button);
    v.button("KP_Enter");
    const std::string redefined("\xff\xff\xc4\x00\xc5\x00\xc6\x00\xff\xff", 10);
    EXPECT_TRUE(waitUntil([&] { return readFile(dir + "/buttons.dat") == redefined; }, 5000));
    EXPECT_TRUE(waitUntil(
        [&] {
            return shot(v, "desktop-after-wizard", &image) && showsTestPattern(image, 640, 480);
        },
        20000))
        << v.log();
    // F6 is the options button now: the menu's grey face shows.
    v.button("F6");
    ASSERT_TRUE(shot(v, "options-by-f6", &image));
    EXPECT_LT(channelGap(pagePixel(image, 90, 60), 0xCECACE, 8), 8);
    EXPECT_TRUE(v.quit());
}

// For each choice the renegotiation sends the encoding the server then uses,
// and the picture equals the server's.
TEST_F(MenusWindow, ApplyChangesRenegotiatesAndThePictureEqualsTheServers) {
    Viewer v(dir);
    // The remote screen as large as the page: every pixel is compared. The
    // arrow at the pointer covers some of them.
    const std::string dump = dir + "/server.ppm";
    ASSERT_NO_FATAL_FAILURE(connect(v, 320, 240, true, [&](const RgbImage& image) {
        return equalsServer(&peer, image, dump, 80);
    }));
    struct Case {
        int encodingTaps; // second taps on the encoding row from the last choice
        bool toggleDepth;
        const char* encoding; // the server's count that must grow
        bool sixteen;
        const char* jpeg = nullptr; // the JPEG quality chosen, compared by PSNR
    } cases[] = {
        {5, true, "zlib", true},     // TIGHT No JPG -> ZLIB, 16 bit
        {2, false, "hextile", true}, // ZLIB HEXTILE (counted as hextile) -> HEXTILE
        {1, true, "corre", false},   // CORRE, 8 bit
        {1, false, "rre", false},
        {1, true, "raw", true},
        {1, false, "tight", true}, // back to TIGHT No JPG
        // Each JPEG quality in turn, one step further along the row each.
        {1, false, "tight", true, "high"},
        {1, false, "tight", true, "medium"},
        {1, false, "tight", true, "low"},
        {1, false, "tight", true, "maxspeed"},
    };
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.encoding) + (c.jpeg ? std::string("-") + c.jpeg : "");
        SCOPED_TRACE(name);
        options(v);
        choose(v, kConnectionY);
        v.tap(kRowX, kEncodingY);
        for (int i = 0; i < c.encodingTaps; ++i)
            v.tap(kRowX, kEncodingY);
        if (c.toggleDepth) choose(v, kColourY);
        RgbImage image;
        ASSERT_TRUE(shot(v, "settings-" + name, &image));
        choose(v, kApplyY);
        v.tap(2, 2); // the pointer out of the way (the bottom-right corner cancels connecting)
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int before = sent(&peer, c.encoding);
        // A new picture, so that the chosen encoding has something to send.
        // RRE pays only on flat areas: the server sends a photograph as raw instead.
        const std::string change = std::string(c.encoding) == "rre"
                                       ? "fill 40 30 200 120 3060C0"
                                       : "photo 0 0 320 240 " + std::to_string(&c - cases);
        ASSERT_EQ(ask(&peer, change.c_str()), "OK");
        EXPECT_TRUE(waitUntil([&] { return sent(&peer, c.encoding) > before; }, 10000))
            << ask(&peer, "stats");
        ASSERT_EQ(ask(&peer, "sync"), "OK");
        const int tolerance = c.sixteen ? 12 : 80;
        auto matches = [&] {
            return c.jpeg ? nearServer(&peer, image, dump)
                          : equalsServer(&peer, image, dump, tolerance);
        };
        EXPECT_TRUE(
            waitUntil([&] { return shot(v, "applied-" + name, &image) && matches(); }, 10000))
            << matches().message();
    }
    EXPECT_TRUE(v.quit()) << v.log();
}

// The size of the picture the server sends the viewer, from the header of
// its "dumpclient" PPM: what the last SetScale it took asked for.
std::string clientSize(Peer* peer, const std::string& dump) {
    if (ask(peer, ("dumpclient " + dump).c_str()) != "OK") return "no dump";
    int w = 0, h = 0;
    if (sscanf(readFile(dump).c_str(), "P6 %d %d", &w, &h) != 2) return "bad dump";
    return std::to_string(w) + "x" + std::to_string(h);
}

// A new optimisation target, applied, sends SetScale for the new factor: the
// server then sends a picture of the new size and the page shows that
// geometry. NO ZOOM shows the remote pixels one to one, so the red ramp's
// rise over 300 page pixels tells the remote width; a remote screen of VGA
// size or less goes back to FULL SCREEN.
TEST_F(MenusWindow, AnOptimisationChangeRescalesTheRemoteScreen) {
    Viewer v(dir);
    const std::string dump = dir + "/client.ppm";
    ASSERT_NO_FATAL_FAILURE(connect(v, 1280, 1024));
    EXPECT_EQ(clientSize(&peer, dump), "640x512"); // OPTIMUM QUALITY, the default
    options(v);
    choose(v, kZoomY); // NO ZOOM
    v.key("Escape");
    struct Step {
        const char* target;
        const char* size; // the picture the server then sends
        int span;         // red rise over 300 page pixels
    } steps[] = {
        {"highest", "1280x1024", 60}, // 1:1, 300 of 1280 pixels
        {"speed", "320x256", 239},    // scaled by 4, too small for NO ZOOM: the whole width
        {"quality", "640x512", 239},  // by 2, still FULL SCREEN
    };
    RgbImage image;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.target);
        options(v);
        choose(v, kConnectionY);
        choose(v, kOptimiseY);
        ASSERT_TRUE(shot(v, std::string("settings-") + s.target, &image));
        choose(v, kApplyY);
        v.tap(2, 2);
        EXPECT_TRUE(waitUntil([&] { return clientSize(&peer, dump) == s.size; }, 10000))
            << clientSize(&peer, dump);
        EXPECT_TRUE(waitUntil(
            [&] {
                return shot(v, std::string("applied-") + s.target, &image) &&
                       std::abs(redSpan(image) - s.span) <= 20;
            },
            10000))
            << "red rises by " << redSpan(image);
    }
    // FULL SCREEN again, once the whole picture is in.
    EXPECT_TRUE(waitUntil(
        [&] { return shot(v, "last", &image) && showsTestPattern(image, 1280, 1024); }, 10000));
    EXPECT_TRUE(v.quit()) << v.log();
}

TEST_F(MenusWindow, ReconnectAndNewConnection) {
    Viewer v(dir);
    ASSERT_NO_FATAL_FAILURE(connect(v, 640, 480));
    // The spinner: from 0.0 s up three steps, kept in config.txt.
    options(v);
    choose(v, kConnectionY);
    v.tap(kRowX, kMinRefreshY);
    for (int i = 0; i < 3; ++i)
        v.tap(kSpinnerPlusX, kMinRefreshY);
    RgbImage image;
    ASSERT_TRUE(shot(v, "spinner", &image));
    choose(v, kReconnectY);
    EXPECT_TRUE(waitUntil([&] { return ask(&peer, "clients") == "CLIENTS 1"; }, 5000));
    EXPECT_TRUE(waitUntil(
        [&] { return shot(v, "reconnected", &image) && showsTestPattern(image, 640, 480); }, 20000))
        << v.log();
    EXPECT_TRUE(waitUntil([&] { return readFile(dir + "/config.txt")[9] == 32 + 3; }, 5000));
    // NEW CONNECTION: back to the chooser, the host still typed.
    options(v);
    choose(v, kConnectionY);
    choose(v, kNewConnectionY);
    EXPECT_TRUE(waitUntil([&] { return ask(&peer, "clients") == "CLIENTS 0"; }, 10000));
    ASSERT_TRUE(shot(v, "new-connection", &image));
    v.key("Return");
    v.type(kPassword);
    v.key("Return");
    EXPECT_TRUE(waitUntil(
        [&] { return shot(v, "connected-again", &image) && showsTestPattern(image, 640, 480); },
        20000))
        << v.log();
    EXPECT_TRUE(v.quit());
}

// A copy from a server without file transfer: the server drops the
// connection at the access check, and the viewer says so instead of quietly
// connecting again; RETRY goes back to the chooser, from which it connects
// again as ever.
TEST_F(MenusWindow, ACopyTheServerDropsIsReportedAndRetryConnectsAgain) {
    Viewer v(dir);
    ASSERT_NO_FATAL_FAILURE(connect(v, 640, 480));
    options(v);
    choose(v, kConnectionY);
    choose(v, kCopyFromServerY);
    RgbImage image;
    // The grey face of a panel at the page point.
    auto panelFace = [&](int x, int y) {
        const uint32_t p = pagePixel(image, x, y);
        return channelGap(p, 0xCECACE, 16) < 8 && channelGap(p, 0xCECACE, 8) < 8 &&
               channelGap(p, 0xCECACE, 0) < 8;
    };
    ASSERT_TRUE(
        waitUntil([&] { return shot(v, "copy-page", &image) && panelFace(100, 90); }, 5000));
    // RETRY, on the panel's last line.
    bool retried = false;
    for (int y = 120; y < 160 && !retried; y += 4) {
        v.tap(110, y);
        retried = shot(v, "after-retry", &image) && !panelFace(100, 90);
    }
    ASSERT_TRUE(retried);
    v.key("Return");
    v.type(kPassword);
    v.key("Return");
    // Blue half way: the pattern's blue is near 0 or 255 in any pixel format.
    ASSERT_EQ(ask(&peer, "fill 0 0 640 480 808080"), "OK");
    auto filled = [&] {
        const uint32_t blue = pagePixel(image, 40, 200) & 255;
        return blue > 60 && blue < 200;
    };
    EXPECT_TRUE(waitUntil([&] { return shot(v, "after-copy", &image) && filled(); }, 20000))
        << std::hex << pagePixel(image, 40, 200) << "\n"
        << v.log();
    EXPECT_TRUE(v.quit());
}

// The first SetPixelFormat's bits per pixel and the first SetEncodings' list
// in what the viewer sent: RFB 3.3, the version line and the 16-byte VNC
// response, then ClientInit.
struct FirstSettings {
    int bitsPerPixel = -1;
    std::vector<int32_t> encodings;
};
FirstSettings firstSettings(const std::vector<uint8_t>& stream) {
    constexpr size_t kPixelFormat = 12 + 16 + 1, kEncodings = kPixelFormat + 20;
    FirstSettings f;
    if (stream.size() < kEncodings + 4 || stream[kPixelFormat] != 0 || stream[kEncodings] != 2)
        return f;
    f.bitsPerPixel = stream[kPixelFormat + 4];
    const size_t count = stream[kEncodings + 2] << 8 | stream[kEncodings + 3];
    for (size_t i = 0; i < count && kEncodings + 8 + 4 * i <= stream.size(); ++i) {
        const uint8_t* e = &stream[kEncodings + 4 + 4 * i];
        f.encodings.push_back(static_cast<int32_t>(static_cast<uint32_t>(e[0]) << 24 | e[1] << 16 |
                                                   e[2] << 8 | e[3]));
    }
    return f;
}

// ZLIB and 16-bit pixels chosen on the chooser reach the connection made
// next, its SetPixelFormat and SetEncodings, and config.txt.
TEST_F(MenusWindow, TheChoosersOverlayReachesTheNextConnection) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    ClientTap tap;
    ASSERT_TRUE(tap.start(peer.port));
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    v.tap(kF1KeyX, kF1KeyY);
    RgbImage image;
    ASSERT_TRUE(shot(v, "overlay", &image));
    v.tap(kRowX, kOverlayEncodingY);
    for (int i = 0; i < 5; ++i)
        v.tap(kRowX, kOverlayEncodingY);
    choose(v, kOverlayColourY);
    ASSERT_TRUE(shot(v, "overlay-changed", &image));
    choose(v, kOverlayExitY);
    logOn(v, "127.0.0.1:" + std::to_string(tap.port()), kPassword);
    // 16-bit pixels: the red ramp shows more than the eight steps of 8-bit pixels.
    auto reds = [&] {
        std::set<uint32_t> seen;
        for (int x = 0; x < 320; ++x)
            seen.insert(pagePixel(image, x, 120) >> 16);
        return seen.size();
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            return shot(v, "overlay-desktop", &image) && showsTestPattern(image, 640, 480) &&
                   reds() > 16;
        },
        20000))
        << reds() << " reds; " << v.log();
    EXPECT_GT(sent(&peer, "zlib"), 0);
    EXPECT_EQ(sent(&peer, "tight"), 0);
    const std::vector<TappedConnection> seen = tap.connections();
    ASSERT_FALSE(seen.empty());
    for (const TappedConnection& c : seen) {
        const FirstSettings first = firstSettings(c.fromClient);
        EXPECT_EQ(first.bitsPerPixel, 16) << c.fromClient.size() << " bytes";
        // CopyRect (1) leads while it is enabled; then the chosen encoding.
        const auto chosen = std::find_if(first.encodings.begin(), first.encodings.end(),
                                         [](int32_t e) { return e != 1; });
        ASSERT_NE(chosen, first.encodings.end());
        EXPECT_EQ(*chosen, 6);                                                       // Zlib
        EXPECT_EQ(std::count(first.encodings.begin(), first.encodings.end(), 7), 0); // no Tight
    }
    const std::string config = readFile(dir + "/config.txt");
    ASSERT_GE(config.size(), 10u);
    EXPECT_EQ(config[0] & 7, 1);        // ZLIB
    EXPECT_EQ((config[0] >> 3) & 1, 1); // 16-bit pixels
    EXPECT_TRUE(v.quit());
}
} // namespace
