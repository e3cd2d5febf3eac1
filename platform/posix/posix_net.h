// POSIX sockets under the platform's socket calls; both implementations use them.
#pragma once
#include <cstdint>

int posixSocketOpen();
int posixConnect(int sock, uint32_t addressNet, uint16_t port);
int posixSetNoDelay(int sock);
int posixRecv(int sock, void* buffer, int count);
int posixRecvWithin(int sock, void* buffer, int count, uint32_t waitMs);
int posixSend(int sock, const void* data, int count);
int posixSocketError();
void posixShutdown(int sock);
void posixClose(int sock);
