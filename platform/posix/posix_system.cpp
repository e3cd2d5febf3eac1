// Ticks, sleeps, threads and the executable's directory over POSIX.
#include "platform/platform.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

// Moved by the headless platform, to test the wrap and to hold time still.
std::atomic<uint32_t> posixTickOffset{0};
std::atomic<bool> posixTicksFrozen{false};
std::atomic<uint32_t> posixFrozenTicks{0};
// Set by the headless platform for fuzzing, where a pause only costs runs.
std::atomic<bool> posixSleepsSkipped{false};

uint32_t posixClockTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t platTicks() {
    const uint32_t clock = posixTicksFrozen ? posixFrozenTicks.load() : posixClockTicks();
    return clock + posixTickOffset;
}

void platSleep(uint32_t ms) {
    if (posixSleepsSkipped.load(std::memory_order_relaxed)) return;
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

namespace {
void* runEntry(void* entry) {
    reinterpret_cast<void (*)()>(entry)();
    return nullptr;
}
} // namespace

int platStartThread(void (*entry)()) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, runEntry, reinterpret_cast<void*>(entry)) != 0) return -1;
    pthread_detach(thread);
    return 0;
}

int platExecutableDir(char* out, int size) {
    if (size < 2) return -1;
    ssize_t len = readlink("/proc/self/exe", out, static_cast<size_t>(size - 1));
    if (len <= 0 || len >= size - 1) return -1;
    out[len] = 0;
    char* slash = strrchr(out, '/');
    if (!slash) return -1;
    *(slash == out ? slash + 1 : slash) = 0;
    return 0;
}
