// The handshake against real servers on loopback: each reaches the idle
// connected state, accepts the right password and refuses a wrong one.
#include "platform/headless/headless.h"
#include "tests/peers/peers.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

namespace {
constexpr const char* kPassword = "kestrel9";

struct PeerCase {
    PeerKind kind;
    const char* name;
};
constexpr PeerCase kPeers[] = {
    {PeerKind::TestServer, "libvncserver test server"},
    {PeerKind::X11vnc, "x11vnc on Xvfb"},
    {PeerKind::TigerVnc, "Xtigervnc"},
    {PeerKind::TightVnc, "Xtightvnc"},
};

// Connects with the given password and waits for ready or an error page.
bool handshake(Harness& h, const Peer& peer, const char* password) {
    h.startThread();
    h.connectTo(peer.port, password);
    return h.reaches(ConnectionState::ready, 30000);
}
} // namespace

TEST(PeerHandshake, EachServerReachesIdle) {
    for (const PeerCase& c : kPeers) {
        Peer peer;
        ASSERT_TRUE(startPeer(&peer, c.kind, 1024, 768, nullptr)) << c.name;
        {
            Harness h;
            EXPECT_TRUE(handshake(h, peer, "")) << c.name << ": " << h.lastError();
            EXPECT_EQ(session.remoteWidth(), 1024) << c.name;
            EXPECT_EQ(session.remoteHeight(), 768) << c.name;
        }
        stopPeer(&peer);
    }
}

TEST(PeerHandshake, RightPasswordAcceptedWrongRefused) {
    for (const PeerCase& c : kPeers) {
        Peer peer;
        ASSERT_TRUE(startPeer(&peer, c.kind, 1024, 768, kPassword)) << c.name;
        {
            Harness h;
            EXPECT_TRUE(handshake(h, peer, kPassword)) << c.name << ": " << h.lastError();
        }
        {
            Harness h;
            EXPECT_FALSE(handshake(h, peer, "wrong")) << c.name;
            EXPECT_EQ(h.lastError(), "Authentication failed.") << c.name;
        }
        stopPeer(&peer);
    }
}

// libvncserver refuses the all-zero DES key, so the empty password is checked
// against TigerVNC.
TEST(PeerHandshake, EmptyPasswordAgainstXtigervnc) {
    Peer peer;
    ASSERT_TRUE(startPeer(&peer, PeerKind::TigerVnc, 1024, 768, ""));
    {
        Harness h;
        EXPECT_TRUE(handshake(h, peer, "")) << h.lastError();
    }
    {
        Harness h;
        EXPECT_FALSE(handshake(h, peer, "x"));
        EXPECT_EQ(h.lastError(), "Authentication failed.");
    }
    stopPeer(&peer);
}

TEST(PeerHandshake, ServerSizesAcceptedAndRefused) {
    struct Case {
        int w, h;
        const char* error; // nullptr: reaches idle
    } cases[] = {
        {800, 600, nullptr},
        {1280, 1024, nullptr},
        {3840, 2160, nullptr},
        {3848, 2160, "Unsupported screen size"}, // scaling off: too many pixels
        {240, 320, "Unsupported screen size"},   // narrower than 320
    };
    for (const Case& c : cases) {
        Peer peer;
        ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, c.w, c.h, nullptr));
        {
            Harness h;
            bool idle = handshake(h, peer, "");
            if (c.error) {
                EXPECT_FALSE(idle) << c.w << "x" << c.h;
                EXPECT_EQ(h.lastError(), c.error);
            } else {
                EXPECT_TRUE(idle) << c.w << "x" << c.h << ": " << h.lastError();
                EXPECT_EQ(session.remoteWidth(), c.w);
            }
        }
        stopPeer(&peer);
    }
}
