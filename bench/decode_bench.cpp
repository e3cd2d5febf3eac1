// How fast recorded server updates go through the connection thread's
// message loop into the frame buffer: Raw, CopyRect, RRE and CoRRE at
// 1024x768, 8-bit and 16-bit, from bench/streams/ (tools/record makes them).
// Items are frame-buffer pixels: the area of every rectangle in the update.
#include "decode/frame_buffer.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/message_loop.h"
#include "rfb/transport.h"
#include "shell/session_state.h"
#include "tools/record/update_framing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kWidth = 1024, kHeight = 768;

struct Stream {
    std::string name;
    int bytesPerPixel;
    std::vector<uint8_t> bytes;
    UpdateSummary summary;
    std::string error; // why the recording cannot be replayed, if it cannot
};

bool load(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    fclose(f);
    return !bytes->empty();
}

// The connection as the handshake leaves it for a 1024x768 screen, with the
// next update waiting in the in-memory peer.
void arm(const Stream& s) {
    setConnectionThread(true);
    session.appRunning = 1;
    session.remoteWidth = kWidth;
    session.remoteHeight = kHeight;
    session.bytesPerPixel = static_cast<uint8_t>(s.bytesPerPixel);
    headlessUseMemoryPeer(s.bytes.data(), s.bytes.size());
    connectionSocket = platSocketOpen();
    session.connectionState = 10;
}

// One whole update: the type byte is read in ConnectionState 10 and the loop
// runs until the end-of-update rule has put it in 100.
bool decodeOnce(const Stream& s) {
    arm(s);
    int16_t state;
    while ((state = session.connectionState()) != 100 && state >= 0)
        messageLoopStep();
    return state == 100;
}

void decodeStream(benchmark::State& state, const Stream* s) {
    fillColourTables(true);
    // A stream the loop does not take to its end would time an error path.
    if (s->error.empty() && !decodeOnce(*s)) state.SkipWithError("it does not decode to the end");
    if (!s->error.empty()) state.SkipWithError(s->error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        arm(*s);
        state.ResumeTiming();
        while (session.connectionState() != 100)
            messageLoopStep();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(s->summary.pixels));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(s->bytes.size()));
}

// Loads the recordings and registers a case for each before main runs.
bool registerStreams() {
    static std::vector<Stream> streams;
    for (const char* encoding : {"raw", "copyrect", "rre", "corre"}) {
        for (int bits : {8, 16}) {
            Stream s{std::string("decode/") + encoding + "/" + std::to_string(bits) + "/kestrel",
                     bits / 8,
                     {},
                     {},
                     {}};
            std::string path = std::string(KESTREL_BENCH_STREAMS) + "/" + encoding + "-" +
                               std::to_string(bits) + ".fbu";
            if (!load(path, &s.bytes)) {
                s.error = "cannot read " + path;
            } else if (!checkFramebufferUpdate(s.bytes, s.bytesPerPixel, &s.summary, &s.error)) {
                s.error = path + ": " + s.error;
            }
            streams.push_back(std::move(s));
        }
    }
    for (const Stream& s : streams)
        benchmark::RegisterBenchmark(s.name.c_str(), decodeStream, &s)
            ->Unit(benchmark::kMillisecond);
    return true;
}

[[maybe_unused]] const bool registered = registerStreams();
} // namespace

BENCHMARK_MAIN();
