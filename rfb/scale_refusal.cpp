#include "rfb/scale_refusal.h"

#include "rfb/connection_end.h"
#include "state/session_state.h"

#include <atomic>

namespace {
constexpr int kRemembered = 8; // the oldest goes when a ninth server refuses
constexpr uint64_t kUsed = uint64_t{1} << 48;

// Each entry one word, kUsed | address << 16 | port, so that either thread may
// read the table while the connection thread adds to it.
std::atomic<uint64_t> refusedServers[kRemembered];
std::atomic<unsigned> nextEntry{0};
// The server whose close would now be its refusal; 0 when none.
std::atomic<uint64_t> watchedServer{0};

uint64_t entryFor(uint32_t addressNet, uint16_t port) {
    return kUsed | uint64_t{addressNet} << 16 | port;
}

void remember(uint64_t server) {
    for (const std::atomic<uint64_t>& entry : refusedServers)
        if (entry.load(std::memory_order_relaxed) == server) return;
    unsigned slot = nextEntry.fetch_add(1, std::memory_order_relaxed) % kRemembered;
    refusedServers[slot].store(server, std::memory_order_relaxed);
}
} // namespace

bool scalingRefusedBy(uint32_t addressNet, uint16_t port) {
    const uint64_t server = entryFor(addressNet, port);
    for (const std::atomic<uint64_t>& entry : refusedServers)
        if (entry.load(std::memory_order_relaxed) == server) return true;
    return false;
}

void watchForScaleRefusal(uint32_t addressNet, uint16_t port) {
    watchedServer.store(entryFor(addressNet, port), std::memory_order_relaxed);
}

void endScaleRefusalWatch() {
    watchedServer.store(0, std::memory_order_relaxed);
}

bool scaleRefusalWatched() {
    return watchedServer.load(std::memory_order_relaxed) != 0;
}

bool restartWithoutScaling(ConnectionState failedIn) {
    const uint64_t server = watchedServer.load(std::memory_order_relaxed);
    // Only where the error page would have been shown; an abort or a
    // reconnection from the UI stays its own.
    if (server == 0 || !session.appRunning() || !isActive(failedIn) ||
        isConnectionPage(session.viewerPage()) || session.sessionCommand() != SessionCommand::none)
        return false;
    endScaleRefusalWatch();
    remember(server);
    endForRestart(); // quiet; its marks outlast any store racing from the UI
    // The lost connection's update request will never be answered, and the
    // next connection counts its connect attempts afresh.
    session.updateOutstanding = 0;
    session.connectRetries = 0;
    if (session.appRunning() && !isConnectionPage(session.viewerPage()))
        advanceConnectionState(ConnectionState::dropped, ConnectionState::openSocket);
    return true;
}

void forgetScaleRefusals() {
    for (std::atomic<uint64_t>& entry : refusedServers)
        entry.store(0, std::memory_order_relaxed);
    nextEntry.store(0, std::memory_order_relaxed);
    endScaleRefusalWatch();
}
