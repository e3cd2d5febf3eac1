// What the core asks of the machine it runs on: sockets, host lookup, ticks,
// sleeps, threads and the executable's directory. One implementation is linked
// in (headless for tests, sdl for the window); there is no dispatch at run time.
#pragma once
#include <cstdint>

// Socket handles are small non-negative integers; -1 is "no socket".
int platSocketOpen();
// addressNet: IPv4 address in network byte order; port in host order.
int platConnect(int sock, uint32_t addressNet, uint16_t port);
int platSetNoDelay(int sock);
// Blocking; the count moved, 0 when the peer has closed, -1 on error.
int platRecv(int sock, void* buffer, int count);
int platSend(int sock, const void* data, int count);
// Error code of this thread's last failed platRecv/platSend.
int platSocketError();
// Makes a call blocked on the socket in another thread return.
void platShutdown(int sock);
void platClose(int sock);
// Dotted address or host name to an IPv4 address in network byte order; 0 on success.
int platLookupHost(const char* name, uint32_t* addressNet);

// The socket error code of a datagram that did not fit; a receive that fails
// with it has still filled the buffer.
constexpr int kSocketMessageTooLong = 10040;

// Milliseconds, 32-bit and wrapping; take differences unsigned.
uint32_t platTicks();
void platSleep(uint32_t ms);

// Starts a detached thread running entry(); 0 on success.
int platStartThread(void (*entry)());

// Directory holding the running executable, with no trailing slash; 0 on success.
int platExecutableDir(char* out, int size);

// Files, as descriptors; -1 is "no file".
void platFileClose(int file);
int platFileDelete(const char* path);
