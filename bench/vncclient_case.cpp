// The library is fed through its own replay mode for sessions recorded by
// vncrec (serverPort -1: every read is an fread of a FILE, every write a
// no-op), here over an in-memory FILE that holds a 3.3 handshake announcing
// the client pixel format, then the recorded update. No socket and no thread
// take part, as none does on Kestrel's side (its in-memory peer), so what is
// timed is reading the bytes out of memory and decoding them. The FILE gets an
// 8 KB buffer, the size of the library's own socket buffer. The loopback
// variant does the handshake the same way, then reads the update from a real
// socket through the library's own buffered reads.
#include "bench/vncclient_case.h"

#include "bench/kestrel_case.h"
#include "bench/loopback_sender.h"
#include "decode/frame_buffer.h"
#include "decode/pixel_format.h"

#include <rfb/rfbclient.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The library's own TurboJPEG wrapper; its header declares no way to free the
// handle it keeps.
extern "C" int tjDestroy(void* handle);

namespace {
constexpr size_t kReadBuffer = 8192; // RFB_BUF_SIZE

// The library's last message, kept to explain a failure instead of printed.
char lastMessage[256];
void keepMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(lastMessage, sizeof lastMessage, format, args);
    va_end(args);
}

void putBig16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

// What a server with the viewer's pixel format says before the first update.
std::vector<uint8_t> handshake(const Stream& s) {
    const char* version = "RFB 003.003\n";
    std::vector<uint8_t> out(version, version + 12);
    out.insert(out.end(), {0, 0, 0, 1}); // security type None
    putBig16(&out, kStreamWidth);
    putBig16(&out, kStreamHeight);
    const uint8_t* format = s.bytesPerPixel == 2 ? clientPixelFormat16 : clientPixelFormat8;
    out.insert(out.end(), format, format + 16);
    const char name[] = "bench";
    out.insert(out.end(), {0, 0, 0, sizeof name - 1});
    out.insert(out.end(), name, name + sizeof name - 1);
    return out;
}

FILE* openMemory(std::vector<uint8_t>* bytes) {
    FILE* f = fmemopen(bytes->data(), bytes->size(), "rb");
    if (f) setvbuf(f, nullptr, _IOFBF, kReadBuffer);
    return f;
}

// The display's pixels a viewer on the library keeps: each 8-bit rectangle the
// library reports is converted into them through the same table Kestrel uses.
uint16_t devicePixels[kStreamWidth * kStreamHeight];

void convertRectangle(rfbClient* c, int x, int y, int w, int h) {
    if (c->format.bitsPerPixel != 8) return;
    x = std::max(x, 0), y = std::max(y, 0);
    w = std::min(w, c->width - x), h = std::min(h, c->height - y);
    for (int row = y; row < y + h; ++row) {
        const uint8_t* from = c->frameBuffer + row * c->width + x;
        uint16_t* to = devicePixels + row * c->width + x;
        for (int i = 0; i < w; ++i)
            to[i] = colourTable8[from[i]];
    }
}

struct Replay {
    rfbClient* client = nullptr;
    std::vector<uint8_t> greeting;
    std::vector<uint8_t> script; // a vncrec timestamp, then the update
    std::string error;
};

// Ends the inflate streams as rfbClientCleanup does, so that the next update
// starts them afresh like a new connection's. Kept out of the timing, as on
// Kestrel's side; their initialisation on first use is timed.
void resetStreams(rfbClient* c) {
    for (int i = 0; i < 4; ++i) {
        if (c->zlibStreamActive[i]) inflateEnd(&c->zlibStream[i]);
        c->zlibStreamActive[i] = FALSE;
    }
    if (c->decompStreamInited) inflateEnd(&c->decompStream);
    c->decompStreamInited = FALSE;
}

void closeReplay(Replay* r) {
    rfbClient* c = r->client;
    if (!c) return;
    resetStreams(c);
    // The JPEG decompressor, which rfbClientCleanup leaves behind.
    if (c->tjhnd) tjDestroy(c->tjhnd);
    c->tjhnd = nullptr;
    if (c->vncRec && c->vncRec->file) fclose(c->vncRec->file);
    if (c->vncRec) c->vncRec->file = nullptr;
    free(c->frameBuffer);
    c->frameBuffer = nullptr;
    rfbClientCleanup(c); // frees vncRec
    r->client = nullptr;
}

bool fail(Replay* r, const char* what) {
    r->error = std::string(what) + ": " + lastMessage;
    closeReplay(r);
    return false;
}

// The client after the handshake, its frame buffer allocated, and the FILE
// positioned at the update.
bool openReplay(const Stream& s, Replay* r) {
    rfbClientLog = rfbClientErr = keepMessage;
    lastMessage[0] = 0;
    r->greeting = handshake(s);
    // The timestamp vncrec writes before each message; zero never sleeps.
    r->script.assign(sizeof(timeval), 0);
    r->script.insert(r->script.end(), s.bytes.begin(), s.bytes.end());

    rfbClient* c = rfbGetClient(8, 3, 4);
    r->client = c;
    if (!c) return fail(r, "rfbGetClient");
    c->serverPort = -1;
    c->GotFrameBufferUpdate = convertRectangle;
    c->vncRec = static_cast<rfbVNCRec*>(calloc(1, sizeof(rfbVNCRec)));
    if (!c->vncRec) return fail(r, "no memory");
    c->vncRec->doNotSleep = TRUE;
    c->vncRec->file = openMemory(&r->greeting);
    if (!c->vncRec->file || !InitialiseRFBConnection(c)) return fail(r, "the handshake");
    fclose(c->vncRec->file);
    c->vncRec->file = nullptr;

    // What rfbInitClient does next: the format the viewer asks for (the
    // server's own here), the screen's size, the frame buffer.
    c->format = c->si.format;
    c->width = c->si.framebufferWidth;
    c->height = c->si.framebufferHeight;
    c->updateRect.x = c->updateRect.y = 0;
    c->updateRect.w = c->width;
    c->updateRect.h = c->height;
    if (!c->MallocFrameBuffer(c)) return fail(r, "the frame buffer");
    c->vncRec->file = openMemory(&r->script);
    if (!c->vncRec->file) return fail(r, "no memory");
    return true;
}

void rewindReplay(Replay* r) {
    resetStreams(r->client);
    fseek(r->client->vncRec->file, 0, SEEK_SET);
}

bool decodeOnce(Replay* r) {
    rewindReplay(r);
    if (!HandleRFBServerMessage(r->client)) return fail(r, "the update");
    if (ftell(r->client->vncRec->file) != static_cast<long>(r->script.size()))
        return fail(r, "the update was not read to its end");
    return true;
}

// Kestrel's frame buffer holds device pixels (5-6-5), the library's client
// pixels: each of the library's goes through Kestrel's colour table. JPEG
// rectangles may differ by rounding (each converts RGB its own way).
int64_t differingPixels(const Stream& s, const rfbClient* c) {
    int64_t differ = 0;
    for (int i = 0; i < kStreamWidth * kStreamHeight; ++i) {
        uint16_t theirs;
        if (s.bytesPerPixel == 2) {
            uint16_t p;
            memcpy(&p, c->frameBuffer + 2 * i, 2);
            theirs = colourTable16[p];
        } else {
            theirs = colourTable8[c->frameBuffer[i]];
        }
        differ += theirs != FrameBuffer[i];
    }
    return differ;
}
} // namespace

bool vncclientDecodes(const Stream& s) {
    return s.summary.byEncoding[kRecordedZlibHex] == 0 &&
           !(s.bytesPerPixel == 1 && s.summary.jpegRectangles > 0);
}

void vncclientCase(benchmark::State& state, const Stream* s) {
    if (!s->error.empty()) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    Replay r;
    if (!openReplay(*s, &r) || !decodeOnce(&r)) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    // Both decoders' pictures of the update, compared once. A CopyRect copies
    // from what each had before, which differs, so it is not compared.
    int64_t differ = -1;
    if (s->summary.byEncoding[kRecordedCopyRect] == 0 && kestrelDecodeOnce(*s))
        differ = differingPixels(*s, r.client);
    for (auto _ : state) {
        state.PauseTiming();
        rewindReplay(&r);
        state.ResumeTiming();
        if (!HandleRFBServerMessage(r.client)) {
            state.SkipWithError("the update failed on a later pass");
            break;
        }
    }
    closeReplay(&r);
    state.counters["differing_pixels"] = static_cast<double>(differ);
    countProcessed(state, *s);
}

void vncclientLoopbackCase(benchmark::State& state, const Stream* s) {
    if (!s->error.empty()) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    Replay r;
    LoopbackSender sender;
    if (!openReplay(*s, &r)) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    if (!sender.open(&s->bytes)) {
        closeReplay(&r);
        state.SkipWithError("no loopback connection");
        return;
    }
    // From here the library reads its socket (any port but -1).
    rfbClient* c = r.client;
    fclose(c->vncRec->file);
    c->vncRec->file = nullptr;
    c->serverPort = 5900;
    c->sock = sender.socket();
    fillColourTables(true);
    resetStreams(c);
    sender.sendOnce();
    if (!HandleRFBServerMessage(c)) {
        state.SkipWithError("the update failed");
    } else {
        for (auto _ : state) {
            state.PauseTiming();
            resetStreams(c);
            state.ResumeTiming();
            sender.sendOnce();
            if (!HandleRFBServerMessage(c)) {
                state.SkipWithError("the update failed on a later pass");
                break;
            }
        }
    }
    c->sock = RFB_INVALID_SOCKET; // the sender closes it
    closeReplay(&r);
    countProcessed(state, *s);
}
