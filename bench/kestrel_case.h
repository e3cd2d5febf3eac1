// Kestrel's side: the update goes through the connection thread's message
// loop (messageLoopStep) from an in-memory peer into the frame buffer.
#pragma once
#include "bench/stream_file.h"

#include <benchmark/benchmark.h>

// Replays the whole update once from a fresh connection; true when the loop
// took it to its end. The frame buffer then holds the decoded picture.
bool kestrelDecodeOnce(const Stream& s);

void kestrelCase(benchmark::State& state, const Stream* s);
// The same through the real socket transport, from a sender thread over 127.0.0.1.
void kestrelLoopbackCase(benchmark::State& state, const Stream* s);
