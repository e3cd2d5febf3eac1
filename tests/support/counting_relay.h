// A relay on 127.0.0.1 between the viewer and a real server that counts the
// bytes each way, connection by connection, for as many connections as the
// viewer makes one after the other; it can also cut the current one off, as
// a network that fails would.
#pragma once
#include "tests/support/loopback_socket.h"

#include <cstdint>
#include <mutex>
#include <vector>

struct RelayCount {
    uint64_t toViewer = 0; // what the server sent and the relay passed on
    uint64_t toServer = 0; // what the viewer sent
};

class CountingRelay {
  public:
    CountingRelay() = default;
    ~CountingRelay(); // stops
    CountingRelay(const CountingRelay&) = delete;
    CountingRelay& operator=(const CountingRelay&) = delete;
    // Listens on a free loopback port and connects each client to
    // 127.0.0.1:serverPort as it comes. False if no port could be had.
    bool start(uint16_t serverPort);
    uint16_t port() const { return listener_.port; }
    // The counts of every connection so far, the current one last.
    std::vector<RelayCount> counts();
    // Closes both sides of the current connection; the next client is served.
    void dropConnection();
    void stop(); // safe to call more than once

  private:
    void run();
    void pass(int client, int server);
    LoopbackListener listener_;
    int drop_[2] = {-1, -1};
    uint16_t serverPort_ = 0;
    std::mutex lock_;
    std::vector<RelayCount> counts_;
};
