/*
 * Blocking socket helpers and the life of a listening thread. start() opens the listener and the
 * wake pipe before it launches the thread, so the serving function can poll both from its first
 * line; stop() undoes this in reverse.
 */
#include "tests/support/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

bool sendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        // send() may take only part of the data, so the pointer and the size move on by what it
        // took.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool recvAll(int fd, uint8_t* into, size_t size) {
    while (size > 0) {
        ssize_t got = recv(fd, into, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

void closeFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

bool LoopbackListener::start(int backlog, std::function<void()> serve) {
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free one, which getsockname() then reads back.
    sockaddr_in a = loopbackAddress(0);
    socklen_t len = sizeof a;
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listenFd, backlog) != 0 ||
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        pipe2(wake, O_CLOEXEC) != 0) {
        stop();
        return false;
    }
    port = ntohs(a.sin_port);
    thread = std::thread(std::move(serve));
    return true;
}

void LoopbackListener::stop() {
    if (thread.joinable()) {
        char one = 1;
        while (write(wake[1], &one, 1) < 0 && errno == EINTR) {
        }
        // Joined before the descriptors are closed, as the thread may still be polling them and a
        // closed number can be reused.
        thread.join();
    }
    closeFd(&listenFd);
    closeFd(&wake[0]);
    closeFd(&wake[1]);
}
