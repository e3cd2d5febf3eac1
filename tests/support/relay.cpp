/*
 * Passes bytes between one client and one server while recording the server's side. The listener's
 * thread runs run(), which accepts a client, connects onward and stays in pass() until an end
 * closes or the wake pipe is written; tests read the record under lock_ from their own thread.
 */
#include "tests/support/relay.h"

#include "tests/support/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

Relay::~Relay() {
    stop();
}

bool Relay::start(uint16_t serverPort) {
    serverPort_ = serverPort;
    return listener_.start(1, [this] { run(); });
}

std::vector<uint8_t> Relay::fromServer() {
    std::lock_guard<std::mutex> hold(lock_);
    return fromServer_;
}

void Relay::stop() {
    listener_.stop();
}

void Relay::run() {
    pollfd waitClient[2] = {{listener_.listenFd, POLLIN, 0}, {listener_.wake[0], POLLIN, 0}};
    while (poll(waitClient, 2, -1) < 0 && errno == EINTR) {
    }
    // A stop request wins over a client that arrives at the same moment.
    if (waitClient[1].revents || !(waitClient[0].revents & POLLIN)) return;
    int client = accept4(listener_.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopbackAddress(serverPort_);
    if (client >= 0 && server >= 0 &&
        connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        pass(client, server);
    closeFd(&client);
    closeFd(&server);
}

// Copies both ways until either side hangs up or stop() is called.
void Relay::pass(int client, int server) {
    uint8_t buf[65536];
    for (;;) {
        pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {listener_.wake[0], POLLIN, 0}};
        int r = poll(p, 3, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || p[2].revents) return;
        for (int side = 0; side < 2; ++side) {
            // Any event counts, not just POLLIN: after a hangup or an error, recv() returns 0 or
            // less and ends the relay.
            if (!p[side].revents) continue;
            ssize_t n = recv(p[side].fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            if (side == 1) {
                std::lock_guard<std::mutex> hold(lock_);
                // Recorded before it is forwarded, so that once the viewer has reacted to some
                // bytes, fromServer() already includes them.
                fromServer_.insert(fromServer_.end(), buf, buf + n);
            }
            if (!sendAll(p[1 - side].fd, buf, static_cast<size_t>(n))) return;
        }
    }
}
