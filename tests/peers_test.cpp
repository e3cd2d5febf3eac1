// The real servers the other suites connect to: each one starts on 127.0.0.1
// only, speaks RFB with the size and security it was asked for, lets a second
// exclusive client in without dropping the first, and is gone after stopPeer.
// Our own server's picture and commands are checked over the wire as well.
#include "tests/peers/peers.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs each kind of server with and without a password against a small RFB client written here on
// plain sockets. Every case starts a peer, checks where it listens, talks to it, stops it and
// checks that the port and the directory are gone. Without a password, handshake must come first
// on each socket, because it yields the Format by which readUpdate decodes pixels. With a password
// the talk ends at the server's challenge. Our own server is also asked for client counts and
// pixels through peerCommand, beside the sockets, and checkTestServer compares those answers with
// what a client receives.
struct Row {
    const char* name;
    PeerKind kind;
    int width, height;
    const char* password;
};

// Each name becomes part of a gtest name, so it must be unique and hold only letters, digits and
// underscores.
const Row rows[] = {
    {"TestServer", PeerKind::TestServer, 1024, 768, nullptr},
    {"TestServerWithPassword", PeerKind::TestServer, 240, 320, "kestrel1"},
    {"X11vnc", PeerKind::X11vnc, 800, 600, nullptr},
    {"X11vncWithPassword", PeerKind::X11vnc, 1024, 768, "kestrel1"},
    {"TigerVnc", PeerKind::TigerVnc, 1280, 1024, nullptr},
    {"TigerVncWithPassword", PeerKind::TigerVnc, 800, 600, "kestrel1"},
    {"TightVnc", PeerKind::TightVnc, 1600, 1200, nullptr},
    {"TightVncWithPassword", PeerKind::TightVnc, 240, 320, "kestrel1"},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Row; without
// it a failing case would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Only a guard against a hung peer: every read below is answered at once.
constexpr int kReadGuardMs = 20000;

// One send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a
// closed connection into a false result; otherwise SIGPIPE would end the whole test program.
bool sendAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// TCP may deliver a message in pieces, so this loops until size bytes are there. The guard time
// starts afresh for each piece. A time out, an error and an orderly close all give false; a size
// of 0 gives true without touching the socket, as for an empty desktop name.
bool readExactly(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd = {fd, POLLIN, 0};
        if (poll(&pfd, 1, kReadGuardMs) != 1) return false;
        ssize_t n = recv(fd, p, size, 0);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads a big-endian number of at most 4 bytes, the byte order of RFB's own fields: 04 00 gives 4
// * 256 = 1024.
uint32_t be(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

struct Format {
    int bitsPerPixel = 0;
    bool bigEndian = false;
    // Red, green and blue in that order. A max is the channel's largest value once shifted down,
    // such as 31 for five bits.
    uint32_t max[3] = {}, shift[3] = {};
};

struct ServerInit {
    int width = 0, height = 0;
    Format format;
};

// Version, security None, exclusive ClientInit, ServerInit.
bool handshake(int fd, ServerInit* init) {
    // Exactly the 12 bytes on the wire, with no terminating zero, so this is not a C string.
    char version[12];
    uint8_t security[4], head[24];
    // Answering 003.003 makes the server choose the security type itself and send it as a 4-byte
    // number. For None (1) that version sends no security result, so ClientInit may follow at
    // once.
    if (!readExactly(fd, version, sizeof version) || !sendAll(fd, "RFB 003.003\n", 12) ||
        !readExactly(fd, security, 4) || be(security, 4) != 1)
        return false;
    // A shared flag of 0 asks for the desktop alone.
    uint8_t exclusive = 0;
    if (!sendAll(fd, &exclusive, 1) || !readExactly(fd, head, sizeof head)) return false;
    init->width = static_cast<int>(be(head, 2));
    init->height = static_cast<int>(be(head + 2, 2));
    init->format.bitsPerPixel = head[4];
    init->format.bigEndian = head[6] != 0;
    // The three maxima take two bytes each, at 8, 10 and 12; the shifts take one byte each, at 14,
    // 15 and 16.
    for (int c = 0; c < 3; ++c) {
        init->format.max[c] = be(head + 8 + 2 * c, 2);
        init->format.shift[c] = head[14 + c];
    }
    // The name is not used, but it must be read off the socket, or its bytes would be taken for
    // the head of the next message.
    std::vector<char> name(be(head + 20, 4));
    return readExactly(fd, name.data(), name.size());
}

bool requestUpdate(int fd, bool incremental, int width, int height) {
    uint8_t m[10] = {3, 0, 0, 0, 0, 0}; // the whole screen from 0,0
    // With 1 the server sends only what has changed; with 0 it must send the area even if nothing
    // has.
    m[1] = incremental ? 1 : 0;
    // Sizes go out high byte first: 1024 is sent as 4, 0.
    m[6] = static_cast<uint8_t>(width >> 8);
    m[7] = static_cast<uint8_t>(width);
    m[8] = static_cast<uint8_t>(height >> 8);
    m[9] = static_cast<uint8_t>(height);
    return sendAll(fd, m, sizeof m);
}

struct Rect {
    int x, y, w, h;
    std::vector<uint32_t> rgb; // 0xRRGGBB per pixel, row by row
};

// One FramebufferUpdate of Raw rectangles (no encodings were set).
bool readUpdate(int fd, const Format& f, std::vector<Rect>* rects) {
    uint8_t head[4];
    // Type 0 is FramebufferUpdate. Another message arriving first, such as a bell, counts as a
    // failure.
    if (!readExactly(fd, head, 4) || head[0] != 0) return false;
    const int bytes = f.bitsPerPixel / 8;
    for (uint32_t i = be(head + 2, 2); i > 0; --i) {
        uint8_t r[12];
        // An encoding other than 0 (Raw) lays out its data differently, so the reader could not
        // find the next rectangle and gives up.
        if (!readExactly(fd, r, 12) || be(r + 8, 4) != 0) return false;
        Rect rect{static_cast<int>(be(r, 2)),
                  static_cast<int>(be(r + 2, 2)),
                  static_cast<int>(be(r + 4, 2)),
                  static_cast<int>(be(r + 6, 2)),
                  {}};
        // Raw data carries no length of its own; it follows from the rectangle and the pixel size.
        // The cast makes the whole product a size_t.
        std::vector<uint8_t> raw(static_cast<size_t>(rect.w) * rect.h * bytes);
        if (!readExactly(fd, raw.data(), raw.size())) return false;
        for (size_t p = 0; p < raw.size(); p += bytes) {
            // Puts the pixel together in the server's byte order: of 4 bytes, byte 1 is shifted by
            // 8 when little-endian and by 16 when big-endian.
            uint32_t v = 0;
            for (int b = 0; b < bytes; ++b)
                v |= static_cast<uint32_t>(raw[p + b]) << (8 * (f.bigEndian ? bytes - 1 - b : b));
            // Each channel is stretched to 0..255 with the fraction dropped: of a max of 31, 31
            // becomes 255 and 16 becomes 4080 / 31 = 131.
            uint32_t rgb = 0;
            for (int c = 0; c < 3; ++c)
                rgb = (rgb << 8) | (((v >> f.shift[c]) & f.max[c]) * 255 / f.max[c]);
            rect.rgb.push_back(rgb);
        }
        rects->push_back(std::move(rect));
    }
    return true;
}

// A plain sum: overlapping rectangles count twice, so a match with the expected area also speaks
// against repeated pixels.
long area(const std::vector<Rect>& rects) {
    long a = 0;
    for (const Rect& r : rects)
        a += static_cast<long>(r.w) * r.h;
    return a;
}

// A failure comes back as text instead of ending the test. It starts with a bracket, so it matches
// neither an expected answer nor the "ERR" prefix, and the comparison prints the peer's error.
std::string command(Peer* peer, const char* line) {
    char reply[128];
    if (!peerCommand(peer, line, reply, sizeof reply))
        return std::string("(no reply: ") + peer->error + ")";
    return reply;
}

std::string pixelReply(uint32_t rgb) {
    char text[32];
    snprintf(text, sizeof text, "PIXEL %06X", rgb);
    return text;
}

// What our server answers, and that its picture and a fill reach a client.
void checkTestServer(Peer* peer, int client, const Row& row, const ServerInit& init,
                     const std::vector<Rect>& whole) {
    const int w = row.width, h = row.height;
    // Pixel i lies in column i % w and row i / w of its rectangle: with a width of 16, pixel 20 is
    // at x + 4, y + 1.
    for (const Rect& r : whole)
        for (int i = 0; i < r.w * r.h; ++i)
            ASSERT_EQ(r.rgb[i], testPatternPixel(r.x + i % r.w, r.y + i / r.w, w, h))
                << "at " << r.x + i % r.w << "," << r.y + i / r.w;
    EXPECT_EQ(command(peer, "pixel 0 0"), pixelReply(testPatternPixel(0, 0, w, h)));
    EXPECT_EQ(
        command(peer, ("pixel " + std::to_string(w - 1) + " " + std::to_string(h - 1)).c_str()),
        pixelReply(testPatternPixel(w - 1, h - 1, w, h)));

    // The whole picture has been read already, so this incremental request should bring the fill
    // and nothing else.
    ASSERT_TRUE(requestUpdate(client, true, w, h));
    EXPECT_EQ(command(peer, "fill 10 20 30 40 12ab34"), "OK");
    // The fill covers x 10 to 39 and y 20 to 59. The probes are its first pixel, its last, and the
    // neighbour just past its right edge.
    EXPECT_EQ(command(peer, "pixel 10 20"), "PIXEL 12AB34");
    EXPECT_EQ(command(peer, "pixel 39 59"), "PIXEL 12AB34");
    EXPECT_EQ(command(peer, "pixel 40 59"), pixelReply(testPatternPixel(40, 59, w, h)));
    std::vector<Rect> changed;
    ASSERT_TRUE(readUpdate(client, init.format, &changed));
    EXPECT_EQ(area(changed), 30 * 40);
    for (const Rect& r : changed) {
        EXPECT_TRUE(r.x >= 10 && r.y >= 20 && r.x + r.w <= 40 && r.y + r.h <= 60)
            << r.w << "x" << r.h << " at " << r.x << "," << r.y;
        for (uint32_t rgb : r.rgb)
            ASSERT_EQ(rgb, 0x12AB34u);
    }

    // Refused in turn: a width of 0, a rectangle one pixel past the right edge, a colour of five
    // digits and an unknown command. rfind with position 0 tests the prefix alone.
    EXPECT_EQ(command(peer, "fill 0 0 0 1 000000").rfind("ERR", 0), 0u);
    EXPECT_EQ(
        command(peer, ("fill " + std::to_string(w - 1) + " 0 2 1 000000").c_str()).rfind("ERR", 0),
        0u);
    EXPECT_EQ(command(peer, "fill 1 2 3 4 12345").rfind("ERR", 0), 0u);
    EXPECT_EQ(command(peer, "paint 1 2").rfind("ERR", 0), 0u);
}

class Peers : public testing::TestWithParam<Row> {};

TEST_P(Peers, StartOnLoopbackSpeakRfbAndStop) {
    const Row& row = GetParam();
    if (!peerAvailable(row.kind)) GTEST_SKIP() << peerName(row.kind) << " is not installed";
    const bool ours = row.kind == PeerKind::TestServer;

    Peer peer;
    ASSERT_TRUE(startPeer(&peer, row.kind, row.width, row.height, row.password)) << peer.error;
    // A failed ASSERT returns from the test body, so only a destructor is sure to run. On a full
    // run it stops the peer once more, which relies on repeated stops being harmless.
    struct StopOnReturn {
        Peer* peer;
        ~StopOnReturn() { stopPeer(peer); } // also after a failed ASSERT
    } stop{&peer};
    // Copied because they are needed after stopPeer, when the struct can no longer be relied on
    // for them.
    const uint16_t port = peer.port;
    const std::string dir = peer.dir;
    EXPECT_TRUE(peerListensOnLoopbackOnly(&peer)) << peer.error;
    if (ours) {
        EXPECT_EQ(command(&peer, "clients"), "CLIENTS 0");
    }

    int first = connectLoopback(port);
    ASSERT_GE(first, 0);
    if (row.password) {
        char version[13] = {};
        uint8_t security[4], challenge[16];
        ASSERT_TRUE(readExactly(first, version, 12));
        EXPECT_EQ(std::string(version, 8), "RFB 003.");
        EXPECT_EQ(version[11], '\n');
        // The version has arrived, so the server has already taken the connection and the count
        // needs no waiting.
        if (ours) {
            EXPECT_EQ(command(&peer, "clients"), "CLIENTS 1");
        }
        ASSERT_TRUE(sendAll(first, "RFB 003.003\n", 12));
        ASSERT_TRUE(readExactly(first, security, 4));
        EXPECT_EQ(be(security, 4), 2u) << "VNC authentication";
        EXPECT_TRUE(readExactly(first, challenge, sizeof challenge));
    } else {
        ServerInit init, second;
        ASSERT_TRUE(handshake(first, &init));
        EXPECT_EQ(init.width, row.width);
        EXPECT_EQ(init.height, row.height);
        // readUpdate works in whole bytes per pixel, and these are the two sizes expected here.
        ASSERT_TRUE(init.format.bitsPerPixel == 16 || init.format.bitsPerPixel == 32);
        if (ours) {
            EXPECT_EQ(command(&peer, "clients"), "CLIENTS 1");
        }

        // The viewer's ClientInit is exclusive: a second one must be let in,
        // and the first must still be served afterwards.
        int other = connectLoopback(port);
        ASSERT_GE(other, 0);
        ASSERT_TRUE(handshake(other, &second));
        EXPECT_EQ(second.width, row.width);
        if (ours) {
            EXPECT_EQ(command(&peer, "clients"), "CLIENTS 2");
        }
        ASSERT_TRUE(requestUpdate(first, false, row.width, row.height));
        std::vector<Rect> whole;
        ASSERT_TRUE(readUpdate(first, init.format, &whole)) << "the first client was dropped";
        EXPECT_EQ(area(whole), static_cast<long>(row.width) * row.height);
        close(other);
        if (ours) checkTestServer(&peer, first, row, init, whole);
    }
    close(first);

    if (ours) {
        // Hang-ups are noticed on the server's next pass; ask until it has.
        std::string clients;
        for (int i = 0; i < 1000 && clients != "CLIENTS 0"; ++i) {
            if (i) usleep(1000);
            clients = command(&peer, "clients");
        }
        EXPECT_EQ(clients, "CLIENTS 0");
    }

    stopPeer(&peer);
    int late = connectLoopback(port);
    EXPECT_LT(late, 0) << "port " << port << " still accepts";
    if (late >= 0) close(late);
    EXPECT_NE(access(dir.c_str(), F_OK), 0) << dir << " is left behind";
    EXPECT_EQ(peer.pids[0], 0);
    stopPeer(&peer); // a second stop does nothing
}

INSTANTIATE_TEST_SUITE_P(AllKinds, Peers, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
