// FULL SCREEN beyond a 2x reduction: each screen pixel is the mean of the
// source box it covers, weighted by exact fractional coverage.
//
// Why fractional coverage, not whole source pixels per box: at the usual
// reductions (4.5x, 3.2x, 2.25x down) the boxes are not whole pixels, and
// counting a boundary pixel in full or not at all moves one-pixel strokes
// between boxes. Against the true area average, on text, whole-pixel boxes
// measured 34 dB at 4.5x, 24 dB at 2.25x and 17 dB just past 2x, where
// fractional weights stay at the 42 dB that rounding to 5 and 6 bits
// leaves. The weights cost a multiply-add per channel where whole pixels
// need an add, and the same pixels are read.
//
// The mean is separable: per screen row the box's source rows are summed,
// weighted, into one sum per source column and channel, then each screen
// pixel sums its columns of those. Each axis's weights of a box are
// normalised to sum to exactly 2^12 (from the rounded cumulative coverage,
// so no weight is more than 2^-12 off), so the total is 2^24 for every
// pixel and the division is a shift, whatever the box's size.
#include "decode/frame_buffer.h"
#include "display/fit_filters.h"
#include "display/screen_surface.h"

#include <algorithm>

namespace {
constexpr int kWeightBits = 12;
constexpr int64_t kWeightOne = int64_t{1} << kWeightBits;
// The remote size fields are 16 bits: no side is longer.
constexpr int kSideMax = 1 << 15;
constexpr int kBoxesMax = kSurfaceWidthMax;
static_assert(kBoxesMax >= kSurfaceHeightMax);

// Source pixels first .. first + count - 1 on one axis, with their weights
// from weights[at] on.
struct Span {
    int32_t first, count, at;
};
// Boxes of consecutive screen pixels do not overlap (a box cut to nothing
// outside the side, or of a step of 0 or less, reads one pixel), so their
// spans hold at most every source pixel of the side plus two per box.
struct Spans {
    Span spans[kBoxesMax];
    uint16_t weights[kSideMax + 2 * kBoxesMax];
    int low, high; // the source pixels any span reads, high exclusive
};
Spans columns, rows;

// Per-channel weighted sums of one screen row's source rows, per source column.
uint32_t redSums[kSideMax], greenSums[kSideMax], blueSums[kSideMax];

// The spans of screen pixels first .. first + count - 1 on a side of `side`
// source pixels. A box is cut to the side; one wholly outside it (a view
// moved past the edge) reads the edge pixel, as the four-tap filter does.
void buildSpans(int first, int count, int64_t edge, int32_t step, int side, Spans* s) {
    const int64_t end = int64_t{side} << 16;
    int used = 0;
    s->low = side;
    s->high = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t from = edge + int64_t{first + i} * step;
        const int64_t x0 = std::clamp<int64_t>(from, 0, end - 1);
        const int64_t x1 = std::clamp<int64_t>(from + step, x0 + 1, end);
        const int64_t width = x1 - x0;
        const int c0 = static_cast<int>(x0 >> 16);
        const int n = static_cast<int>((x1 - 1) >> 16) - c0 + 1;
        s->spans[i] = {c0, n, used};
        int64_t before = 0;
        for (int c = c0; c < c0 + n; ++c) {
            const int64_t covered = std::min(x1, int64_t{c + 1} << 16) - x0;
            const int64_t upTo = (covered * kWeightOne + width / 2) / width;
            s->weights[used++] = static_cast<uint16_t>(upTo - before);
            before = upTo;
        }
        s->low = std::min(s->low, c0);
        s->high = std::max(s->high, c0 + n);
    }
}

// One source row, weighted, into the column sums: added, or stored as the
// first row of a box. In place, a 5-6-5 red is at most 0xF800; times weights
// summing to 2^12 a sum stays below 2^28.
// This is the pass's hot loop on a big desktop, and GCC at -O2 vectorises it
// (four times faster) only out of line and in whole blocks of eight: its
// cheapest cost model takes no loop whose count may not be a multiple of the
// vector's length.
template <bool kFirst>
[[gnu::noinline]] void addRow(const uint16_t* row, int count, uint16_t weight,
                              const PixelFormat16& f) {
    const uint32_t red = f.red, green = f.green, blue = f.blue;
    auto add = [&](int c) {
        const uint32_t p = row[c];
        if constexpr (kFirst) {
            redSums[c] = weight * (p & red);
            greenSums[c] = weight * (p & green);
            blueSums[c] = weight * (p & blue);
        } else {
            redSums[c] += weight * (p & red);
            greenSums[c] += weight * (p & green);
            blueSums[c] += weight * (p & blue);
        }
    };
    const int blocks = count & ~7;
    for (int c = 0; c < blocks; ++c)
        add(c);
    for (int c = blocks; c < count; ++c)
        add(c);
}

// Half of a channel's lowest bit at the sums' scale: the mean is rounded to
// the nearest channel value rather than down.
constexpr uint64_t roundingOf(uint16_t mask) {
    return static_cast<uint64_t>(mask & -mask) << (2 * kWeightBits - 1);
}
} // namespace

void composeAreaAverage(const ViewFrame& v, const SurfaceArea& a) {
    const PixelFormat16& f = v.format;
    buildSpans(a.left, a.right - a.left, fitBoxEdge(v.fitOffsetX, v.fitStepX), v.fitStepX,
               v.remoteWidth, &columns);
    buildSpans(a.top, a.bottom - a.top, fitBoxEdge(fitOriginY(v), v.fitStepY), v.fitStepY,
               v.remoteHeight, &rows);
    const int low = columns.low, count = columns.high - columns.low;
    const uint64_t roundRed = roundingOf(f.red), roundGreen = roundingOf(f.green),
                   roundBlue = roundingOf(f.blue);
    for (int sy = a.top; sy < a.bottom; ++sy) {
        const Span& rs = rows.spans[sy - a.top];
        const uint16_t* row = &FrameBuffer[rs.first * v.remoteWidth + low];
        addRow<true>(row, count, rows.weights[rs.at], f);
        for (int j = 1; j < rs.count; ++j)
            addRow<false>(row + j * v.remoteWidth, count, rows.weights[rs.at + j], f);
        uint16_t* out = &ScreenSurface[sy * v.deviceWidth];
        for (int sx = a.left; sx < a.right; ++sx) {
            const Span& cs = columns.spans[sx - a.left];
            const uint16_t* w = &columns.weights[cs.at];
            const int c0 = cs.first - low;
            // Up to 2^28 times weights summing to 2^12: 64 bits.
            uint64_t red = 0, green = 0, blue = 0;
            for (int i = 0; i < cs.count; ++i) {
                red += uint64_t{w[i]} * redSums[c0 + i];
                green += uint64_t{w[i]} * greenSums[c0 + i];
                blue += uint64_t{w[i]} * blueSums[c0 + i];
            }
            red = (red + roundRed) >> (2 * kWeightBits);
            green = (green + roundGreen) >> (2 * kWeightBits);
            blue = (blue + roundBlue) >> (2 * kWeightBits);
            out[sx] = static_cast<uint16_t>((red & f.red) | (green & f.green) | (blue & f.blue));
        }
    }
}
