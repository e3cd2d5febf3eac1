// libvncserver's client library decoding the same update into the same
// client pixel format, for comparison.
#pragma once
#include "bench/stream_file.h"

#include <benchmark/benchmark.h>

// Whether libvncclient decodes this stream at all: it has no ZlibHex, and no
// Tight JPEG for 8-bit pixels.
bool vncclientDecodes(const Stream& s);

// 8-bit pixels are converted to the display's 16-bit ones for each rectangle
// the library reports, as a viewer built on it must before drawing; 16-bit
// ones are 5-6-5 already, which the display takes as they are.
void vncclientCase(benchmark::State& state, const Stream* s);
// The same through the library's own socket reads, from a sender thread over 127.0.0.1.
void vncclientLoopbackCase(benchmark::State& state, const Stream* s);
