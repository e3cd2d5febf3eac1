#include "shell/session_state.h"

#include <cstring>

SessionState session;

namespace {
std::mutex trafficLock;
TrafficCounters traffic;
TrafficCounters trafficSnapshot;
} // namespace

bool advanceConnectionState(int16_t from, int16_t to) {
    return session.connectionState.value.compare_exchange_strong(
        from, to, std::memory_order_acq_rel, std::memory_order_acquire);
}

void addToPair(TrafficPair* pair, uint32_t amount) {
    // amount may itself exceed 2^30 (a pixel count never does, but be exact).
    pair->wraps += amount / kTrafficWrap;
    pair->low += amount % kTrafficWrap;
    if (pair->low >= kTrafficWrap) {
        pair->low -= kTrafficWrap;
        pair->wraps += 1;
    }
}

void addTraffic(TrafficPair TrafficCounters::*counter, uint32_t amount) {
    std::lock_guard<std::mutex> hold(trafficLock);
    addToPair(&(traffic.*counter), amount);
}

void snapshotTraffic() {
    std::lock_guard<std::mutex> hold(trafficLock);
    trafficSnapshot = traffic;
}

void readTraffic(TrafficCounters* totals, TrafficCounters* snapshot) {
    std::lock_guard<std::mutex> hold(trafficLock);
    if (totals) *totals = traffic;
    if (snapshot) *snapshot = trafficSnapshot;
}

TrafficPair trafficDifference(TrafficPair total, TrafficPair snapshot) {
    TrafficPair d;
    d.wraps = total.wraps - snapshot.wraps;
    if (total.low >= snapshot.low) {
        d.low = total.low - snapshot.low;
    } else {
        d.low = total.low + kTrafficWrap - snapshot.low;
        d.wraps -= 1;
    }
    return d;
}

void setErrorText(char* buffer, const char* text) {
    size_t n = strnlen(text, kErrorTextSize - 1);
    memcpy(buffer, text, n);
    buffer[n] = 0;
}
