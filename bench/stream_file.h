// One recorded update of bench/streams/, as every case of the benchmark
// replays it: its bytes, what they hold, and the library work they stand for.
#pragma once
#include "tools/record/update_framing.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int kStreamWidth = 1024, kStreamHeight = 768;

struct Stream {
    std::string encoding; // the file name's part: "raw", "tight-jpeg-low", ...
    int bits = 8;
    int bytesPerPixel = 1;
    std::vector<uint8_t> bytes;
    UpdateSummary summary;
    UpdateLayout layout;
    std::string error; // why the recording cannot be replayed, if it cannot
};

// Reads DIR/<encoding>-<bits>.fbu and checks that it is exactly one update;
// on failure the stream's error says why.
Stream loadStream(const std::string& dir, const std::string& encoding, int bits);

// Items are frame-buffer pixels (the area of every rectangle in the update),
// bytes the recording's; the same for every case of a stream.
void countProcessed(benchmark::State& state, const Stream& s);
