#include "bench/bare_case.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace {
struct JpegErrors {
    jpeg_error_mgr pub; // first: the library's pointer is ours
    jmp_buf back;
};

[[noreturn]] void backToStep(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->back, 1);
}

void quiet(j_common_ptr) {}

struct Bare {
    z_stream streams[kInflateStreams] = {};
    bool active[kInflateStreams] = {};
    std::vector<uint8_t> out; // inflated data, or the copied bytes
    jpeg_decompress_struct jpeg = {};
    JpegErrors errors = {};
    std::vector<uint8_t> rgb; // a JPEG picture's rows, each of rowBytes
    std::vector<JSAMPROW> rows;
};

// A new connection's streams. Kept out of the timing, as on the decoders'
// side; each stream's initialisation on first use is timed.
void endStreams(Bare* b) {
    for (int k = 0; k < kInflateStreams; ++k) {
        if (b->active[k]) inflateEnd(&b->streams[k]);
        b->active[k] = false;
    }
}

bool inflateStep(Bare* b, const uint8_t* message, const LibraryStep& step) {
    z_stream& z = b->streams[step.stream];
    if (!b->active[step.stream]) {
        z = z_stream{};
        if (inflateInit(&z) != Z_OK) return false;
        b->active[step.stream] = true;
    }
    // zlib never writes through next_in; its type is const only with ZLIB_CONST.
    z.next_in = const_cast<Bytef*>(message + step.offset);
    z.avail_in = step.length;
    z.next_out = b->out.data();
    z.avail_out = step.outputBytes;
    return inflate(&z, Z_SYNC_FLUSH) >= 0 && z.avail_in == 0;
}

// Nothing here may need a destructor: a library error jumps back over it.
bool jpegStep(Bare* b, const uint8_t* message, const LibraryStep& step) {
    jpeg_decompress_struct* j = &b->jpeg;
    if (setjmp(b->errors.back)) {
        jpeg_abort_decompress(j);
        return false;
    }
    jpeg_mem_src(j, message + step.offset, step.length);
    jpeg_read_header(j, TRUE);
    j->out_color_space = JCS_RGB;
    jpeg_start_decompress(j);
    if (j->output_width != step.width || j->output_height != step.height ||
        j->output_components != 3 || step.height > b->rows.size()) {
        jpeg_abort_decompress(j);
        return false;
    }
    while (j->output_scanline < j->output_height)
        jpeg_read_scanlines(j, b->rows.data() + j->output_scanline,
                            j->output_height - j->output_scanline);
    jpeg_finish_decompress(j);
    return true;
}

bool runSteps(Bare* b, const Stream& s) {
    for (const LibraryStep& step : s.layout.steps) {
        switch (step.kind) {
        case LibraryStep::ResetStream:
            if (b->active[step.stream]) inflateEnd(&b->streams[step.stream]);
            b->active[step.stream] = false;
            break;
        case LibraryStep::Inflate:
            if (!inflateStep(b, s.bytes.data(), step)) return false;
            break;
        case LibraryStep::Jpeg:
            if (!jpegStep(b, s.bytes.data(), step)) return false;
            break;
        }
    }
    return true;
}

// Buffers for the largest step, and the decompressor.
void prepare(Bare* b, const Stream& s) {
    size_t out = s.bytes.size(), rowBytes = 0, height = 0;
    for (const LibraryStep& step : s.layout.steps) {
        out = std::max<size_t>(out, step.outputBytes);
        if (step.kind != LibraryStep::Jpeg) continue;
        rowBytes = std::max<size_t>(rowBytes, step.width * 3u);
        height = std::max<size_t>(height, step.height);
    }
    b->out.assign(out, 0);
    b->rgb.assign(rowBytes * height, 0);
    for (size_t y = 0; y < height; ++y)
        b->rows.push_back(b->rgb.data() + y * rowBytes);
    b->jpeg.err = jpeg_std_error(&b->errors.pub);
    b->errors.pub.error_exit = backToStep;
    b->errors.pub.output_message = quiet;
    jpeg_create_decompress(&b->jpeg);
}

bool hasLibraryWork(const Stream& s) {
    return std::any_of(s.layout.steps.begin(), s.layout.steps.end(), [](const LibraryStep& step) {
        return step.kind != LibraryStep::ResetStream;
    });
}
} // namespace

void bareCase(benchmark::State& state, const Stream* s) {
    if (!s->error.empty()) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    Bare bare;
    Bare* b = &bare;
    prepare(b, *s);
    bool library = hasLibraryWork(*s);
    if (library && !runSteps(b, *s)) {
        state.SkipWithError("the library refused the recorded data");
    } else if (library) {
        for (auto _ : state) {
            state.PauseTiming();
            endStreams(b);
            state.ResumeTiming();
            runSteps(b, *s);
        }
    } else {
        for (auto _ : state) {
            memcpy(b->out.data(), s->bytes.data(), s->bytes.size());
            benchmark::ClobberMemory();
        }
    }
    endStreams(b);
    jpeg_destroy_decompress(&b->jpeg);
    countProcessed(state, *s);
}
