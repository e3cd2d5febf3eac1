#include "state/frame_damage.h"

#include <algorithm>
#include <atomic>

namespace {
// left, top, right, bottom, 16 bits each from the top; 0 is the empty area.
std::atomic<uint64_t> damage{0};
std::atomic<bool> cursorChanged{false};
constexpr int kCoordinateMax = 32767;

uint64_t pack(const FrameArea& a) {
    return static_cast<uint64_t>(a.left) << 48 | static_cast<uint64_t>(a.top) << 32 |
           static_cast<uint64_t>(a.right) << 16 | static_cast<uint64_t>(a.bottom);
}

FrameArea unpack(uint64_t word) {
    return {static_cast<int>(word >> 48), static_cast<int>(word >> 32 & 0xFFFF),
            static_cast<int>(word >> 16 & 0xFFFF), static_cast<int>(word & 0xFFFF)};
}
} // namespace

void markFrameDamage(int x, int y, int width, int height) {
    FrameArea add{std::clamp(x, 0, kCoordinateMax), std::clamp(y, 0, kCoordinateMax),
                  std::clamp(x + width, 0, kCoordinateMax),
                  std::clamp(y + height, 0, kCoordinateMax)};
    if (add.empty()) return;
    uint64_t seen = damage.load(std::memory_order_relaxed);
    for (;;) {
        FrameArea next = add;
        if (seen != 0) {
            const FrameArea old = unpack(seen);
            next = {std::min(old.left, add.left), std::min(old.top, add.top),
                    std::max(old.right, add.right), std::max(old.bottom, add.bottom)};
        }
        // Released: the pixels written before the mark are seen by whoever takes it.
        if (damage.compare_exchange_weak(seen, pack(next), std::memory_order_release,
                                         std::memory_order_relaxed))
            return;
    }
}

void markCursorChanged() {
    cursorChanged.store(true, std::memory_order_release);
}

FrameArea takeFrameDamage() {
    const uint64_t word = damage.exchange(0, std::memory_order_acquire);
    return word == 0 ? FrameArea{} : unpack(word);
}

bool takeCursorChanged() {
    return cursorChanged.exchange(false, std::memory_order_acquire);
}
