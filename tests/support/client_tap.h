// A relay on 127.0.0.1 in front of a real server for any number of viewer
// connections, one after the other, that keeps what the viewer sent on each
// and how the server ended it. The server's end is passed on as it came (an
// end of stream as an end of stream, a reset as a reset), so the viewer meets
// the server's own behaviour at one more hop.
#pragma once
#include "tests/support/loopback_socket.h"

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

enum class ServerEnd { Open, Closed, Reset };

struct TappedConnection {
    std::vector<uint8_t> fromClient;
    ServerEnd serverEnd = ServerEnd::Open;
};

class ClientTap {
  public:
    ClientTap() = default;
    ~ClientTap(); // stops
    ClientTap(const ClientTap&) = delete;
    ClientTap& operator=(const ClientTap&) = delete;
    // Listens on a free loopback port and connects each client that comes to
    // 127.0.0.1:serverPort. False if no port could be had.
    bool start(uint16_t serverPort);
    uint16_t port() const { return listener_.port; }
    // Every connection so far, in order, with what it carried until now.
    std::vector<TappedConnection> connections();
    // Closes everything and ends the thread. Safe to call more than once.
    void stop();

  private:
    void run();
    void pass(int* clientFd, int server, size_t index);
    void record(size_t index, const uint8_t* data, size_t size);
    void ended(size_t index, ServerEnd how);
    LoopbackListener listener_;
    uint16_t serverPort_ = 0;
    std::mutex lock_;
    std::vector<TappedConnection> connections_;
};

// The messages of a client stream that answered None security (version line
// and ClientInit first), by type byte, each with its first two bytes; false
// at a type this reader does not know.
struct ClientMessage {
    uint8_t type, second;
};
bool clientMessages(const std::vector<uint8_t>& stream, std::vector<ClientMessage>* out);
