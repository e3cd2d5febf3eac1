// How fast recorded server updates are decoded, at 1024x768 in 8-bit and
// 16-bit pixels, from bench/streams/ (tools/record makes them). Each
// encoding/bits pair has up to three cases on the same bytes:
//   decode/<encoding>/<bits>/kestrel       our message loop into the frame buffer
//   decode/<encoding>/<bits>/libvncclient  libvncserver's client library
//   decode/<encoding>/<bits>/bare          the library work alone (bare_case.h)
//   decode/<encoding>/<bits>/kestrel-loopback, .../libvncclient-loopback
//                                          the first two, reading a real socket
//                                          that a sender thread writes over 127.0.0.1
// Every pass replays the whole update from a fresh connection state.
//
//   cmake --build BUILD --target decode_bench
//   BUILD/bench/decode_bench --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true --benchmark_out=decode.json
//       (one command line)
//   bench/ratio_table.py decode.json
//
// Interleaving the repetitions spreads a busy machine's noise over all cases
// alike; the table takes the medians.
#include "bench/bare_case.h"
#include "bench/kestrel_case.h"
#include "bench/stream_file.h"
#include "bench/vncclient_case.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>

namespace {
const char* const kEncodings[] = {
    "raw",     "copyrect", "rre",   "corre",           "hextile",
    "zlibhex", "zlib",     "tight", "tight-jpeg-high", "tight-jpeg-low"};

using CaseFn = void (*)(benchmark::State&, const Stream*);
struct Variant {
    const char* name;
    CaseFn run;
    bool (*applies)(const Stream&); // null: every stream
};
const Variant kVariants[] = {
    {"kestrel", kestrelCase, nullptr},
    {"libvncclient", vncclientCase, vncclientDecodes},
    {"bare", bareCase, nullptr},
    {"kestrel-loopback", kestrelLoopbackCase, nullptr},
    {"libvncclient-loopback", vncclientLoopbackCase, vncclientDecodes},
};

// Loads the recordings and registers their cases before main runs.
bool registerStreams() {
    static std::deque<Stream> streams; // cases keep pointers into it
    for (const char* encoding : kEncodings) {
        for (int bits : {8, 16}) {
            const Stream& s =
                streams.emplace_back(loadStream(KESTREL_BENCH_STREAMS, encoding, bits));
            for (const Variant& v : kVariants) {
                // A stream that cannot be read still gets its cases, to say why.
                if (s.error.empty() && v.applies && !v.applies(s)) continue;
                std::string name =
                    "decode/" + s.encoding + "/" + std::to_string(bits) + "/" + v.name;
                benchmark::RegisterBenchmark(name.c_str(), v.run, &s)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}

[[maybe_unused]] const bool registered = registerStreams();
} // namespace

BENCHMARK_MAIN();
