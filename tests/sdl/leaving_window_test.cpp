// Leaving, reconnecting and remembering, in the program's SDL window (under
// run_under_xvfb.sh) driven as a person would: the host given on the command
// line remembered once it worked, the way back after the server went away,
// the first run without a word, the desktop's SIGTERM in every state, a window
// that keeps drawing without the focus and stops while it is hidden, a second
// start, and the server's reason for refusing every security type we speak.
#include "tests/peers/peers.h"
#include "tests/sdl/window_driver.h"
#include "tests/support/png_file.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {
constexpr const char* kPassword = "secret";
constexpr int kRowX = 160, kConnectionY = 11 + 133, kNewConnectionY = 11 + 126;
constexpr uint32_t kPanelFace = 0xCECACE;

bool near(uint32_t got, uint32_t want) {
    return channelGap(got, want, 16) < 40 && channelGap(got, want, 8) < 40 &&
           channelGap(got, want, 0) < 40;
}

// The chooser's hint line, below the host: "Tap Escape to retry current
// settings", "Tap Tab for Connections" or "Tap enter when your Host:Port is correct".
std::vector<uint32_t> hintLine(const RgbImage& image) {
    std::vector<uint32_t> pixels;
    for (int y = 126; y < 137; ++y)
        for (int x = 0; x < 232; ++x)
            pixels.push_back(pagePixel(image, x, y));
    return pixels;
}

std::string hostOf(const Peer& peer) {
    return "127.0.0.1:" + std::to_string(peer.port);
}

class LeavingWindow : public WindowTest {
  protected:
    static void choose(Viewer& v, int y) {
        v.tap(kRowX, y);
        v.tap(kRowX, y);
    }
    bool shot(const Viewer& v, const std::string& name, RgbImage* image) const {
        return v.shot(std::string("leaving-") +
                          testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                          name,
                      image);
    }
    // The error panel's grey face at page (100, y): 90 is inside every panel.
    bool errorPage(const Viewer& v, const std::string& name, RgbImage* image, int y = 90) const {
        return shot(v, name, image) && near(pagePixel(*image, 100, y), kPanelFace);
    }
    bool desktop(const Viewer& v, const std::string& name, RgbImage* image) const {
        return waitUntil([&] { return shot(v, name, image) && showsTestPattern(*image, 640, 480); },
                         20000);
    }
};

TEST_F(LeavingWindow, TheHostGivenOnTheCommandLineIsRememberedOnceItWorked) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    writeFile(dir + "/buttons.dat", kButtons);
    const std::string old = "0000000000192.0.2.1:1" + std::string(1, '\0');
    writeFile(dir + "/config.txt", old);
    {
        Viewer v(dir); // a host that is never connected to is not remembered
        ASSERT_TRUE(v.start({"--host", "127.0.0.1:1"}));
        EXPECT_TRUE(v.quit()) << v.log();
        EXPECT_EQ(readFile(dir + "/config.txt"), old);
    }
    Viewer v(dir);
    ASSERT_TRUE(v.start({"--host", hostOf(peer)}));
    v.key("Return");
    v.type(kPassword);
    v.key("Return");
    RgbImage image;
    ASSERT_TRUE(desktop(v, "desktop", &image)) << v.log();
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(dir + "/config.txt").substr(10) == hostOf(peer) + '\0'; }, 5000));
    EXPECT_TRUE(v.quit());
}

// The server goes away: the viewer connects again by itself at once, with an
// alert (which must not fill the terminal where there is no sound device);
// when that fails the error page's RETRY leads to the chooser, whose Escape
// does nothing, as its hint line says. After NEW CONNECTION it offers
// Escape, which connects again without the password page.
TEST_F(LeavingWindow, AfterTheServerWentAwayRetryLeadsToTheChooserAndNewConnectionToEscape) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    const uint16_t port = peer.port;
    writeFile(dir + "/buttons.dat", kButtons);
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    RgbImage image;
    ASSERT_TRUE(shot(v, "first-chooser", &image));
    const std::vector<uint32_t> enterHint = hintLine(image);
    logOn(v, hostOf(peer), kPassword);
    ASSERT_TRUE(desktop(v, "desktop", &image)) << v.log();
    stopPeer(&peer);
    ASSERT_TRUE(waitUntil([&] { return errorPage(v, "server-gone", &image); }, 20000)) << v.log();
    EXPECT_EQ(v.log().find("ALSA"), std::string::npos) << v.log();
    v.tap(110, 152); // RETRY, under "Unable to connect to server." on two lines
    ASSERT_TRUE(shot(v, "chooser-after-retry", &image));
    EXPECT_EQ(hintLine(image), enterHint);
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword, nullptr, port))
        << peer.error;
    v.key("Escape");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(ask(&peer, "clients"), "CLIENTS 0");
    v.key("Return"); // the host is still typed; the password is asked for again
    v.type(kPassword);
    v.key("Return");
    ASSERT_TRUE(desktop(v, "desktop-again", &image)) << v.log();
    v.button("F3"); // the options menu, CONNECTION, NEW CONNECTION
    choose(v, kConnectionY);
    choose(v, kNewConnectionY);
    ASSERT_TRUE(waitUntil([&] { return ask(&peer, "clients") == "CLIENTS 0"; }, 10000));
    ASSERT_TRUE(shot(v, "chooser-after-new-connection", &image));
    EXPECT_NE(hintLine(image), enterHint);
    v.key("Escape");
    EXPECT_TRUE(desktop(v, "desktop-by-escape", &image)) << v.log();
    EXPECT_TRUE(v.quit());
}

// A first run has no config.txt and says nothing; one that cannot be read says so.
TEST_F(LeavingWindow, OnlyAConfigFileThatCannotBeReadIsReported) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        bool reported;
    } cases[] = {
        {"none", [](const std::string&) {}, false},
        {"empty", [](const std::string& d) { writeFile(d + "/config.txt", ""); }, true},
        {"a folder",
         [](const std::string& d) { std::filesystem::create_directory(d + "/config.txt"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string own = dir + "/" + c.what;
        std::filesystem::create_directories(own);
        c.make(own);
        Viewer v(own);
        ASSERT_TRUE(v.start());
        EXPECT_TRUE(v.quit());
        const bool reported = v.log().find("Error: Unable to read config file, will continue "
                                           "with defaults.") != std::string::npos;
        EXPECT_EQ(reported, c.reported) << v.log();
    }
}

// A session's logout sends SIGTERM: the program ends with 0 at once wherever it
// is, also while a message box runs its own loop.
TEST_F(LeavingWindow, SigtermEndsTheProgramInEveryState) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    const std::string box = R"(xwininfo -root -children | grep -c '"Error":')";
    const struct {
        const char* what;
        std::function<bool(Viewer&)> reach;
        bool messageBoxes = false;
    } cases[] = {
        {"chooser", [](Viewer&) { return true; }},
        {"message box",
         [&](Viewer&) { return waitUntil([&] { return output(box) == "1"; }, 10000); }, true},
        {"connected",
         [&](Viewer& v) {
             RgbImage image;
             logOn(v, hostOf(peer), kPassword);
             return desktop(v, "connected", &image);
         }},
        {"error page",
         [&](Viewer& v) {
             RgbImage image;
             logOn(v, hostOf(peer), "wrong");
             return waitUntil([&] { return errorPage(v, "error-page", &image); }, 15000);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string own = dir + "/" + c.what;
        std::filesystem::create_directories(own);
        writeFile(own + "/buttons.dat", kButtons);
        if (c.messageBoxes) writeFile(own + "/config.txt", ""); // one that cannot be read
        Viewer v(own);
        v.messageBoxes = c.messageBoxes;
        ASSERT_TRUE(v.start());
        ASSERT_TRUE(c.reach(v)) << v.log();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(v.quit()) << v.log();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // With it, the box that SDL shows from a process of its own.
        EXPECT_TRUE(waitUntil([&] { return output(box) == "0"; }, 2000));
    }
}

// Another window takes the focus: the picture goes on changing, and the held
// mouse button is let go. Hidden, the window is drawn no more and asks for
// no updates; shown again, it shows what changed meanwhile.
TEST_F(LeavingWindow, AWindowWithoutTheFocusKeepsDrawingAndAHiddenOneStops) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    writeFile(dir + "/buttons.dat", kButtons);
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    logOn(v, hostOf(peer), kPassword);
    RgbImage image;
    ASSERT_TRUE(desktop(v, "desktop", &image)) << v.log();
    const std::string window = output("xdotool search --name KestrelHIRES | head -n1");
    auto shows = [&](const std::string& name, uint32_t colour) {
        return waitUntil(
            // Away from the cursor, at the remote corner or where the mouse is.
            [&] { return shot(v, name, &image) && near(pagePixel(image, 60, 200), colour); },
            10000);
    };
    auto mask = [&] {
        int x, y, buttons = -1, events;
        sscanf(ask(&peer, "pointer").c_str(), "POINTER %d %d %d %d", &x, &y, &buttons, &events);
        return buttons;
    };
    output("xdotool keydown F1"); // the left mouse button, held
    EXPECT_TRUE(waitUntil([&] { return mask() == 1; }, 5000));
    output("xdotool search --maxdepth 0 --name '' windowfocus %1"); // the root window's
    EXPECT_TRUE(waitUntil([&] { return mask() == 0; }, 5000));
    output("xdotool keyup F1");
    ASSERT_EQ(ask(&peer, "fill 0 0 640 480 FF0000"), "OK");
    EXPECT_TRUE(shows("unfocused-red", 0xFF0000));
    output("xdotool windowunmap --sync " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ask(&peer, "requests"); // any sent before it was hidden
    ASSERT_EQ(ask(&peer, "fill 0 0 640 480 0000FF"), "OK");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(ask(&peer, "requests"), "REQUESTS");
    output("xdotool windowmap --sync " + window);
    EXPECT_TRUE(shows("shown-blue", 0x0000FF));
    EXPECT_TRUE(v.quit());
}

TEST_F(LeavingWindow, ASecondStartSaysTheFirstWasBroughtToTheFront) {
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    const std::string second = output("KESTREL_CONFIG_DIR='" + dir + "' timeout 10 " +
                                      KESTREL_PROGRAM + " --stderr-messages 2>&1; echo status $?");
    EXPECT_EQ(second, "kestrel: a viewer is already running on this desktop; its window was "
                      "brought to the front.\nstatus 0");
    EXPECT_TRUE(v.quit());
}

// A server of our own that offers no security type and gives its reason: the
// version, then type 0 and the reason's length and bytes.
class RefusingServer {
  public:
    explicit RefusingServer(std::string reason) : reason_(std::move(reason)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), size) != 0 || listen(listener_, 1) ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size))
            return;
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RefusingServer() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        if (thread_.joinable()) thread_.join();
    }
    uint16_t port = 0;

  private:
    void serve() {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        char version[12];
        std::string out = "RFB 003.008\n";
        send(client, out.data(), out.size(), MSG_NOSIGNAL);
        if (recv(client, version, sizeof version, MSG_WAITALL) == sizeof version) {
            const uint32_t n = static_cast<uint32_t>(reason_.size());
            out = std::string(4, '\0') +
                  std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                              static_cast<char>(n >> 8), static_cast<char>(n)} +
                  reason_;
            send(client, out.data(), out.size(), MSG_NOSIGNAL);
        }
        close(client);
    }
    std::string reason_;
    int listener_ = -1;
    std::thread thread_;
};

// "Authentication refused." with the server's reason under it, printable and
// cut to the panel: TigerVNC that offers only TLS, and a hostile megabyte.
TEST_F(LeavingWindow, TheServersReasonForRefusingIsShownUnderTheRefusal) {
    writeFile(dir + "/buttons.dat", kButtons);
    RgbImage image;
    {
        RefusingServer server("\x1b[31mgo away " + std::string(1 << 20, 'x'));
        ASSERT_NE(server.port, 0);
        Viewer v(dir);
        ASSERT_TRUE(v.start());
        logOn(v, "127.0.0.1:" + std::to_string(server.port), kPassword);
        // Five lines of reason: the panel reaches up to row 55.
        EXPECT_TRUE(waitUntil([&] { return errorPage(v, "hostile", &image, 58); }, 15000));
        EXPECT_TRUE(v.quit());
    }
    if (!peerAvailable(PeerKind::TigerVnc)) GTEST_SKIP() << "Xtigervnc is not installed";
    // Xtigervnc as the peers start it, but offering TLS only.
    const int display = 90 + getpid() % 9;
    const uint16_t port = static_cast<uint16_t>(5900 + display);
    const pid_t tiger = fork();
    if (tiger == 0) {
        const std::string name = ":" + std::to_string(display), rfb = std::to_string(port);
        execlp("Xtigervnc", "Xtigervnc", name.c_str(), "-geometry", "640x480", "-depth", "24",
               "-rfbport", rfb.c_str(), "-localhost", "-interface", "127.0.0.1", "-UseIPv6=0",
               "-SecurityTypes", "TLSVnc", "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(tiger, 0);
    const bool listening = waitUntil(
        [&] {
            const int s = connectLoopback(port);
            if (s >= 0) close(s);
            return s >= 0;
        },
        10000);
    if (listening) {
        Viewer v(dir);
        EXPECT_TRUE(v.start());
        logOn(v, "127.0.0.1:" + std::to_string(port), kPassword);
        // Two lines of reason: the panel's top at row 72.
        EXPECT_TRUE(waitUntil([&] { return errorPage(v, "tigervnc-tls", &image, 75); }, 15000));
        EXPECT_FALSE(near(pagePixel(image, 100, 68), kPanelFace));
        EXPECT_TRUE(v.quit());
    }
    kill(tiger, SIGTERM);
    waitpid(tiger, nullptr, 0);
    EXPECT_TRUE(listening) << "Xtigervnc did not listen on " << port;
}
} // namespace
