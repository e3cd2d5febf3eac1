/*
 * Plays the server's half of an RFB session from a script, over a real socket. The listener's
 * thread takes clients one at a time and hands each to a script as a ScriptedConnection, whose
 * methods send fixed messages and consume the client's answers. The flag ok_ ties them together:
 * after the first failed transfer, send() and receive() do nothing, so a script can run to its end
 * without checking each step. run() then closes whatever is still open.
 */
#include "tests/support/scripted_server.h"

#include "net/rfb_numbers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {
constexpr uint8_t kChallenge[kChallengeSize] = {1, 2,  3,  4,  5,  6,  7,  8,
                                                9, 10, 11, 12, 13, 14, 15, 16};
// A script never waits longer than this for the client: a viewer that hangs
// fails its test instead of holding the server thread.
constexpr int kLongestWaitMs = 30000;
constexpr int kPollMs = 50;
} // namespace

void ScriptedConnection::send(const uint8_t* data, size_t size) {
    if (ok_) ok_ = sendAll(fd_, data, size);
}

void ScriptedConnection::receive(uint8_t* into, size_t size) {
    if (ok_) ok_ = recvAll(fd_, into, size);
}

void ScriptedConnection::sendZeros(uint64_t n) {
    static const uint8_t zeros[1 << 20] = {};
    while (ok_ && n > 0) {
        // Sent in pieces of up to 1 MiB from one static block, so a length of several gigabytes
        // needs no buffer of that size: 2.5 MiB goes as 1, 1 and 0.5.
        const size_t piece = n < sizeof zeros ? static_cast<size_t>(n) : sizeof zeros;
        send(zeros, piece);
        n -= piece;
    }
}

// Ten bytes with a piece of 4 go out as 4, 4 and 2, with a pause after each. The piece must be
// above 0, or the position would not advance.
void ScriptedConnection::drip(const Fixture& f, size_t piece, int pauseMs) {
    for (size_t at = 0; ok_ && at < f.bytes.size(); at += piece) {
        send(f.bytes.data() + at, std::min(piece, f.bytes.size() - at));
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

void ScriptedConnection::version(const char* line) {
    // Exactly kProtocolVersionSize bytes are read from line, so it must be at least that long. The
    // client's answer is consumed without being compared.
    send(reinterpret_cast<const uint8_t*>(line), kProtocolVersionSize);
    uint8_t answer[kProtocolVersionSize];
    receive(answer, sizeof answer);
}

void ScriptedConnection::securityNone() {
    send(Fixture().u32(securityTypeNone));
    uint8_t clientInit = 0;
    receive(&clientInit, 1);
}

// The response is read but not checked: the script decides the outcome through result. After a
// refusal no ClientInit is awaited, and the script goes on from there.
void ScriptedConnection::vncAuthentication(uint32_t result) {
    send(Fixture().u32(securityTypeVncAuth));
    send(kChallenge, sizeof kChallenge);
    uint8_t response[kChallengeSize];
    receive(response, sizeof response);
    send(Fixture().u32(result));
    if (result != securityResultOk) return;
    uint8_t clientInit = 0;
    receive(&clientInit, 1);
}

// The name goes out as zero bytes. A negative sent means all of it; otherwise the declared and the
// sent lengths can differ: with nameLength 100 and sent 40, the client is still owed 60 bytes when
// this returns.
void ScriptedConnection::serverInit(uint16_t width, uint16_t height, uint32_t nameLength,
                                    int64_t sent) {
    width_ = width;
    height_ = height;
    Fixture init;
    init.serverInit(width, height, "");
    Fixture length;
    length.u32(nameLength); // in place of the empty name's
    // With an empty name the fixture ends on its four length bytes, so these are the ones
    // overwritten.
    std::copy(length.bytes.begin(), length.bytes.end(), init.bytes.end() - 4);
    send(init);
    sendZeros(sent < 0 ? nameLength : static_cast<uint64_t>(sent));
    if (sent >= 0 && sent < nameLength) return; // the script goes on with the rest
    uint8_t pixelFormat[kSetPixelFormatSize], encodings[kSetEncodingsHeaderSize];
    // Expects the client's pixel format first and its encodings second, by size alone; the entries
    // of the list are read and dropped.
    receive(pixelFormat, sizeof pixelFormat);
    receive(encodings, sizeof encodings);
    uint8_t each[4];
    for (int n = encodings[2] << 8 | encodings[3]; n > 0; --n)
        receive(each, sizeof each);
}

void ScriptedConnection::handshake(uint16_t width, uint16_t height) {
    version();
    securityNone();
    serverInit(width, height);
}

void ScriptedConnection::awaitRequest() {
    uint8_t message[kSetPixelFormatSize];
    while (ok_) {
        // The type byte is read alone because it decides how much follows. Each case takes the
        // whole rest of its message, so that the next pass starts on a type byte again.
        receive(message, 1);
        switch (message[0]) {
        case msgTypeFramebufferUpdateRequest:
            receive(message + 1, kFramebufferUpdateRequestSize - 1);
            return;
        case msgTypePointerEvent:
            receive(message + 1, kPointerEventSize - 1);
            break;
        case msgTypeKeyEvent:
            receive(message + 1, kKeyEventSize - 1);
            break;
        case msgTypeSetScale:
            receive(message + 1, kSetScaleSize - 1);
            break;
        case msgTypeSetPixelFormat:
            receive(message + 1, kSetPixelFormatSize - 1);
            break;
        case msgTypeSetEncodings: {
            receive(message + 1, kSetEncodingsHeaderSize - 1);
            // The count is taken from the header before the first entry overwrites those bytes in
            // message.
            for (int n = message[2] << 8 | message[3]; n > 0; --n)
                receive(message, 4);
            break;
        }
        default: // nothing this server answers
            // The length of an unknown message is not known either, so there is no finding the
            // start of the next one.
            ok_ = false;
            return;
        }
    }
}

// Answers one request, so the client must ask before each frame. The background is sent as a
// single byte, which fits a client that has chosen 8-bit pixels.
void ScriptedConnection::frame(uint8_t pixel) {
    awaitRequest();
    // One RRE rectangle of the background alone.
    send(Fixture()
             .u8(msgTypeFramebufferUpdate)
             .u8(0)
             .u16(1)
             .u16(0)
             .u16(0)
             .u16(width_)
             .u16(height_)
             .u32(static_cast<uint32_t>(encodingRre))
             .u32(0)
             .u8(pixel));
}

void ScriptedConnection::drainUntil(const std::function<bool()>& stop) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongestWaitMs);
    uint8_t sink[4096];
    while (ok_ && !stop() && std::chrono::steady_clock::now() < end) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // The short timeout brings the loop back to stop() and the clock even when the client
        // sends nothing.
        const int r = poll(p, 2, kPollMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || p[1].revents) {
            // A wake-up ends the script as a failed transfer would, whereas a true stop() or the
            // time limit leaves ok_ alone and lets the script continue.
            ok_ = false;
            return;
        }
        if (!p[0].revents) continue;
        const ssize_t n = recv(fd_, sink, sizeof sink, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok_ = false;
    }
}

void ScriptedConnection::untilClientGoes() {
    drainUntil([] { return false; });
}

void ScriptedConnection::hold() {
    drainUntil([this] { return released_->load(); });
}

void ScriptedConnection::close() {
    if (fd_ < 0) return;
    // Only the sending side is shut, so the client can read all that was sent and then sees the
    // end. Closing at once with its bytes unread could reset the connection and lose data still on
    // the way.
    shutdown(fd_, SHUT_WR);
    ok_ = true; // the client's own close is what ends the wait
    untilClientGoes();
    closeFd(&fd_);
    ok_ = false;
}

void ScriptedConnection::reset() {
    if (fd_ < 0) return;
    // Lingering for zero seconds makes close() send a reset instead of an orderly end. closeFd()
    // also marks fd_ closed, so the close() that run() makes later returns at once.
    const linger now = {1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    closeFd(&fd_);
    ok_ = false;
}

bool ScriptedServer::start(Script first, Script later) {
    // Both scripts are stored before the thread that reads them starts.
    first_ = first;
    later_ = later;
    return listener_.start(4, [this] { run(); });
}

void ScriptedServer::run() {
    for (;;) {
        pollfd p[2] = {{listener_.listenFd, POLLIN, 0}, {listener_.wake[0], POLLIN, 0}};
        const int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || p[1].revents) return;
        int fd = accept4(listener_.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ScriptedConnection c(fd, listener_.wake[0], &released_);
        (connections_++ == 0 ? first_ : later_)(c);
        c.close(); // whatever the script left open ends as a server's close
    }
}
