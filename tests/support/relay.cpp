#include "tests/support/relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Writes everything; MSG_NOSIGNAL so that a side that hung up gives an error
// here instead of a SIGPIPE for the whole test program.
bool sendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void closeFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}
} // namespace

Relay::~Relay() {
    stop();
}

bool Relay::start(uint16_t serverPort) {
    serverPort_ = serverPort;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopbackAddress(0);
    socklen_t len = sizeof a;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listenFd_, 1) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0) {
        stop();
        return false;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
    return true;
}

std::vector<uint8_t> Relay::fromServer() {
    std::lock_guard<std::mutex> hold(lock_);
    return fromServer_;
}

void Relay::stop() {
    if (thread_.joinable()) {
        char one = 1;
        while (write(wake_[1], &one, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    closeFd(&listenFd_);
    closeFd(&wake_[0]);
    closeFd(&wake_[1]);
}

void Relay::run() {
    pollfd waitClient[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (poll(waitClient, 2, -1) < 0 && errno == EINTR) {
    }
    if (waitClient[1].revents || !(waitClient[0].revents & POLLIN)) return;
    int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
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
        pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int r = poll(p, 3, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || p[2].revents) return;
        for (int side = 0; side < 2; ++side) {
            if (!p[side].revents) continue;
            ssize_t n = recv(p[side].fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            if (side == 1) {
                std::lock_guard<std::mutex> hold(lock_);
                fromServer_.insert(fromServer_.end(), buf, buf + n);
            }
            if (!sendAll(p[1 - side].fd, buf, static_cast<size_t>(n))) return;
        }
    }
}
