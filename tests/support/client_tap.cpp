/*
 * Relays viewer connections to the server one at a time, storing the viewer's bytes and how the
 * server's side ended, and can later split such a byte stream into messages. run(), handed to the
 * listener by start(), accepts a client, adds its entry to connections_, connects to the server
 * and stays in pass() until that connection is over. lock_ guards connections_, so connections()
 * can copy it while the relay is still adding bytes.
 */
#include "tests/support/client_tap.h"

#include "tests/support/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Closes with a reset rather than an end of stream.
void resetFd(int* fd) {
    if (*fd < 0) return;
    // Linger on with a time of zero makes close drop unsent data and send a reset; a plain close
    // would normally look like an end of stream to the viewer.
    linger hard = {1, 0};
    setsockopt(*fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    closeFd(fd);
}

// The whole length of each client message the viewer sends, by type byte;
// SetEncodings has 4 bytes more for each encoding it counts.
struct KnownMessage {
    uint8_t type;
    long length;
};
constexpr KnownMessage kClientMessages[] = {
    {0, 20}, // SetPixelFormat
    {2, 4},  // SetEncodings
    {3, 10}, // FramebufferUpdateRequest
    {4, 8},  // KeyEvent
    {5, 6},  // PointerEvent
    {8, 4},  // SetScale
};

// The length of the message at head, or -1 for a type not known here.
long messageLength(const uint8_t* head, size_t have) {
    for (const KnownMessage& m : kClientMessages) {
        if (m.type != head[0]) continue;
        // With under 4 bytes the encoding count can't be read yet. The bare 4 returned is then
        // more than what is left, so clientMessages() stops there as cut short.
        if (m.type != 2 || have < 4) return m.length;
        // The count is big-endian: bytes 1 and 2 give 258 encodings, so 4 + 4 * 258 = 1036 bytes.
        return m.length + 4L * (head[2] << 8 | head[3]);
    }
    return -1;
}
} // namespace

ClientTap::~ClientTap() {
    stop();
}

bool ClientTap::start(uint16_t serverPort) {
    serverPort_ = serverPort;
    return listener_.start(4, [this] { run(); });
}

std::vector<TappedConnection> ClientTap::connections() {
    std::lock_guard<std::mutex> hold(lock_);
    return connections_;
}

void ClientTap::stop() {
    listener_.stop();
}

void ClientTap::record(size_t index, const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<uint8_t>& into = connections_[index].fromClient;
    into.insert(into.end(), data, data + size);
}

void ClientTap::ended(size_t index, ServerEnd how) {
    std::lock_guard<std::mutex> hold(lock_);
    // The first end recorded stands: after Closed, a failed send to the server calls this with
    // Reset and changes nothing.
    if (connections_[index].serverEnd == ServerEnd::Open) connections_[index].serverEnd = how;
}

void ClientTap::run() {
    for (;;) {
        pollfd waitClient[2] = {{listener_.listenFd, POLLIN, 0}, {listener_.wake[0], POLLIN, 0}};
        int r = poll(waitClient, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        // The wake pipe is checked before accepting, so a client still waiting when stop() comes
        // is not taken.
        if (r < 0 || waitClient[1].revents || !(waitClient[0].revents & POLLIN)) return;
        int client = accept4(listener_.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopbackAddress(serverPort_);
        size_t index;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // The entry is made before connecting, so a refused connection also appears, with no
            // bytes and Reset as its end.
            index = connections_.size();
            connections_.emplace_back();
        }
        if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            pass(&client, server, index);
        } else {
            ended(index, ServerEnd::Reset);
            resetFd(&client);
        }
        closeFd(&client);
        closeFd(&server);
        pollfd stopNow = {listener_.wake[0], POLLIN, 0};
        if (poll(&stopNow, 1, 0) > 0) return;
    }
}

// Copies both ways until the client hangs up, the server resets, or stop().
void ClientTap::pass(int* clientFd, int server, size_t index) {
    const int client = *clientFd;
    uint8_t buf[65536];
    bool serverReadable = true;
    for (;;) {
        // poll() skips a negative descriptor. After the server's end of stream its socket would
        // stay readable and make this loop spin, so it is left out while client bytes still go
        // through.
        pollfd p[3] = {{client, POLLIN, 0},
                       {serverReadable ? server : -1, POLLIN, 0},
                       {listener_.wake[0], POLLIN, 0}};
        int r = poll(p, 3, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return;
        if (p[2].revents) { // stop(): leave the wake byte for run() to see
            return;
        }
        if (p[1].revents) {
            ssize_t n = recv(server, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                if (!sendAll(client, buf, static_cast<size_t>(n))) return;
            } else if (n == 0) {
                ended(index, ServerEnd::Closed);
                shutdown(client, SHUT_WR); // the viewer reads the end of stream
                serverReadable = false;
            } else {
                ended(index, ServerEnd::Reset);
                resetFd(clientFd);
                return;
            }
        }
        if (p[0].revents) {
            ssize_t n = recv(client, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            // Stored before being sent on, so the bytes are kept even if the server is already
            // gone.
            record(index, buf, static_cast<size_t>(n));
            if (!sendAll(server, buf, static_cast<size_t>(n))) { // the server is gone
                ended(index, ServerEnd::Reset);
                resetFd(clientFd);
                return;
            }
        }
    }
}

bool clientMessages(const std::vector<uint8_t>& stream, std::vector<ClientMessage>* out) {
    out->clear();
    // The first message starts at offset 13; a stream no longer than that gives true and an empty
    // list.
    size_t at = 12 + 1; // version line, ClientInit
    while (at < stream.size()) {
        long rest = messageLength(&stream[at], stream.size() - at);
        // Without a length the next message can't be found, so reading ends here; out keeps the
        // messages before it.
        if (rest < 0) return false;
        if (at + static_cast<size_t>(rest) > stream.size()) break; // cut short
        out->push_back({stream[at], rest > 1 ? stream[at + 1] : uint8_t{0}});
        at += static_cast<size_t>(rest);
    }
    return true;
}
