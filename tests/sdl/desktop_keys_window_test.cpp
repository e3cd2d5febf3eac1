// The desktop's keyboard and mouse wheel through the program's window, as a
// person uses them (xdotool), against real servers: the KeyEvents as our
// server receives them, and what the programs of an X server receive (xev on
// the peer's display) from x11vnc and TigerVNC. Also the on-screen keyboard's
// Shift, held keys, and the joypad centre on the chooser of a first run.
#include "tests/peers/peers.h"
#include "tests/sdl/window_driver.h"
#include "tests/support/png_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {
constexpr const char* kPassword = "secret";
constexpr int kKeyboardRowY = 11 + 61; // TOGGLE KEYBOARD in the options menu

void xdotool(const std::string& words) {
    output("xdotool " + words);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

// A key held down for a while, so that the desktop repeats it.
void hold(const char* key, int ms) {
    output(std::string("xdotool keydown ") + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    xdotool(std::string("keyup ") + key);
}

// What our server received since the last look, "+ffe1 +fe20 ..." with no
// leading space; gathered until `until` holds or two seconds pass.
std::string keysFrom(Peer* peer, const std::function<bool(const std::string&)>& until) {
    std::string keys;
    waitUntil(
        [&] {
            const std::string reply = ask(peer, "keys");
            if (reply.rfind("KEYS", 0) == 0) keys += reply.substr(4);
            return until(keys);
        },
        2000);
    return keys.empty() ? keys : keys.substr(1);
}

int count(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// xev on an X peer's display, its window over most of the desktop and given
// the focus: what it prints is what the desktop's programs receive.
class Xev {
  public:
    ~Xev() { stop(); }
    bool start(int display, const std::string& log) {
        log_ = log;
        const std::string name = ":" + std::to_string(display);
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            execlp("xev", "xev", "-display", name.c_str(), "-geometry", "1000x700+0+0", "-event",
                   "keyboard", "-event", "button", static_cast<char*>(nullptr));
            _exit(127);
        }
        return !output("DISPLAY=" + name +
                       " timeout 10 xdotool search --sync --name 'Event Tester' windowfocus")
                    .empty() ||
               waitUntil([&] { return !readFile(log_).empty(); }, 5000);
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // From here on.
    void mark() { from_ = readFile(log_).size(); }
    // The key and button events since the mark, "+Shift_L +ISO_Left_Tab
    // -ISO_Left_Tab -Shift_L +b4 -b4"; gathered until `until` holds or two
    // seconds pass.
    std::string events(const std::function<bool(const std::string&)>& until) const {
        std::string seen;
        waitUntil(
            [&] {
                seen = parse(readFile(log_).substr(from_));
                return until(seen);
            },
            2000);
        return seen;
    }
    std::string events(const std::string& expected) const {
        return events([&](const std::string& s) { return s == expected; });
    }

  private:
    static std::string parse(const std::string& text) {
        std::istringstream lines(text);
        std::string line, out;
        char sign = 0;
        while (std::getline(lines, line)) {
            if (line.rfind("KeyPress", 0) == 0 || line.rfind("ButtonPress", 0) == 0) sign = '+';
            if (line.rfind("KeyRelease", 0) == 0 || line.rfind("ButtonRelease", 0) == 0) sign = '-';
            if (!sign) continue;
            size_t at = line.find("(keysym 0x");
            if (at != std::string::npos) {
                at = line.find(", ", at) + 2;
                out += std::string(out.empty() ? "" : " ") + sign +
                       line.substr(at, line.find(')', at) - at);
                sign = 0;
            } else if ((at = line.find("button ")) != std::string::npos) {
                out += std::string(out.empty() ? "" : " ") + sign + "b" +
                       std::to_string(atoi(line.c_str() + at + 7));
                sign = 0;
            }
        }
        return out;
    }
    pid_t pid_ = -1;
    std::string log_;
    size_t from_ = 0;
};

class DesktopKeys : public WindowTest {
  protected:
    // Logged on to the peer with the buttons of kButtons (F1, F2 the mouse
    // buttons, F3 the options), once the remote screen shows.
    void connect(Viewer& v, const std::function<bool(const RgbImage&)>& shown) {
        writeFile(dir + "/buttons.dat", kButtons);
        ASSERT_TRUE(v.start());
        logOn(v, "127.0.0.1:" + std::to_string(peer.port), kPassword);
        RgbImage image;
        ASSERT_TRUE(
            waitUntil([&] { return v.shot(shotName("desktop"), &image) && shown(image); }, 30000))
            << v.log();
    }
    // Named after the case, which runs beside the others; "/" of a
    // parameter's name is not one of a file's.
    static std::string shotName(const std::string& what) {
        std::string name = std::string("keys-") +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                           what;
        std::replace(name.begin(), name.end(), '/', '-');
        return name;
    }
};

bool showsPattern(const RgbImage& image) {
    return showsTestPattern(image, 640, 480);
}

// Pixels of a page area that are red: the look of a held modifier key.
int redPixels(const RgbImage& image, int left, int top, int width, int height) {
    int red = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            const uint32_t c = pagePixel(image, x, y);
            red += (c >> 16 & 255) > 120 && (c >> 8 & 255) < 60 && (c & 255) < 60;
        }
    return red;
}

bool nearlyWhite(uint32_t c) {
    return channelGap(c, 0xFFFFFF, 16) < 16 && channelGap(c, 0xFFFFFF, 8) < 16 &&
           channelGap(c, 0xFFFFFF, 0) < 16;
}

TEST_F(DesktopKeys, EveryDesktopKeyReachesOurServerWithItsModifiersHeld) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    Viewer v(dir);
    connect(v, showsPattern);
    keysFrom(&peer, [](const std::string&) { return true; }); // what logging on typed
    struct Case {
        const char* xdotool; // its words
        const char* keys;    // the KeyEvents our server received
    } cases[] = {
        {"keydown Shift_L key Tab keyup Shift_L", "+ffe1 +fe20 -fe20 -ffe1"},
        {"keydown Control_L keydown Shift_L key a keyup Shift_L keyup Control_L",
         "+ffe3 +ffe1 +41 -41 -ffe1 -ffe3"},
        {"key Menu", "+ff67 -ff67"},
        {"key Caps_Lock b Caps_Lock b", "+ffe5 -ffe5 +42 -42 +ffe5 -ffe5 +62 -62"},
        {"key Scroll_Lock", "+ff14 -ff14"},
        {"key F7 F12", "+ffc4 -ffc4 +ffc9 -ffc9"},
        // F1..F6 are the buttons (F4 has no job here); with the Windows key
        // held they are the server's F-keys, and the Windows key is not sent.
        {"key F4 super+F5", "+ffc2 -ffc2"},
        {"keydown Super_L keydown Alt_L key F4 keyup Alt_L keyup Super_L",
         "+ffe9 +ffc1 -ffc1 -ffe9"},
        {"keydown Super_L key r keyup Super_L", "+ffeb +72 -72 -ffeb"},
        {"key Super_L", "+ffeb -ffeb"},
        // The keypad by Num Lock (off at first); keypad Enter and keypad 5
        // without Num Lock are the joypad centre, Return.
        {"key KP_End Num_Lock KP_End KP_Add Num_Lock",
         "+ff9c -ff9c +ff7f -ff7f +ffb1 -ffb1 +ffab -ffab +ff7f -ff7f"},
        {"key KP_Enter KP_Begin", "+ff0d -ff0d +ff0d -ff0d"},
    };
    for (const Case& c : cases) {
        xdotool(c.xdotool);
        EXPECT_EQ(
            keysFrom(&peer, [&](const std::string& k) { return k == std::string(" ") + c.keys; }),
            c.keys)
            << c.xdotool;
    }
    EXPECT_TRUE(v.quit());
}

TEST_F(DesktopKeys, HeldKeysRepeatAsPressesAndAHeldButtonActsOnce) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    Viewer v(dir);
    connect(v, showsPattern);
    keysFrom(&peer, [](const std::string&) { return true; });
    for (const char* key : {"BackSpace", "Right"}) { // a typed key and the joypad
        hold(key, 1500);
        const std::string keysym = std::string(key) == "Right" ? "ff53" : "ff08";
        const std::string keys =
            keysFrom(&peer, [&](const std::string& k) { return count(k, "-" + keysym) > 0; });
        EXPECT_GE(count(keys, "+" + keysym), 5) << keys;
        EXPECT_EQ(count(keys, "-" + keysym), 1) << keys;
        EXPECT_EQ(keys.substr(keys.size() - 5), "-" + keysym) << keys;
        EXPECT_EQ(count(keys, " ") + 1, count(keys, keysym)) << keys; // nothing else
    }
    // The options button held opens the options menu once, as one press does.
    RgbImage once, held;
    v.button("F3");
    ASSERT_TRUE(v.shot(shotName("options-once"), &once));
    v.key("Escape");
    hold("F3", 1500);
    ASSERT_TRUE(v.shot(shotName("options-held"), &held));
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            differing += pagePixel(once, x, y) != pagePixel(held, x, y);
    EXPECT_LT(differing, 400); // the cursor, at most
    v.key("Escape");
    EXPECT_TRUE(v.quit());
}

// Tapped where the keys are drawn, on both screens of the handheld: Shift
// stays held, in red, over every key until it is tapped again.
class OnScreenKeyboard : public DesktopKeys, public testing::WithParamInterface<bool> {};

TEST_P(OnScreenKeyboard, ShiftStaysHeldUntilTappedAgain) {
    const bool hiRes = GetParam();
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    writeFile(dir + "/buttons.dat", kButtons);
    Viewer v(dir);
    // Hi-res at scale 1: the window is 640 x 480 and a page pixel still 2 x 2.
    ASSERT_TRUE(v.start(hiRes ? std::vector<std::string>{"--hires", "--scale", "1"}
                              : std::vector<std::string>{}));
    logOn(v, "127.0.0.1:" + std::to_string(peer.port), kPassword);
    RgbImage image;
    // Our pattern's red ramp across the middle: the remote screen (in the
    // 8-bit pixels the hi-res screen has two bits of green, too few for
    // showsTestPattern).
    auto ramp = [&] {
        return (pagePixel(image, 24, 120) >> 16) < 60 && (pagePixel(image, 312, 120) >> 16) > 200;
    };
    ASSERT_TRUE(waitUntil([&] { return v.shot(shotName("desktop"), &image) && ramp(); }, 30000))
        << v.log();
    v.button("F3");
    v.tap(160, kKeyboardRowY);
    v.tap(160, kKeyboardRowY);
    keysFrom(&peer, [](const std::string&) { return true; });
    const struct { int x, y; } shiftKey{31, 214}, r{96, 186}, returnKey{232, 186}, a{54, 200};
    for (auto k : {shiftKey, r, returnKey, a, a})
        v.tap(k.x, k.y);
    EXPECT_EQ(keysFrom(&peer, [](const std::string& k) { return count(k, "+") >= 5; }),
              "+ffe1 +52 -52 +ff0d -ff0d +41 -41 +41 -41");
    // The left Shift key (page 22..39, 207..221) red, the right one not.
    ASSERT_TRUE(v.shot(shotName("shift-held"), &image));
    EXPECT_GT(redPixels(image, 22, 207, 18, 15), 100);
    EXPECT_EQ(redPixels(image, 204, 207, 37, 15), 0);
    v.tap(shiftKey.x, shiftKey.y);
    v.tap(a.x, a.y);
    EXPECT_EQ(keysFrom(&peer, [](const std::string& k) { return count(k, "-") >= 2; }),
              "-ffe1 +61 -61");
    ASSERT_TRUE(v.shot(shotName("shift-up"), &image));
    EXPECT_EQ(redPixels(image, 22, 207, 18, 15), 0);
    // The desktop's Caps Lock turns the server's, and the on-screen
    // keyboard's copy with it: its Caps Lock key red, its letters capitals.
    v.key("Caps_Lock");
    v.tap(a.x, a.y);
    EXPECT_EQ(keysFrom(&peer, [](const std::string& k) { return count(k, "-") >= 2; }),
              "+ffe5 -ffe5 +41 -41");
    ASSERT_TRUE(v.shot(shotName("caps-lock"), &image));
    EXPECT_GT(redPixels(image, 22, 193, 25, 15), 100);
    v.key("Caps_Lock");
    v.tap(a.x, a.y);
    EXPECT_EQ(keysFrom(&peer, [](const std::string& k) { return count(k, "-") >= 2; }),
              "+ffe5 -ffe5 +61 -61");
    EXPECT_TRUE(v.quit());
}

INSTANTIATE_TEST_SUITE_P(Screens, OnScreenKeyboard, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "HiRes" : "LoRes");
                         });

// The joypad centre is keypad Enter: on the chooser of a first run it
// connects, as Return does, and does not end the program.
TEST_F(DesktopKeys, KeypadEnterOnAFirstRunConnectsAndNeverQuits) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    v.key("Delete");
    v.type("127.0.0.1:" + std::to_string(peer.port));
    v.key("KP_Enter");
    int status = 0;
    EXPECT_FALSE(v.ended(1000, &status)) << "ended with " << status;
    v.type(kPassword);
    v.key("KP_Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const char* button : {"F1", "F2", "F3", "KP_Enter"})
        v.button(button);
    EXPECT_TRUE(waitUntil([&] { return readFile(dir + "/buttons.dat") == kButtons; }, 5000));
    RgbImage image;
    EXPECT_TRUE(waitUntil(
        [&] { return v.shot(shotName("desktop"), &image) && showsPattern(image); }, 20000));
    EXPECT_TRUE(v.quit());
}

// What the X servers' programs receive: xev on the peer's display.
class XServerKeys : public DesktopKeys, public testing::WithParamInterface<PeerKind> {
  protected:
    Xev xev;
};

TEST_P(XServerKeys, ProgramsReceiveTheDesktopsKeysAndTheWheel) {
    const PeerKind kind = GetParam();
    if (!peerAvailable(kind)) GTEST_SKIP() << peerName(kind) << " is not installed";
    if (output("command -v xev").empty()) GTEST_SKIP() << "xev is not installed";
    ASSERT_TRUE(startPeer(&peer, kind, 1024, 768, kPassword)) << peer.error;
    ASSERT_TRUE(xev.start(peer.display, dir + "/xev.log"));
    Viewer v(dir);
    // xev's window, white, fills the remote screen's middle.
    connect(v, [](const RgbImage& image) { return nearlyWhite(pagePixel(image, 160, 100)); });
    v.tap(160, 100); // the server's pointer into xev's window
    struct Case {
        const char* xdotool;
        const char* events; // as xev reports them
    } cases[] = {
        {"keydown Shift_L key Tab keyup Shift_L", "+Shift_L +ISO_Left_Tab -ISO_Left_Tab -Shift_L"},
        // A capital A, and no Caps_Lock around it.
        {"keydown Control_L keydown Shift_L key a keyup Shift_L keyup Control_L",
         "+Control_L +Shift_L +A -A -Shift_L -Control_L"},
        {"key Menu", "+Menu -Menu"},
        {"keydown Super_L key F5 keyup Super_L", "+F5 -F5"},
        {"keydown Super_L keydown Alt_L key F4 keyup Alt_L keyup Super_L", "+Alt_L +F4 -F4 -Alt_L"},
        {"key KP_Enter", "+Return -Return"},
        // The wheel: a click of buttons 4 to 7 a notch. x11vnc passes on the
        // vertical wheel only.
        {"click 4 click 5 click 6 click 7",
         kind == PeerKind::X11vnc ? "+b4 -b4 +b5 -b5" : "+b4 -b4 +b5 -b5 +b6 -b6 +b7 -b7"},
    };
    for (const Case& c : cases) {
        xev.mark();
        xdotool(c.xdotool);
        EXPECT_EQ(xev.events(c.events), c.events) << c.xdotool;
    }
    // Over a menu the wheel scrolls nothing.
    xev.mark();
    v.button("F3");
    xdotool("click 4 click 5");
    v.key("Escape");
    xdotool("key x");
    EXPECT_EQ(xev.events("+x -x"), "+x -x");
    // A held key: x11vnc turns its X server's key repeat off and passes on
    // no second press of a key that is down, as with TigerVNC's viewer;
    // TigerVNC makes each press one of its own.
    xev.mark();
    hold("BackSpace", 1500);
    const std::string held = xev.events(
        [](const std::string& s) { return count(s, "-BackSpace") > 0 && count(s, "+") > 4; });
    if (kind == PeerKind::X11vnc) {
        EXPECT_EQ(held, "+BackSpace -BackSpace");
    } else {
        EXPECT_GE(count(held, "+BackSpace"), 5) << held;
    }
    EXPECT_TRUE(v.quit());
    xev.stop();
}

INSTANTIATE_TEST_SUITE_P(Servers, XServerKeys,
                         testing::Values(PeerKind::X11vnc, PeerKind::TigerVnc),
                         [](const testing::TestParamInfo<PeerKind>& info) {
                             return std::string(peerName(info.param));
                         });
} // namespace
