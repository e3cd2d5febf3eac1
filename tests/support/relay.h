// A relay on 127.0.0.1 between the viewer and a real server that keeps a copy
// of every byte the server sends, so that a test can tell which encodings
// actually travelled without the decoders counting anything.
#pragma once
#include "tests/support/loopback_socket.h"

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class Relay {
  public:
    Relay() = default;
    ~Relay(); // stops
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    // Listens on a free loopback port for one client and connects it to
    // 127.0.0.1:serverPort once it comes. False if no port could be had.
    bool start(uint16_t serverPort);
    uint16_t port() const { return listener_.port; }
    // What the server has sent so far.
    std::vector<uint8_t> fromServer();
    // Closes both sides and ends the thread. Safe to call more than once.
    void stop();

  private:
    void run();
    void pass(int client, int server);
    LoopbackListener listener_;
    uint16_t serverPort_ = 0;
    std::mutex lock_;
    std::vector<uint8_t> fromServer_;
};
