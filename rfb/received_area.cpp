#include "rfb/received_area.h"

#include "viewport/geometry.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr int kWordBits = 64;
constexpr int kWords = kFrameBufferPixels / kWordBits;
// A few requests can be unanswered at once (the overdue rule of a moved
// view); one more than that is left out, so its area is asked for again.
constexpr int kMaxUnanswered = 4;

struct Area {
    int x, y, w, h;
};

struct ReceivedArea {
    uint64_t bits[kWords]; // pixel (x, y) is bit y * width + x
    int width, height;
    bool tooLarge; // a screen the bits cannot cover: nothing counts as held
    Area unanswered[kMaxUnanswered];
    int unansweredCount;
};
ReceivedArea record;

// The area cut to the remote screen; false when nothing of it is left.
bool cut(Area* a) {
    int x0 = a->x < 0 ? 0 : a->x, y0 = a->y < 0 ? 0 : a->y;
    int x1 = a->x + a->w, y1 = a->y + a->h;
    if (x1 > record.width) x1 = record.width;
    if (y1 > record.height) y1 = record.height;
    if (x0 >= x1 || y0 >= y1) return false;
    *a = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

// The bits of word `word` that fall in [first, end).
uint64_t wordMask(int word, int first, int end) {
    const int lo = word * kWordBits, hi = lo + kWordBits;
    const int from = first > lo ? first - lo : 0, to = end < hi ? end - lo : kWordBits;
    const uint64_t upTo = to == kWordBits ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
    return upTo & ~((uint64_t{1} << from) - 1);
}

void setBits(int first, int end) {
    for (int word = first / kWordBits; word * kWordBits < end; ++word)
        record.bits[word] |= wordMask(word, first, end);
}

bool allSet(int first, int end) {
    for (int word = first / kWordBits; word * kWordBits < end; ++word) {
        const uint64_t mask = wordMask(word, first, end);
        if ((record.bits[word] & mask) != mask) return false;
    }
    return true;
}
} // namespace

void clearReceivedArea(int width, int height) {
    // Only the words of the last screen and of this one can hold bits: a big
    // record is not walked whole for a small screen.
    const int64_t lastWords = (int64_t{record.width} * record.height + kWordBits - 1) / kWordBits;
    record.tooLarge = width < 0 || height < 0 ||
                      static_cast<int64_t>(width) * height > int64_t{kWords} * kWordBits;
    record.width = record.tooLarge ? 0 : width;
    record.height = record.tooLarge ? 0 : height;
    const int64_t words = (int64_t{record.width} * record.height + kWordBits - 1) / kWordBits;
    std::fill_n(record.bits, std::max(lastWords, words), uint64_t{0});
    record.unansweredCount = 0;
}

int receivedAreaWidth() {
    return record.width;
}

int receivedAreaHeight() {
    return record.height;
}

void markAreaReceived(int x, int y, int w, int h) {
    Area a{x, y, w, h};
    if (!cut(&a)) return;
    for (int row = a.y; row < a.y + a.h; ++row)
        setBits(row * record.width + a.x, row * record.width + a.x + a.w);
}

bool areaReceived(int x, int y, int w, int h) {
    if (record.tooLarge) return false;
    Area a{x, y, w, h};
    if (!cut(&a)) return true;
    for (int row = a.y; row < a.y + a.h; ++row)
        if (!allSet(row * record.width + a.x, row * record.width + a.x + a.w)) return false;
    return true;
}

void noteWholeAreaRequested(int x, int y, int w, int h) {
    if (record.unansweredCount < kMaxUnanswered)
        record.unanswered[record.unansweredCount++] = {x, y, w, h};
}

void markRequestedAreasReceived() {
    for (int i = 0; i < record.unansweredCount; ++i) {
        const Area& a = record.unanswered[i];
        markAreaReceived(a.x, a.y, a.w, a.h);
    }
    record.unansweredCount = 0;
}
