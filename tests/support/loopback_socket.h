// The socket chores the loopback relays share.
#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

sockaddr_in loopbackAddress(uint16_t port);
// Writes everything; MSG_NOSIGNAL, so that a side that hung up gives an error
// here instead of a SIGPIPE for the whole test program.
bool sendAll(int fd, const uint8_t* data, size_t size);
// Reads exactly size bytes; false when the peer ended or failed first.
bool recvAll(int fd, uint8_t* into, size_t size);
// Closes *fd if open and marks it closed.
void closeFd(int* fd);
// A listening socket on a free 127.0.0.1 port, and a pipe to wake its thread
// with; false (nothing left open) if either could not be had.
bool listenOnLoopback(int backlog, int* listenFd, uint16_t* port, int wake[2]);
// Writes one byte into the wake pipe.
void wakeUp(int wake[2]);
