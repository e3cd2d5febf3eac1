// The socket chores the loopback relays share.
#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

sockaddr_in loopbackAddress(uint16_t port);
// Writes everything; MSG_NOSIGNAL, so that a side that hung up gives an error
// here instead of a SIGPIPE for the whole test program.
bool sendAll(int fd, const uint8_t* data, size_t size);
// Reads exactly size bytes; false when the peer ended or failed first.
bool recvAll(int fd, uint8_t* into, size_t size);
// Closes *fd if open and marks it closed.
void closeFd(int* fd);

// A listening socket on a free 127.0.0.1 port with the thread that serves
// it, and a pipe whose read end becomes readable when it is to stop.
struct LoopbackListener {
    int listenFd = -1;
    int wake[2] = {-1, -1};
    uint16_t port = 0;
    std::thread thread;
    // False (nothing left open) if no port could be had.
    bool start(int backlog, std::function<void()> serve);
    // Wakes the thread, waits for it and closes everything; safe to repeat.
    void stop();
};
