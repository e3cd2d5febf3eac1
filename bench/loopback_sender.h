// A TCP connection over 127.0.0.1 and a thread that writes a recorded stream
// into it each time it is asked, so that a decoder reads the update through a
// real socket, as it would from a server on the same machine.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class LoopbackSender {
  public:
    // Connects the pair and starts the thread; false when the socket calls fail.
    bool open(const std::vector<uint8_t>* bytes);
    // The receiving end, for the decoder.
    int socket() const { return client_; }
    // Asks for the whole stream once more; returns at once.
    void sendOnce();
    ~LoopbackSender();

  private:
    void run();
    const std::vector<uint8_t>* bytes_ = nullptr;
    int client_ = -1, server_ = -1;
    std::mutex lock_;
    std::condition_variable woken_;
    int pending_ = 0;
    bool stop_ = false;
    std::thread thread_;
};
