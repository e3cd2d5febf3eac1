/*
 * Relays connections to the server one at a time and counts the bytes passed each way. run()
 * accepts and connects, then pass() copies until the connection ends. Two pipes interrupt it: the
 * listener's wake pipe ends the whole relay, while drop_ ends just one connection. lock_ guards
 * counts_, which counts() copies for the caller.
 */
#include "tests/support/counting_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

CountingRelay::~CountingRelay() {
    stop();
}

bool CountingRelay::start(uint16_t serverPort) {
    serverPort_ = serverPort;
    // The pipe must exist before the listener starts, because pass() polls its read end.
    if (pipe2(drop_, O_CLOEXEC) != 0) return false;
    return listener_.start(4, [this] { run(); });
}

std::vector<RelayCount> CountingRelay::counts() {
    std::lock_guard<std::mutex> hold(lock_);
    return counts_;
}

void CountingRelay::dropConnection() {
    char one = 1;
    while (write(drop_[1], &one, 1) < 0 && errno == EINTR) {
    }
}

void CountingRelay::stop() {
    // The listener stops before the pipe is closed, since pass() may still be polling drop_[0].
    listener_.stop();
    closeFd(&drop_[0]);
    closeFd(&drop_[1]);
}

void CountingRelay::run() {
    for (;;) {
        pollfd wait[2] = {{listener_.listenFd, POLLIN, 0}, {listener_.wake[0], POLLIN, 0}};
        int r = poll(wait, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || wait[1].revents) return;
        int client = accept4(listener_.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopbackAddress(serverPort_);
        if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                // Added only once the server is connected, so a failed connect leaves no entry.
                // With one connection at a time, pass() can count into counts_.back().
                counts_.emplace_back();
            }
            pass(client, server);
        }
        closeFd(&client);
        closeFd(&server);
    }
}

// Copies both ways until either side hangs up, the connection is dropped or
// the relay stops.
void CountingRelay::pass(int client, int server) {
    uint8_t buf[65536];
    for (;;) {
        pollfd p[4] = {{client, POLLIN, 0},
                       {server, POLLIN, 0},
                       {listener_.wake[0], POLLIN, 0},
                       {drop_[0], POLLIN, 0}};
        int r = poll(p, 4, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || p[2].revents) return;
        if (p[3].revents) {
            char one;
            // Takes the byte out, or it would drop the next connection too. The wake byte above is
            // left unread so that run() sees it and returns.
            while (read(drop_[0], &one, 1) < 0 && errno == EINTR) {
            }
            return;
        }
        for (int side = 0; side < 2; ++side) {
            // Any event counts, not only POLLIN: on a hang-up or error, recv() returns the 0 or -1
            // that ends the relay.
            if (!p[side].revents) continue;
            ssize_t n = recv(p[side].fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            {
                std::lock_guard<std::mutex> hold(lock_);
                (side == 0 ? counts_.back().toServer : counts_.back().toViewer) +=
                    static_cast<uint64_t>(n);
            }
            // Side 0 is the client and 1 - side the opposite end: 100 bytes from the client add
            // 100 to toServer and go to p[1].
            if (!sendAll(p[1 - side].fd, buf, static_cast<size_t>(n))) return;
        }
    }
}
