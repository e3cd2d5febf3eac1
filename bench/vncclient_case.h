// libvncserver's client library decoding the same update into the same
// client pixel format, for comparison.
#pragma once
#include "bench/stream_file.h"

#include <benchmark/benchmark.h>

// Whether libvncclient decodes this stream at all: it has no ZlibHex, and no
// Tight JPEG for 8-bit pixels.
bool vncclientDecodes(const Stream& s);

void vncclientCase(benchmark::State& state, const Stream* s);
