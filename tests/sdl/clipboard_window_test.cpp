// The clipboard through the program's SDL window, against Xtigervnc: text
// copied on the desktop (the viewer's X server) before connecting reaches the
// server once connected, a new copy goes at the next focus, and the server's
// text becomes the desktop's CLIPBOARD, and Windows+Insert sends a copy at once. xclip sets and
// reads both displays' CLIPBOARD selections.
#include "tests/peers/peers.h"
#include "tests/sdl/window_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr const char* kPassword = "secret";

class ClipboardWindow : public WindowTest {
  protected:
    std::string peerDisplay() const { return "DISPLAY=:" + std::to_string(peer.display) + " "; }
    // xclip owns the CLIPBOARD of the display ("" the viewer's) until someone
    // takes it, the display goes or a minute has passed.
    void copy(const std::string& display, const std::string& text, const char* name) const {
        const std::string file = dir + "/" + name;
        writeFile(file, text);
        output("(" + display + "timeout 60 xclip -quiet -selection clipboard -i " + file +
               " >/dev/null 2>&1 &)");
    }
    static std::string paste(const std::string& display) {
        return output(display + "timeout 5 xclip -o -selection clipboard 2>/dev/null");
    }
};

TEST_F(ClipboardWindow, TextCrossesBothWays) {
    if (output("command -v xclip").empty()) GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(startPeer(&peer, PeerKind::TigerVnc, 640, 480, kPassword)) << peer.error;
    writeFile(dir + "/buttons.dat", kButtons);
    const std::string copied = "copied before connecting: caf\xC3\xA9";
    copy("", copied, "desktop-1.txt");
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    logOn(v, "127.0.0.1:" + std::to_string(peer.port), kPassword);
    std::string got;
    EXPECT_TRUE(waitUntil([&] { return (got = paste(peerDisplay())) == copied; }, 20000))
        << "the server's clipboard holds '" << got << "'\n"
        << v.log();

    // A new copy on the desktop while the window is away; then it has the focus again.
    const std::string window = output("xdotool getwindowfocus");
    output("xdotool windowfocus --sync $(xwininfo -root | sed -n 's/.*Window id: "
           "\\([x0-9a-f]*\\).*/\\1/p')");
    const std::string again = "copied elsewhere\nline 2";
    copy("", again, "desktop-2.txt");
    // xclip starts on its own: the desktop holds the copy before the focus comes back.
    ASSERT_TRUE(waitUntil([&] { return paste("") == again; }, 5000));
    output("xdotool windowfocus --sync " + window);
    EXPECT_TRUE(waitUntil([&] { return (got = paste(peerDisplay())) == again; }, 10000))
        << "the server's clipboard holds '" << got << "'";

    const std::string fromServer = "copied on the server: na\xC3\xAFve";
    copy(peerDisplay(), fromServer, "server.txt");
    EXPECT_TRUE(waitUntil([&] { return (got = paste("")) == fromServer; }, 10000))
        << "the desktop's clipboard holds '" << got << "'";
    // Copied on the desktop with the window keeping the focus: Windows+Insert sends it.
    const std::string keyed = "sent on the key";
    copy("", keyed, "desktop-3.txt");
    ASSERT_TRUE(waitUntil([&] { return paste("") == keyed; }, 5000));
    output("xdotool key super+Insert");
    EXPECT_TRUE(waitUntil([&] { return (got = paste(peerDisplay())) == keyed; }, 10000))
        << "the server's clipboard holds '" << got << "'";
    EXPECT_TRUE(v.quit()) << v.log();
}
} // namespace
