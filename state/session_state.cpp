#include "state/session_state.h"

#include <cstring>
#include <new>

SessionState session;

namespace {
// Each counter is one 64-bit running total, added to without a lock (the
// decoders count every rectangle); its pair is derived from it when read.
constexpr int kCounters = 4;
std::atomic<uint64_t> trafficTotals[kCounters];
std::atomic<uint64_t> trafficSnapshot[kCounters];

TrafficPair TrafficCounters::*const kPairs[kCounters] = {
    &TrafficCounters::bytesReceived, &TrafficCounters::bytesSent, &TrafficCounters::pixelsReceived,
    &TrafficCounters::transferBytesReceived};

int counterIndex(TrafficPair TrafficCounters::*counter) {
    int i = 0;
    while (i < kCounters - 1 && kPairs[i] != counter)
        ++i;
    return i;
}

TrafficPair pairOf(uint64_t total) {
    return {static_cast<uint32_t>(total % kTrafficWrap),
            static_cast<uint32_t>(total / kTrafficWrap)};
}

void readInto(const std::atomic<uint64_t>* totals, TrafficCounters* out) {
    for (int i = 0; i < kCounters; ++i)
        out->*kPairs[i] = pairOf(totals[i].load(std::memory_order_relaxed));
}
} // namespace

void resetState() {
    // Every field is an atomic word or a character array: rebuilding the record
    // in place is the one way that cannot miss a field added later.
    session.~SessionState();
    new (&session) SessionState();
}

bool advanceConnectionState(ConnectionState from, ConnectionState to) {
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
    trafficTotals[counterIndex(counter)].fetch_add(amount, std::memory_order_relaxed);
}

void snapshotTraffic() {
    for (int i = 0; i < kCounters; ++i)
        trafficSnapshot[i].store(trafficTotals[i].load(std::memory_order_relaxed),
                                 std::memory_order_relaxed);
}

void readTraffic(TrafficCounters* totals, TrafficCounters* snapshot) {
    if (totals) readInto(trafficTotals, totals);
    if (snapshot) readInto(trafficSnapshot, snapshot);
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
