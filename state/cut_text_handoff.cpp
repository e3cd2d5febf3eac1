#include "state/cut_text_handoff.h"

#include <atomic>

namespace {
constexpr int kBuffers = 3;
constexpr uint8_t kIndexMask = 3;
constexpr uint8_t kFresh = 4; // the waiting buffer holds a text not yet taken

uint8_t buffers[kBuffers][kCutTextLimit];
// Each length travels with its buffer: written by the buffer's owner before
// it hands the buffer on.
int lengths[kBuffers];

// The waiting buffer's index, with kFresh once a text was published into it.
// Exchanged with acq_rel by both threads: the release hands over what the
// thread wrote into, or last read from, the buffer it gives up; the acquire
// takes over the buffer the other thread gave up.
std::atomic<uint8_t> waiting{1};
int writing = 0; // conn only
int reading = 2; // UI only
} // namespace

uint8_t* cutTextWriteBuffer() {
    return buffers[writing];
}

void publishCutText(int length) {
    lengths[writing] = length;
    const uint8_t before =
        waiting.exchange(static_cast<uint8_t>(writing | kFresh), std::memory_order_acq_rel);
    writing = before & kIndexMask; // an untaken text in it is overwritten next time
}

bool takeCutText(CutText* taken) {
    // Only this thread clears kFresh, so a text seen here is still there below.
    if (!(waiting.load(std::memory_order_relaxed) & kFresh)) return false;
    const uint8_t before =
        waiting.exchange(static_cast<uint8_t>(reading), std::memory_order_acq_rel);
    reading = before & kIndexMask;
    *taken = CutText{buffers[reading], lengths[reading]};
    return true;
}

void resetCutTextHandoff() {
    writing = 0;
    reading = 2;
    lengths[0] = lengths[1] = lengths[2] = 0;
    waiting.store(1, std::memory_order_relaxed);
}
