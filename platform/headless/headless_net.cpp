// Socket calls of the headless platform: real POSIX sockets, or an in-memory
// peer that tests fill with recorded or hostile bytes.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/posix/posix_net.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {
constexpr int kMemoryHandle = 1 << 20; // far above any descriptor the process holds
constexpr size_t kScriptCapacity = 4u << 20;
constexpr size_t kSentCapacity = 1u << 20;

struct MemoryPeer {
    std::mutex lock;
    std::condition_variable woken;
    bool armed = false; // the next platSocketOpen gets the memory peer
    bool open = false;
    bool closed = false;
    bool holdOpen = false;
    int maxChunk = 0;
    size_t scriptLength = 0, readOffset = 0, sentLength = 0;
    uint8_t script[kScriptCapacity];
    uint8_t sent[kSentCapacity];
};
MemoryPeer peer;
std::atomic<int> recvCalls{0};
// The error of this thread's last failed call on the memory peer; -1 while
// its last failed call was on a real socket, whose error the POSIX layer keeps.
thread_local int memoryError = -1;

int memoryFailure(int error) {
    memoryError = error;
    return -1;
}

// The memory peer's receive; waits for bytes until `until`, or for ever.
int memoryRecv(void* buffer, int count, bool forever, std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> hold(peer.lock);
    for (;;) {
        if (peer.closed) return memoryFailure(0);
        size_t left = peer.scriptLength - peer.readOffset;
        if (left > 0) {
            size_t give = std::min(left, static_cast<size_t>(count));
            if (peer.maxChunk > 0) give = std::min(give, static_cast<size_t>(peer.maxChunk));
            memcpy(buffer, peer.script + peer.readOffset, give);
            peer.readOffset += give;
            return static_cast<int>(give);
        }
        if (!peer.holdOpen) return 0;
        if (forever) {
            peer.woken.wait(hold);
        } else if (peer.woken.wait_until(hold, until) == std::cv_status::timeout && !peer.closed &&
                   peer.readOffset == peer.scriptLength) {
            return memoryFailure(kSocketTimedOut);
        }
    }
}
} // namespace

extern std::atomic<uint32_t> posixTickOffset;
extern std::atomic<bool> posixTicksFrozen;
extern std::atomic<uint32_t> posixFrozenTicks;
extern std::atomic<bool> posixSleepsSkipped;
uint32_t posixClockTicks();

void headlessUseMemoryPeer(const uint8_t* bytes, size_t count, int maxChunk, bool holdOpen) {
    std::lock_guard<std::mutex> hold(peer.lock);
    peer.scriptLength = std::min(count, kScriptCapacity);
    if (peer.scriptLength) memcpy(peer.script, bytes, peer.scriptLength);
    peer.readOffset = peer.sentLength = 0;
    peer.maxChunk = maxChunk;
    peer.holdOpen = holdOpen;
    peer.armed = true;
    peer.open = peer.closed = false;
    recvCalls = 0;
}

void headlessSkipSleeps(bool skip) {
    posixSleepsSkipped = skip;
}

void headlessUseRealSockets() {
    std::lock_guard<std::mutex> hold(peer.lock);
    peer.armed = false;
}

const uint8_t* headlessSentBytes() {
    return peer.sent;
}
size_t headlessSentCount() {
    std::lock_guard<std::mutex> hold(peer.lock);
    return peer.sentLength;
}
int headlessRecvCalls() {
    return recvCalls;
}
bool headlessPeerClosed() {
    std::lock_guard<std::mutex> hold(peer.lock);
    return peer.closed;
}
void headlessSetTickOffset(uint32_t offset) {
    posixTickOffset = offset;
}

void headlessFreezeTicks(bool frozen) {
    if (frozen == posixTicksFrozen) return;
    if (frozen) {
        posixFrozenTicks = posixClockTicks();
    } else { // time runs on from where it was held
        posixTickOffset += posixFrozenTicks - posixClockTicks();
    }
    posixTicksFrozen = frozen;
}

void headlessAdvanceTicks(uint32_t ms) {
    if (posixTicksFrozen) {
        posixFrozenTicks += ms;
    } else {
        posixTickOffset += ms;
    }
}

int platSocketOpen() {
    {
        std::lock_guard<std::mutex> hold(peer.lock);
        if (peer.armed) {
            peer.open = true;
            peer.closed = false;
            return kMemoryHandle;
        }
    }
    return posixSocketOpen();
}

int platConnect(int sock, uint32_t addressNet, uint16_t port) {
    return sock == kMemoryHandle ? 0 : posixConnect(sock, addressNet, port);
}

int platSetNoDelay(int sock) {
    return sock == kMemoryHandle ? 0 : posixSetNoDelay(sock);
}

int platRecv(int sock, void* buffer, int count) {
    return platRecvWithin(sock, buffer, count, kPlatWaitForever);
}

int platRecvWithin(int sock, void* buffer, int count, uint32_t waitMs) {
    ++recvCalls;
    if (sock != kMemoryHandle) {
        memoryError = -1;
        return posixRecvWithin(sock, buffer, count, waitMs);
    }
    return memoryRecv(buffer, count, waitMs == kPlatWaitForever,
                      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs));
}

int platSend(int sock, const void* data, int count) {
    if (sock != kMemoryHandle) {
        memoryError = -1;
        return posixSend(sock, data, count);
    }
    std::lock_guard<std::mutex> hold(peer.lock);
    if (peer.closed) return memoryFailure(0);
    size_t keep = std::min(static_cast<size_t>(count), kSentCapacity - peer.sentLength);
    memcpy(peer.sent + peer.sentLength, data, keep);
    peer.sentLength += keep;
    return count;
}

int platSocketError() {
    return memoryError >= 0 ? memoryError : posixSocketError();
}

void platShutdown(int sock) {
    if (sock != kMemoryHandle) return posixShutdown(sock);
    std::lock_guard<std::mutex> hold(peer.lock);
    peer.closed = true;
    peer.woken.notify_all();
}

void platClose(int sock) {
    if (sock != kMemoryHandle) return posixClose(sock);
    std::lock_guard<std::mutex> hold(peer.lock);
    peer.closed = true;
    peer.open = false;
    peer.armed = false; // one connection per script
    peer.woken.notify_all();
}
