// Sockets of the SDL platform: the POSIX ones, unchanged.
#include "platform/platform.h"
#include "platform/posix/posix_net.h"

int platSocketOpen() {
    return posixSocketOpen();
}

int platConnect(int sock, uint32_t addressNet, uint16_t port) {
    return posixConnect(sock, addressNet, port);
}

int platSetNoDelay(int sock) {
    return posixSetNoDelay(sock);
}

int platRecv(int sock, void* buffer, int count) {
    return posixRecv(sock, buffer, count);
}

int platRecvWithin(int sock, void* buffer, int count, uint32_t waitMs) {
    return posixRecvWithin(sock, buffer, count, waitMs);
}

int platSend(int sock, const void* data, int count) {
    return posixSend(sock, data, count);
}

int platSocketError() {
    return posixSocketError();
}

void platShutdown(int sock) {
    posixShutdown(sock);
}

void platClose(int sock) {
    posixClose(sock);
}
