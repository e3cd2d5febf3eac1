// The whole program against scripted servers that go silent, over real
// sockets: one that accepts and never sends its version, one that stops in the
// middle of the first rectangle. Whether the user cancels on the connecting
// page or a limit runs out, the stalled connection is closed at once and a
// connection to another server then works.
#include "net/transport.h"
#include "platform/headless/headless.h"
#include "state/session_state.h"
#include "tests/peers/peers.h"
#include "tests/program/program.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"
#include "tests/support/loopback_socket.h"
#include "ui/connecting_page.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace {
constexpr uint32_t kShortMs = 300;

// Accepts one viewer, sends the script, then keeps its end open and reads
// whatever comes until the viewer closes the connection or the test ends.
class ScriptedServer {
  public:
    bool start(const Fixture& script) {
        script_ = script.bytes;
        return listener_.start(1, [this] { serve(); });
    }
    ~ScriptedServer() { listener_.stop(); }
    uint16_t port() const { return listener_.port; }
    bool sentAll() const { return sentAll_; }
    bool closedByViewer() const { return closedByViewer_; }

  private:
    // Until fd is readable; false when the test ends first.
    bool readable(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {listener_.wake[0], POLLIN, 0}};
        return poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN);
    }
    void serve() {
        if (!readable(listener_.listenFd)) return;
        int fd = accept4(listener_.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        sentAll_ = sendAll(fd, script_.data(), script_.size());
        uint8_t drained[4096];
        while (readable(fd)) {
            if (recv(fd, drained, sizeof drained, 0) <= 0) {
                closedByViewer_ = true;
                break;
            }
        }
        closeFd(&fd);
    }
    LoopbackListener listener_;
    std::vector<uint8_t> script_;
    std::atomic<bool> sentAll_{false}, closedByViewer_{false};
};

Fixture neverSendsItsVersion() {
    return Fixture();
}

// A 320 x 240 desktop without authentication whose first update stops 1000
// pixels into its one raw rectangle (the viewer asks for a byte a pixel).
Fixture stallsMidRectangle() {
    Fixture f;
    f.text("RFB 003.008\n").u32(1).serverInit(320, 240, "stall");
    f.u8(0).u8(0).u16(1);
    return f.u16(0).u16(0).u16(320).u16(240).u32(0).fill(1000, 7);
}

enum class Ending { Cancel, Limit };

class SilentServer : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startPeer(&other, PeerKind::TestServer, 640, 480, nullptr)) << other.error;
    }
    void TearDown() override {
        setSilenceLimits(kDefaultHandshakeLimitMs, kDefaultStallLimitMs);
        stopPeer(&other);
    }
    Peer other{}; // the server connected to afterwards
};

TEST_F(SilentServer, TheStalledConnectionIsClosedAndAnotherServerThenConnects) {
    const struct {
        const char* what;
        Fixture script;
        ConnectionState stalledIn;
        Ending ending;
        uint32_t handshakeMs, stallMs;
        const char* text; // on the error page, for a limit
    } cases[] = {
        {"never sends its version, cancelled", neverSendsItsVersion(),
         ConnectionState::protocolVersion, Ending::Cancel, kDefaultHandshakeLimitMs,
         kDefaultStallLimitMs, nullptr},
        {"stalls mid-rectangle, cancelled", stallsMidRectangle(),
         ConnectionState::receivingRectangles, Ending::Cancel, kDefaultHandshakeLimitMs,
         kDefaultStallLimitMs, nullptr},
        {"never sends its version, handshake limit", neverSendsItsVersion(),
         ConnectionState::protocolVersion, Ending::Limit, kShortMs, kDefaultStallLimitMs,
         kHandshakeSilenceText},
        {"stalls mid-rectangle, stall limit", stallsMidRectangle(),
         ConnectionState::receivingRectangles, Ending::Limit, kDefaultHandshakeLimitMs, kShortMs,
         kStallSilenceText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setSilenceLimits(c.handshakeMs, c.stallMs);
        ScriptedServer stalled;
        ASSERT_TRUE(stalled.start(c.script));
        Program p;
        ASSERT_TRUE(p.started());
        p.connectTo(stalled.port());
        if (c.ending == Ending::Cancel) {
            ASSERT_TRUE(p.passUntil([&] {
                return stalled.sentAll() && session.connectionState() == c.stalledIn &&
                       session.viewerPage() == ViewerPage::connecting;
            }));
            const PageTarget& corner = cancelCornerTarget;
            p.tap((corner.left + corner.right) / 2, (corner.top + corner.bottom) / 2);
            EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
        } else {
            ASSERT_TRUE(
                p.passUntil([] { return session.screenState() == shown(ScreenState::errorPage); }));
            EXPECT_STREQ(session.errorMessage, c.text);
            p.tap(110, 145); // RETRY: back to the chooser
            EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
        }
        // The stalled server, still holding its end open, sees the viewer go.
        EXPECT_TRUE(p.passUntil([&] { return stalled.closedByViewer(); }, 5000));
        p.passes(2);
        p.connectTo(other.port);
        EXPECT_TRUE(p.passUntil([] {
            return session.viewerPage() == ViewerPage::remoteScreen &&
                   session.screenState() == ScreenState::viewer;
        })) << "ConnectionState "
            << static_cast<int>(session.connectionState()) << ", error " << session.errorMessage;
    }
}
} // namespace
