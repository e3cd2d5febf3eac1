#include "bench/stream_file.h"

#include <cstdio>

namespace {
bool readWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    fclose(f);
    return !bytes->empty();
}
} // namespace

Stream loadStream(const std::string& dir, const std::string& encoding, int bits) {
    Stream s;
    s.encoding = encoding;
    s.bits = bits;
    s.bytesPerPixel = bits / 8;
    std::string path = dir + "/" + encoding + "-" + std::to_string(bits) + ".fbu";
    if (!readWhole(path, &s.bytes)) {
        s.error = "cannot read " + path;
    } else if (!checkFramebufferUpdate(s.bytes, s.bytesPerPixel, &s.summary, &s.error, &s.layout)) {
        s.error = path + ": " + s.error;
    }
    return s;
}

void countProcessed(benchmark::State& state, const Stream& s) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(s.summary.pixels));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(s.bytes.size()));
}
