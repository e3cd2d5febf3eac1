// The floor under both decoders: only the work the encoding cannot avoid,
// done straight on the recorded bytes.
//
// - Zlib, ZlibHex and Tight: each run of deflate data inflated in one call, with
//   the stream it belongs to (kept across rectangles, reset where Tight's
//   control byte asks), into a buffer of the size it inflates to (ZlibHex: the
//   room the decoders give a tile). No pixel is looked at.
// - Tight JPEG: the same, and each JPEG picture decoded to RGB rows by libjpeg,
//   with one decompressor for the whole update.
// - Encodings without library work (Hextile, Raw, CopyRect, RRE, CoRRE): one
//   copy of the recorded bytes into a buffer, the least a client does with the
//   bytes it receives.
#pragma once
#include "bench/stream_file.h"

#include <benchmark/benchmark.h>

void bareCase(benchmark::State& state, const Stream* s);
