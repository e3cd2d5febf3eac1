/*
 * Runs IPv4 TCP sockets, retrying receives and sends that a signal interrupts, and turns host
 * names into addresses. Connecting, receiving and sending record a failure in the per-thread
 * lastError, which posixSocketError reads, so it must be called on the thread whose call failed.
 * Addresses stay in network byte order from lookup to connect.
 */
#include "platform/posix/posix_net.h"

#include "platform/platform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {
thread_local int lastError = 0;

// Must run before any other call can change errno; returns -1 so that callers can fail in one
// expression.
int rememberError() {
    lastError = errno == EMSGSIZE ? kSocketMessageTooLong : errno;
    return -1;
}
} // namespace

int posixSocketOpen() {
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return sock < 0 ? -1 : sock;
}

// The address is already in network order, while the port comes in host order and is swapped here.
int posixConnect(int sock, uint32_t addressNet, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = addressNet;
    return connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 ? 0 : rememberError();
}

int posixSetNoDelay(int sock) {
    int one = 1;
    return setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 ? 0 : -1;
}

// Returns as soon as some bytes arrive, perhaps fewer than count; 0 means the peer closed its
// side.
int posixRecv(int sock, void* buffer, int count) {
    for (;;) {
        ssize_t got = recv(sock, buffer, static_cast<size_t>(count), 0);
        if (got >= 0) return static_cast<int>(got);
        if (errno != EINTR) return rememberError();
    }
}

int posixRecvWithin(int sock, void* buffer, int count, uint32_t waitMs) {
    if (waitMs == kPlatWaitForever) return posixRecv(sock, buffer, count);
    using Clock = std::chrono::steady_clock;
    // A fixed end keeps signals and wakeups from restarting the wait: with waitMs 100, an
    // interruption at 40 ms leaves 60.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
    pollfd wanted{sock, POLLIN, 0};
    for (;;) {
        // Bytes that are there already are taken without a poll: the common case.
        ssize_t got = recv(sock, buffer, static_cast<size_t>(count), MSG_DONTWAIT);
        if (got >= 0) return static_cast<int>(got);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return rememberError();
        // Rounded up, since 0.4 ms cut to 0 would report a timeout too early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        // A shutdown from another thread wakes the poll as a closed peer does.
        const int ready = poll(&wanted, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready == 0) {
            lastError = kSocketTimedOut;
            return -1;
        }
        // Otherwise the socket is ready or a signal came, and the loop tries recv again, which
        // yields the bytes, the close or the error.
        if (ready < 0 && errno != EINTR) return rememberError();
    }
}

// May take fewer bytes than count; the caller has to send the rest.
int posixSend(int sock, const void* data, int count) {
    for (;;) {
        // MSG_NOSIGNAL: a peer that has gone must fail the send, not kill the process.
        ssize_t put = send(sock, data, static_cast<size_t>(count), MSG_NOSIGNAL);
        if (put >= 0) return static_cast<int>(put);
        if (errno != EINTR) return rememberError();
    }
}

// Success does not clear the value, so it means something only straight after a failure.
int posixSocketError() {
    return lastError;
}

void posixShutdown(int sock) {
    shutdown(sock, SHUT_RDWR);
}

void posixClose(int sock) {
    // close() alone does not wake a recv() blocked in another thread; shutdown does.
    shutdown(sock, SHUT_RDWR);
    close(sock);
}

int platLookupHost(const char* name, uint32_t* addressNet) {
    in_addr dotted{};
    // Numeric addresses are settled here without asking the resolver.
    if (inet_aton(name, &dotted)) {
        *addressNet = dotted.s_addr;
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return -1;
    *addressNet = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 0;
}

int platDottedAddress(const char* text, uint32_t* addressNet) {
    const in_addr_t address = inet_addr(text);
    if (address == INADDR_NONE) return -1;
    *addressNet = address;
    return 0;
}
