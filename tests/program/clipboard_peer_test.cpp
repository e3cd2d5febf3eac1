// The clipboard both ways between the whole program (on the headless
// platform, whose clipboard stands for the desktop's) and the X servers:
// x11vnc on Xvfb and TigerVNC's Xtigervnc. xclip sets and reads the
// CLIPBOARD selection on the server's display.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/clipboard.h"
#include "state/session_state.h"
#include "tests/peers/peers.h"
#include "tests/program/program.h"
#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

std::string onDisplay(const Peer& peer) {
    return "DISPLAY=:" + std::to_string(peer.display) + " ";
}

// How a server's X display holds text: x11vnc asks for and serves the
// selections as STRING (Latin-1), Xtigervnc as UTF8_STRING.
struct Server {
    const char* name;
    PeerKind kind;
    const char* const* flags;
    const char* target;
    const char* fromServer; // on the server's display, in its target's encoding
    const char* fromDesktop;
    // x11vnc takes up the selections only after its first pass with a client
    // (text that comes before is lost): the line of its log that says so.
    const char* log;
    const char* ready;
};
void PrintTo(const Server& s, std::ostream* os) {
    *os << s.name;
}
// x11vnc with both directions of the selection (its test default is none).
constexpr const char* kX11vncSelection[] = {"-seldir", "send,recv", nullptr};
const Server kServers[] = {
    {"X11vnc", PeerKind::X11vnc, kX11vncSelection, "STRING", "from the server: caf\xE9\nline 2",
     "from the desktop: na\xEFve ?\nline 2", "x11vnc.log", "created selwin"},
    {"TigerVnc", PeerKind::TigerVnc, nullptr, "UTF8_STRING", "from the server: caf\xC3\xA9\nline 2",
     "from the desktop: na\xC3\xAFve ?\nline 2", nullptr, nullptr},
};
// The same texts on the desktop's clipboard, UTF-8 with a character beyond
// Latin-1, which crosses as '?'.
const std::string kFromServer = "from the server: caf\xC3\xA9\nline 2";
const std::string kFromDesktop = "from the desktop: na\xC3\xAFve \xE2\x82\xAC\nline 2";

// xclip owns the display's CLIPBOARD with text until someone else takes it,
// the display goes, or a minute has passed.
void setServerClipboard(const Peer& peer, const Server& server) {
    const std::string file = std::string(peer.dir) + "/clip.txt";
    if (FILE* f = fopen(file.c_str(), "wb")) {
        fputs(server.fromServer, f);
        fclose(f);
    }
    commandOutput("(" + onDisplay(peer) + "timeout 60 xclip -quiet -selection clipboard -t " +
                  server.target + " -i " + file + " >/dev/null 2>&1 &)");
}

std::string serverClipboard(const Peer& peer, const Server& server) {
    return commandOutput(onDisplay(peer) + "timeout 5 xclip -o -selection clipboard -t " +
                         server.target + " 2>/dev/null");
}

class ClipboardPeer : public testing::TestWithParam<Server> {
  protected:
    void SetUp() override {
        if (!peerAvailable(GetParam().kind) || commandOutput("command -v xclip").empty())
            GTEST_SKIP() << GetParam().name << " or xclip is not installed";
        // Without a window manager x11vnc takes the selections up only 45 s
        // after a client came, unless told not to wait for one.
        setenv("X11VNC_AVOID_WINDOWS", "never", 1);
        ASSERT_TRUE(startPeer(&peer, GetParam().kind, 640, 480, nullptr, GetParam().flags))
            << peer.error;
        headlessResetClipboard();
        resetClipboard();
    }
    void TearDown() override { stopPeer(&peer); }
    Peer peer{};
};

TEST_P(ClipboardPeer, TextCrossesBothWays) {
    const Server& server = GetParam();
    Program p;
    ASSERT_TRUE(p.started());
    p.connectTo(peer.port);
    ASSERT_TRUE(p.passUntil([] { return session.viewerPage() == ViewerPage::remoteScreen; }));

    if (server.log) {
        const std::string log = std::string(peer.dir) + "/" + server.log;
        ASSERT_TRUE(p.passUntil(
            [&] {
                return !commandOutput("grep -a '" + std::string(server.ready) + "' " + log).empty();
            },
            10000));
    }
    headlessSetClipboard(kFromDesktop.c_str());
    headlessPostEvent(PlatEvent{kEventFocusGained, 0, 0, 0, 0, false, 0});
    std::string got;
    EXPECT_TRUE(p.passUntil(
        [&] {
            got = serverClipboard(peer, server);
            return got == server.fromDesktop;
        },
        10000))
        << "the server's clipboard holds '" << got << "'";

    // x11vnc sends the selections from 15 s after a client came.
    setServerClipboard(peer, server);
    EXPECT_TRUE(p.passUntil([&] { return headlessClipboard() == kFromServer; }, 30000))
        << "the desktop's clipboard holds '" << headlessClipboard() << "'";
}

INSTANTIATE_TEST_SUITE_P(XServers, ClipboardPeer, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
