// A scripted RFB server on 127.0.0.1 for what no real server sends: each
// connection is served by a script that writes its handshake and its bytes
// field by field, then faults (a close, a reset) or waits for the client to go.
#pragma once
#include "tests/support/fixture.h"
#include "tests/support/loopback_socket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

// The server's side of one connection. Every step is skipped once one has
// failed (the client went away), so a script reads straight through.
class ScriptedConnection {
  public:
    ScriptedConnection(int fd, int wakeFd, const std::atomic<bool>* released)
        : fd_(fd), wake_(wakeFd), released_(released) {}
    bool ok() const { return ok_; }

    // The handshake's steps. version() sends the line and takes the answer.
    void version(const char* line = "RFB 003.003\n");
    // Security type None, then the client's ClientInit.
    void securityNone();
    // VNC authentication with a fixed challenge; any response is taken, and
    // `result` answers it (0: accepted, then the client's ClientInit).
    void vncAuthentication(uint32_t result);
    // ServerInit with a name of nameLength bytes of which the first `sent`
    // go out (all when sent is -1), then the client's SetPixelFormat and SetEncodings.
    void serverInit(uint16_t width, uint16_t height, uint32_t nameLength = 4, int64_t sent = -1);
    // All of it with security None, for a width x height screen.
    void handshake(uint16_t width = 320, uint16_t height = 240);

    void send(const Fixture& f) { send(f.bytes.data(), f.bytes.size()); }
    void send(const uint8_t* data, size_t size);
    // n bytes of zeros, without holding them.
    void sendZeros(uint64_t n);
    // The bytes in pieces of `piece`, with pauseMs between pieces.
    void drip(const Fixture& f, size_t piece, int pauseMs);
    // Reads the client's messages up to its next FramebufferUpdateRequest: an
    // update that answers none may come before the viewer looks for one.
    void awaitRequest();
    // An update that fills the whole screen with an 8-bit client pixel, in
    // answer to the next request.
    void frame(uint8_t pixel);

    // A close as a server that ends: FIN, then the client's own close.
    void close();
    // A reset: SO_LINGER 0 and the socket closed at once.
    void reset();
    // Waits until the test releases the script or the client goes.
    void hold();
    // Reads and drops what the client sends until it closes (or the server stops).
    void untilClientGoes();
    int fd() const { return fd_; }
    uint16_t width() const { return width_; }
    uint16_t height() const { return height_; }

  private:
    void receive(uint8_t* into, size_t size);
    // Drops client bytes until it closes, the server stops or stop() holds.
    void drainUntil(const std::function<bool()>& stop);
    int fd_, wake_;
    const std::atomic<bool>* released_;
    bool ok_ = true;
    uint16_t width_ = 0, height_ = 0;
};

using Script = void (*)(ScriptedConnection&);

class ScriptedServer {
  public:
    ScriptedServer() = default;
    ~ScriptedServer() { stop(); }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    // Serves the first connection with `first` and every later one with `later`,
    // one at a time. False if no port could be had.
    bool start(Script first, Script later);
    uint16_t port() const { return listener_.port; }
    // Lets a script waiting in hold() go on.
    void release() { released_ = true; }
    int connections() const { return connections_; }
    void stop() { listener_.stop(); }

  private:
    void run();
    LoopbackListener listener_;
    Script first_ = nullptr, later_ = nullptr;
    std::atomic<bool> released_{false};
    std::atomic<int> connections_{0};
};
