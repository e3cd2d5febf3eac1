// Servers without the scaling extension end the connection at SetScale. The
// viewer takes such a close before the first update as the refusal: it
// remembers the server, starts over without SetScale, and shows no error.
// Against the real servers through a tap that keeps what the viewer sent, and
// against a scripted server for the closes no real server makes on purpose.
#include "rfb/scale_refusal.h"
#include "tests/peers/peers.h"
#include "tests/support/client_tap.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"
#include "tests/support/loopback_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int kWidth = 1024, kHeight = 768; // scale 2 with the default settings

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

const char* endName(ServerEnd end) {
    constexpr const char* kNames[] = {"still open", "end of stream", "reset"};
    return kNames[static_cast<int>(end)];
}

// The scale bytes of the SetScale messages in a viewer's stream.
std::vector<int> setScalesIn(const TappedConnection& c) {
    std::vector<ClientMessage> messages;
    EXPECT_TRUE(clientMessages(c.fromClient, &messages));
    std::vector<int> scales;
    for (const ClientMessage& m : messages)
        if (m.type == 8) scales.push_back(m.second);
    return scales;
}

int64_t pixelsThisConnection() {
    TrafficCounters totals, snapshot;
    readTraffic(&totals, &snapshot);
    TrafficPair d = trafficDifference(totals.pixelsReceived, snapshot.pixelsReceived);
    return static_cast<int64_t>(d.wraps) * kTrafficWrap + d.low;
}

// One connection with the default settings, up to its first complete update.
void connectWithDefaults(uint16_t port, int scale) {
    Harness h;
    h.runMainLoop(true);
    h.startThread();
    h.connectTo(port, "", /*scalingOff=*/false);
    ASSERT_TRUE(h.waitForUpdates(1, 60000)) << h.lastError();
    EXPECT_EQ(session.viewerPage(),
              ViewerPage::remoteScreen); // the remote screen, not an error page
    EXPECT_EQ(session.scaleFactor(), scale);
    EXPECT_EQ(session.remoteWidth(), kWidth / scale);
    EXPECT_EQ(session.remoteHeight(), kHeight / scale);
    // The first update may be only the DesktopSize that answers SetScale.
    const int64_t screen = int64_t{kWidth / scale} * (kHeight / scale);
    EXPECT_TRUE(waitFor([&] { return pixelsThisConnection() >= screen; }, 30000))
        << pixelsThisConnection() << " of " << screen << " pixels";
    EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
    EXPECT_EQ(session.settings.scalingOff(), 0); // the user's setting stays as it was
}

struct RealServer {
    const char* name;
    PeerKind kind;
    bool refusesScaling;
};
void PrintTo(const RealServer& s, std::ostream* os) {
    *os << s.name;
}
constexpr RealServer kRealServers[] = {
    {"TigerVnc", PeerKind::TigerVnc, true},
    {"TightVnc", PeerKind::TightVnc, true},
    {"TestServer", PeerKind::TestServer, false}, // libvncserver scales for us
};

class RealServerScaling : public testing::TestWithParam<RealServer> {};

TEST_P(RealServerScaling, DefaultSettingsReachTheScreenTwice) {
    const RealServer& server = GetParam();
    if (!peerAvailable(server.kind)) GTEST_SKIP() << server.name << " is not installed";
    forgetScaleRefusals();
    Peer peer;
    ASSERT_TRUE(startPeer(&peer, server.kind, kWidth, kHeight, nullptr)) << peer.error;
    {
        ClientTap tap;
        ASSERT_TRUE(tap.start(peer.port));
        const int scale = server.refusesScaling ? 1 : 2;
        {
            SCOPED_TRACE("first connection");
            connectWithDefaults(tap.port(), scale);
        }
        EXPECT_EQ(scalingRefusedBy(kLoopback, tap.port()), server.refusesScaling);
        {
            SCOPED_TRACE("second connection in the same run");
            connectWithDefaults(tap.port(), scale);
        }
        tap.stop();
        std::vector<TappedConnection> seen = tap.connections();
        if (server.refusesScaling) {
            // Refused, started over without SetScale, and never sent it again.
            ASSERT_EQ(seen.size(), 3u);
            EXPECT_EQ(setScalesIn(seen[0]), std::vector<int>{2});
            EXPECT_NE(seen[0].serverEnd, ServerEnd::Open);
            EXPECT_EQ(setScalesIn(seen[1]), std::vector<int>{});
            EXPECT_EQ(setScalesIn(seen[2]), std::vector<int>{});
        } else {
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(setScalesIn(seen[0]), std::vector<int>{2});
            EXPECT_EQ(setScalesIn(seen[1]), std::vector<int>{2});
        }
        printf("%s: %zu connections; the first ended by the server with %s after %zu bytes "
               "from the viewer\n",
               server.name, seen.size(), endName(seen[0].serverEnd), seen[0].fromClient.size());
    }
    stopPeer(&peer);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerScaling, testing::ValuesIn(kRealServers),
                         [](const testing::TestParamInfo<RealServer>& info) {
                             return std::string(info.param.name);
                         });

std::string messageNames(const std::vector<int>& types) {
    std::string names;
    for (int type : types)
        names += std::string(names.empty() ? "" : " ") + (type == 8   ? "SetScale"
                                                          : type == 3 ? "request"
                                                          : type < 0  ? "nothing"
                                                                      : "other");
    return names;
}

// A server that greets every connection with a ServerInit of the given size,
// takes the viewer's handshake messages and its next message type, and then
// ends the connection, right away or once an update has begun.
enum class Closes { AtNextMessage, InFirstUpdate };

class ScriptedServer {
  public:
    ScriptedServer(Closes how, uint16_t width, uint16_t height) : how_(how) {
        greeting_.text("RFB 003.008\n").u32(1).serverInit(width, height, "scripted");
    }
    ~ScriptedServer() { stop(); }
    bool start() {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = kLoopback;
        socklen_t len = sizeof a;
        if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listenFd_, 4) != 0 ||
            getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() {
        if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR); // accept returns
        if (thread_.joinable()) thread_.join();
        if (listenFd_ >= 0) close(listenFd_);
        listenFd_ = -1;
    }
    uint16_t port() const { return port_; }
    // Per connection, the type of the message after SetEncodings; -1 for none.
    std::vector<int> nextTypes() {
        std::lock_guard<std::mutex> hold(lock_);
        return nextTypes_;
    }

  private:
    int serve(int fd) {
        uint8_t in[4096];
        if (send(fd, greeting_.bytes.data(), greeting_.bytes.size(), MSG_NOSIGNAL) < 0) return -1;
        // Version line, ClientInit, SetPixelFormat, the SetEncodings header.
        if (!recvAll(fd, in, 12 + 1 + 20 + 4)) return -1;
        if (!recvAll(fd, in + 37, 4u * (in[35] << 8 | in[36]))) return -1;
        if (!recvAll(fd, in, 1)) return -1;
        int type = in[0];
        if (how_ == Closes::InFirstUpdate && recvAll(fd, in + 1, 3)) {
            // One rectangle announced and its header cut short.
            const uint8_t update[] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 16};
            send(fd, update, sizeof update, MSG_NOSIGNAL);
        }
        return type;
    }
    void run() {
        for (;;) {
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            int type = serve(fd);
            {
                std::lock_guard<std::mutex> hold(lock_);
                nextTypes_.push_back(type);
            }
            // An end of stream after everything sent; the viewer's late bytes
            // are read, so that no reset overtakes it.
            shutdown(fd, SHUT_WR);
            uint8_t drain[256];
            while (recv(fd, drain, sizeof drain, 0) > 0) {
            }
            close(fd);
        }
    }
    Closes how_;
    Fixture greeting_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::vector<int> nextTypes_;
};
} // namespace

TEST(ScaleRefusal, ClosesTheViewerCannotExplainByScalingShowTheError) {
    struct Case {
        const char* what;
        Closes how;
        uint16_t width, height;
        int scalingOff;
        const char* message;
        const char* nextMessages; // what each connection sent after SetEncodings
        bool remembered;
    } cases[] = {
        {"closed after SetScale, and again without it", Closes::AtNextMessage, 1024, 768, 0,
         "Failed when receiving.", "SetScale request", true},
        {"closed once the first update has begun", Closes::InFirstUpdate, 1024, 768, 0,
         "Failed in receive exact.", "SetScale", false},
        {"closed with scaling off in the settings", Closes::AtNextMessage, 1024, 768, 1,
         "Failed when receiving.", "request", false},
        {"refused, and too large unscaled", Closes::AtNextMessage, 5120, 2880, 0,
         "Unsupported screen size", "SetScale nothing", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetScaleRefusals();
        ScriptedServer server(c.how, c.width, c.height);
        ASSERT_TRUE(server.start());
        {
            Harness h;
            h.runMainLoop(true);
            h.startThread();
            h.connectTo(server.port(), "", c.scalingOff != 0);
            ASSERT_TRUE(waitFor([&] { return h.errorsShown() > 0; }, 30000));
            EXPECT_EQ(h.lastError(), c.message);
            EXPECT_TRUE(waitFor([] { return session.connectionState() == ConnectionState::idle; }));
            EXPECT_EQ(h.errorsShown(), 1);
            EXPECT_EQ(session.settings.scalingOff(), c.scalingOff);
            EXPECT_EQ(session.connectRetries(), 0);
        }
        server.stop();
        EXPECT_EQ(messageNames(server.nextTypes()), c.nextMessages);
        EXPECT_EQ(scalingRefusedBy(kLoopback, server.port()), c.remembered);
    }
}

// The table without servers to talk to: a socket whose far end is gone, and
// the connection thread's receive on it while SetScale is being watched.
TEST(ScaleRefusal, EightServersAreRememberedAndTheOldestMakesRoom) {
    forgetScaleRefusals();
    Harness h;
    const uint32_t hold = abortHoldMs;
    abortHoldMs = 0; // no connection thread races the abort here
    constexpr uint16_t kFirstPort = 6001;
    for (uint16_t port = kFirstPort; port < kFirstPort + 9; ++port) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        close(pair[1]);
        session.connectionSocket = pair[0];
        session.viewerPage = ViewerPage::connecting;
        session.connectionState = ConnectionState::ready;
        watchForScaleRefusal(kLoopback, port);
        uint8_t type = 0;
        EXPECT_NE(recvExact(&type, 1), 0);
        applyLinkFailure(); // as the receiving step does when it ends
        EXPECT_EQ(session.connectionState(), ConnectionState::openSocket) << port; // started over
        EXPECT_EQ(session.connectionSocket(), -1) << port;
    }
    abortHoldMs = hold;
    EXPECT_EQ(h.errorsShown(), 0);
    EXPECT_FALSE(scalingRefusedBy(kLoopback, kFirstPort)); // the oldest made room
    for (uint16_t port = kFirstPort + 1; port < kFirstPort + 9; ++port)
        EXPECT_TRUE(scalingRefusedBy(kLoopback, port)) << port;
    EXPECT_FALSE(scalingRefusedBy(kLoopback + 1, kFirstPort + 1)); // another address
}

// A send of the UI that fails while SetScale may be being refused raises no
// error of its own: the connection thread meets the close in its receive and
// starts over. Outside that time the UI's failed send shows its error at once.
TEST(ScaleRefusal, UiSendFailureIsLeftToTheConnectionThreadWhileWatching) {
    struct Case {
        bool watching;
        int uiErrors;               // error pages the failed send itself raised
        ConnectionState stateAfter; // once the connection thread's receive failed too
        int totalErrors;
        bool socketClosed; // else left for dropped to close
    } cases[] = {{true, 0, ConnectionState::openSocket, 0, true},
                 {false, 1, ConnectionState::dropped, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watching ? "watching" : "not watching");
        forgetScaleRefusals();
        Harness h;
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        close(pair[1]); // the server has gone
        session.connectionSocket = pair[0];
        session.viewerPage = ViewerPage::connecting;
        session.connectionState = ConnectionState::ready;
        session.updateOutstanding = 1;
        if (c.watching) watchForScaleRefusal(kLoopback, 5901);
        setConnectionThread(false); // the UI's send
        const uint8_t request[10] = {3, 0, 0, 0, 0, 0, 4, 0, 3, 0};
        EXPECT_NE(sendUiMessage(request, sizeof request), 0);
        EXPECT_TRUE(waitFor([&] { return h.errorsShown() == c.uiErrors; }));
        setConnectionThread(true); // and the connection thread's receive
        uint8_t type = 0;
        EXPECT_NE(recvExact(&type, 1), 0);
        applyLinkFailure(); // as the receiving step does when it ends
        EXPECT_EQ(session.connectionState(), c.stateAfter);
        EXPECT_EQ(session.connectionSocket() == -1, c.socketClosed);
        EXPECT_EQ(h.errorsShown(), c.totalErrors);
        EXPECT_EQ(scalingRefusedBy(kLoopback, 5901), c.watching);
        if (c.watching) {
            EXPECT_EQ(session.updateOutstanding(), 0); // free to ask the new connection
        }
    }
}
