// Records the seed corpora of the fuzz targets from a real server: starts our
// libvncserver test server with a small desktop of windows, text, icons and a
// photo, connects as a bare client in 8-bit and 16-bit pixels with the
// encodings the viewer asks for, requests a few areas and changes, and cuts
// the rectangles it is sent into inputs of each target (fuzz/README.md).
//
//   record_fuzz_seeds DIR      writes DIR/<target>/<recording>-<bits>-<n>
//
// ZlibHex, which no server sends, is encoded from the picture the server sent
// as Raw, with the tests' encoder. Tight's gradient filter, which libvncserver
// never sends, comes from Xtightvnc showing the same picture.
#include "fuzz/rectangle_fuzz.h"
#include "fuzz/seeds/seed_files.h"
#include "fuzz/seeds/server_updates.h"
#include "rfb/encodings.h"
#include "tests/peers/peers.h"
#include "tests/support/hextile_encoder.h"
#include "tools/record/rfb_client.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace {
constexpr int kWidth = 160, kHeight = 128;
constexpr int kSeedsPerCut = 6; // per recording, pixel size and target

// clang-format off
const char* const kScene[] = {
    "fill 0 0 160 128 3A6EA5",
    "fill 8 8 72 64 FFFFFF",
    "fill 8 8 72 12 000080",
    "text 10 10 FFFFFF Notes",
    "text 10 24 000000 the frame",
    "text 10 34 000000 buffer is",
    "text 10 44 C00000 a copy of",
    "text 10 54 000000 the screen",
    "fill 96 8 24 24 E04040",
    "fill 124 8 24 24 FFCC00",
    "text 96 36 FFFFFF icon",
    "photo 88 46 64 64 3",
    "fill 0 112 160 16 C0C0C0",
    "text 4 115 000000 Start 12:34",
};
// clang-format on

struct Area {
    int x, y, w, h;
};
constexpr Area kScreen = {0, 0, kWidth, kHeight};
// Small areas of every kind of content, the photo last: a seed that starts at
// the first rectangle stays small up to it. The corner's sizes are not multiples of 16.
constexpr Area kAreas[] = {{8, 8, 72, 12},    {8, 20, 72, 52},    {96, 8, 52, 36},
                           {0, 104, 160, 24}, {141, 109, 19, 19}, {88, 46, 64, 64}};

struct Step {
    std::vector<std::string> commands; // run on the server before the request
    Area area;
    bool incremental;
};

std::vector<Step> areaSteps() {
    std::vector<Step> steps;
    for (const Area& a : kAreas)
        steps.push_back({{}, a, false});
    steps.push_back({{"fill 20 30 30 10 FF00FF", "text 22 31 FFFFFF new"}, kScreen, true});
    return steps;
}

std::vector<Step> scrollSteps() {
    return {{{}, kScreen, false},
            {{"scroll 8 20 72 52 0 -10", "fill 8 62 72 10 FFFFFF", "text 10 63 000000 more"},
             kScreen,
             true},
            {{"scroll 88 46 64 64 -5 3"}, kScreen, true}};
}

std::vector<Step> cursorSteps() {
    std::vector<Step> steps = {{{}, kScreen, false}};
    for (const char* cursor : {"16 16 masked", "16 16 opaque", "9 23 masked", "64 64 masked"})
        steps.push_back({{std::string("cursor ") + cursor}, kAreas[0], true});
    return steps;
}

std::vector<int32_t> viewerEncodings(int16_t encodingIndex, int32_t copyRect, int16_t jpeg) {
    int32_t list[kMaxEncodings];
    int n = chooseEncodings(list, encodingIndex, copyRect, jpeg);
    return std::vector<int32_t>(list, list + n);
}

struct Recording {
    const char* name;
    const char* serverEncoding;     // forced on our server; nullptr for an X peer
    std::vector<int32_t> encodings; // what the client lists
    std::vector<Step> steps;
    int messageLoopFrom; // the first update of the message-loop seed; -1 for none
};

std::vector<Recording> recordings() {
    // The viewer's encoding index: 0 Tight, 1 Zlib, 3 Hextile, 4 CoRRE, 5 RRE, 6 Raw;
    // JPEG quality 1 asks for level 7, 3 for level 3.
    return {
        {"raw", "raw", viewerEncodings(6, 0, 0), areaSteps(), -1},
        {"copyrect", "copyrect", viewerEncodings(6, 1, 0), scrollSteps(), 1},
        {"rre", "rre", viewerEncodings(5, 0, 0), areaSteps(), -1},
        {"corre", "corre", viewerEncodings(4, 0, 0), areaSteps(), -1},
        {"hextile", "hextile", viewerEncodings(3, 0, 0), areaSteps(), 0},
        {"zlib", "zlib", viewerEncodings(1, 0, 0), areaSteps(), 0},
        {"tight", "tight", viewerEncodings(0, 0, 0), areaSteps(), 0},
        {"tight-jpeg", "tight", viewerEncodings(0, 0, 1), areaSteps(), 0},
        {"tight-jpeg-copy", "tight", viewerEncodings(0, 1, 3), scrollSteps(), -1},
        {"cursor", "hextile", viewerEncodings(3, 0, 0), cursorSteps(), 1},
        {"xcursor", "hextile", {5, 0, -240}, cursorSteps(), -1},
    };
}

struct Target {
    const char* name;
    std::span<const int32_t> family;
    bool streamed; // rectangles refer back to earlier ones: seeds start at the first
};

constexpr Target kTargets[] = {
    {"raw_rre_fuzz", kRawRreEncodings, false}, {"hextile_fuzz", kHextileEncodings, true},
    {"zlib_fuzz", kZlibEncodings, true},       {"tight_fuzz", kTightEncodings, true},
    {"cursor_fuzz", kCursorEncodings, false},
};
constexpr const Target& kHextileTarget = kTargets[1];

bool run(Peer* peer, const std::vector<std::string>& commands) {
    char reply[256] = {};
    for (const std::string& line : commands) {
        if (!peerCommand(peer, line.c_str(), reply, sizeof reply) || std::string(reply) != "OK") {
            fprintf(stderr, "record_fuzz_seeds: '%s' gave '%s' %s\n", line.c_str(), reply,
                    peer->error);
            return false;
        }
    }
    return true;
}

bool request(int fd, const Area& a, bool incremental) {
    uint8_t m[10] = {3, static_cast<uint8_t>(incremental ? 1 : 0)};
    const int fields[] = {a.x, a.y, a.w, a.h};
    for (int i = 0; i < 4; ++i) {
        m[2 + 2 * i] = static_cast<uint8_t>(fields[i] >> 8);
        m[3 + 2 * i] = static_cast<uint8_t>(fields[i]);
    }
    return send(fd, m, sizeof m, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof m);
}

// Connects, plays the steps and returns the updates; false on any failure.
// Only our server takes commands.
bool record(Peer* peer, const Recording& r, int bpp, std::vector<ServerUpdate>* updates) {
    bool ours = r.serverEncoding != nullptr;
    if (ours && !run(peer, {std::string("encoding ") + r.serverEncoding})) return false;
    RfbClient client;
    if (!rfbClientOpen(&client, peer->port, bpp == 2, r.encodings)) {
        fprintf(stderr, "record_fuzz_seeds: %s: %s\n", r.name, client.error.c_str());
        return false;
    }
    timeval limit = {10, 0}; // a server with nothing to send must not hang us
    setsockopt(client.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    bool ok = true;
    for (const Step& s : r.steps) {
        ServerUpdate u;
        std::string error;
        ok = run(peer, s.commands) && request(client.fd, s.area, s.incremental) &&
             readServerUpdate(client.fd, bpp, &u, &error);
        if (!ok) {
            fprintf(stderr, "record_fuzz_seeds: %s-%d: %s\n", r.name, bpp * 8, error.c_str());
            break;
        }
        updates->push_back(std::move(u));
    }
    rfbClientClose(&client);
    if (!ours) return ok;
    // Back to the start picture and cursor for the next recording.
    std::vector<std::string> reset(std::begin(kScene), std::end(kScene));
    reset.push_back("cursor 16 16 none");
    return run(peer, reset) && ok;
}

// Up to kSeedsPerCut of the candidates, spread evenly, the first and last included.
std::vector<size_t> spread(size_t count) {
    std::vector<size_t> picks;
    size_t n = std::min<size_t>(count, kSeedsPerCut);
    for (size_t i = 0; i < n; ++i)
        picks.push_back(n == 1 ? 0 : i * (count - 1) / (n - 1));
    return picks;
}

std::vector<WireRectangle> ofFamily(const std::vector<WireRectangle>& all, const Target& t) {
    std::vector<WireRectangle> kept;
    for (const WireRectangle& r : all)
        if (std::find(t.family.begin(), t.family.end(), r.encoding) != t.family.end())
            kept.push_back(r);
    return kept;
}

// Single rectangles, or for a streamed family the rectangles from the first
// one on; plus the first seed moved to the frame buffer's corner.
bool cutRectangles(const std::string& dir, const std::string& stem,
                   const std::vector<WireRectangle>& all, int bpp, const Target& t) {
    std::vector<WireRectangle> rects = ofFamily(all, t);
    std::vector<std::vector<uint8_t>> candidates;
    for (size_t i = 0; i < rects.size(); ++i) {
        std::span<const WireRectangle> part =
            t.streamed ? std::span(rects).first(i + 1) : std::span(rects).subspan(i, 1);
        std::vector<uint8_t> input = rectangleInput(part, bpp, t.family);
        if (input.size() <= kSeedMaxBytes) candidates.push_back(std::move(input));
    }
    if (candidates.empty()) return true;
    int n = 0;
    bool ok = true;
    for (size_t pick : spread(candidates.size()))
        ok = ok && writeSeed(dir, t.name, stem + "-" + std::to_string(n++), candidates[pick]);
    std::vector<uint8_t> edge = rectangleInputAtEdge(std::span(rects).first(1), bpp, t.family);
    if (edge.size() <= kSeedMaxBytes) ok = ok && writeSeed(dir, t.name, stem + "-edge", edge);
    return ok;
}

bool cutMessageLoop(const std::string& dir, const std::string& stem,
                    const std::vector<ServerUpdate>& updates, int from, int bpp) {
    std::span<const ServerUpdate> run = std::span(updates).subspan(static_cast<size_t>(from));
    // As many whole updates as fit.
    size_t n = 0;
    while (n < run.size() && messageLoopInput(run.first(n + 1), bpp).size() <= kSeedMaxBytes)
        ++n;
    if (n == 0) return true;
    return writeSeed(dir, "message_loop_fuzz", stem, messageLoopInput(run.first(n), bpp));
}

// The screen as client pixels, from the Raw rectangles of a whole-screen update.
ClientPicture pictureOf(const ServerUpdate& update, int bpp) {
    ClientPicture p;
    p.width = kWidth;
    p.height = kHeight;
    p.pixels.assign(static_cast<size_t>(kWidth) * kHeight, 0);
    for (const WireRectangle& r : update.rectangles) {
        if (r.encoding != 0) continue;
        const uint8_t* at = r.bytes.data() + 12;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x, at += bpp)
                p.pixels[static_cast<size_t>(y) * kWidth + x] =
                    static_cast<uint16_t>(bpp == 2 ? at[0] | at[1] << 8 : at[0]);
    }
    return p;
}

// ZlibHex rectangles of the areas, from one encoder as from one connection.
std::vector<WireRectangle> zlibHexRectangles(const ClientPicture& picture, int bpp) {
    HextileEncoder encoder(bpp);
    std::vector<WireRectangle> rects;
    for (const Area& a : kAreas) {
        WireRectangle r;
        r.x = static_cast<int16_t>(a.x);
        r.y = static_cast<int16_t>(a.y);
        r.width = static_cast<int16_t>(a.w);
        r.height = static_cast<int16_t>(a.h);
        r.encoding = 8;
        encoder.zlibHex(&r.bytes, picture, a.x, a.y, a.w, a.h);
        rects.push_back(std::move(r));
    }
    return rects;
}

bool cutRecording(const std::string& dir, const Recording& r, int bpp,
                  const std::vector<ServerUpdate>& updates) {
    std::string stem = r.name + std::string(bpp == 2 ? "-16" : "-8");
    std::vector<WireRectangle> all;
    for (const ServerUpdate& u : updates)
        all.insert(all.end(), u.rectangles.begin(), u.rectangles.end());
    for (const Target& t : kTargets)
        if (!cutRectangles(dir, stem, all, bpp, t)) return false;
    if (r.messageLoopFrom >= 0 && !cutMessageLoop(dir, stem, updates, r.messageLoopFrom, bpp))
        return false;
    printf("%-20s %2zu updates %3zu rectangles\n", stem.c_str(), updates.size(), all.size());
    return true;
}

// The picture of our server on Xtightvnc's display, recorded as Tight.
bool recordTightVnc(Peer* ours, const std::string& dir) {
    if (!peerAvailable(PeerKind::TightVnc)) {
        fprintf(stderr, "record_fuzz_seeds: no Xtightvnc here; its seeds are left as they are\n");
        return true;
    }
    std::string ppm = std::string(ours->dir) + "/scene.ppm";
    if (!run(ours, {"dump " + ppm})) return false;
    Peer x;
    if (!startPeer(&x, PeerKind::TightVnc, kWidth, kHeight, nullptr)) {
        fprintf(stderr, "record_fuzz_seeds: %s\n", x.error);
        return false;
    }
    // The picture is there once the corner has the scene's background colour.
    bool shown = false, ok = showOnDisplay(&x, ppm.c_str());
    for (int tries = 0; ok && !shown && tries < 100; ++tries) {
        int w = 0, h = 0;
        std::vector<uint32_t> rgb;
        ok = captureDisplay(&x, &w, &h, &rgb);
        shown = ok && !rgb.empty() && rgb[0] == 0x3A6EA5;
        if (!shown) usleep(50000);
    }
    if (!shown) fprintf(stderr, "record_fuzz_seeds: Xtightvnc shows no picture: %s\n", x.error);
    ok = shown;
    // The photo first, so that the seeds with its gradient rectangle stay small.
    std::vector<Step> steps = {{{}, kAreas[std::size(kAreas) - 1], false}};
    for (const Area& a : kAreas)
        steps.push_back({{}, a, false});
    steps.pop_back();
    steps.push_back({{}, kScreen, false});
    // Compression level 5, where a smooth area of 4,096 pixels gets the gradient filter.
    Recording r = {"tightvnc", nullptr, {7, 0, -251, -224, -223, -239}, steps, 0};
    for (int bpp : {1, 2}) {
        std::vector<ServerUpdate> updates;
        ok = ok && record(&x, r, bpp, &updates) && cutRecording(dir, r, bpp, updates);
    }
    stopPeer(&x);
    return ok;
}

// Two bands of one-pixel columns, 512 colours in all: too many for a palette,
// so Tight sends the copy filter, and rows that repeat, so it deflates to a
// few KB. The rectangles are the largest servers send (65,536 pixels for
// Tight, 32,768 for Zlib); a 16-bit Tight one fills its decoder's inflate
// buffer, so the decoder takes a second pass over the same input.
std::vector<std::string> stripes(int side) {
    std::vector<std::string> script;
    char line[64];
    for (int band = 0; band < 2; ++band)
        for (int x = 0; x < side; ++x) {
            // Red carries the low five bits of x, green the rest and the band.
            unsigned rgb = (x & 31u) << 19 | ((x >> 5) + 8u * band) << 10 | (band ? 0xF8u : 0);
            snprintf(line, sizeof line, "fill %d %d 1 %d %06X", x, band * side / 2, side / 2, rgb);
            script.emplace_back(line);
        }
    return script;
}

bool recordLargeRectangles(const std::string& dir) {
    constexpr int kSide = 256;
    Peer peer;
    if (!startPeer(&peer, PeerKind::TestServer, kSide, kSide, nullptr)) {
        fprintf(stderr, "record_fuzz_seeds: %s\n", peer.error);
        return false;
    }
    std::vector<Step> whole = {{{}, {0, 0, kSide, kSide}, false}};
    const Recording large[] = {
        {"tight-large", "tight", viewerEncodings(0, 0, 0), whole, 0},
        {"zlib-large", "zlib", viewerEncodings(1, 0, 0), whole, 0},
    };
    bool ok = run(&peer, stripes(kSide));
    for (const Recording& r : large)
        for (int bpp : {1, 2}) {
            std::vector<ServerUpdate> updates;
            ok = ok && record(&peer, r, bpp, &updates) && run(&peer, stripes(kSide)) &&
                 cutRecording(dir, r, bpp, updates);
        }
    stopPeer(&peer);
    return ok;
}

bool recordAll(Peer* peer, const std::string& dir) {
    for (int bpp : {1, 2}) {
        std::string bits = bpp == 2 ? "-16" : "-8";
        for (const Recording& r : recordings()) {
            std::vector<ServerUpdate> updates;
            if (!record(peer, r, bpp, &updates) || !cutRecording(dir, r, bpp, updates))
                return false;
        }
        std::vector<ServerUpdate> whole;
        Recording raw = {"picture", "raw", viewerEncodings(6, 0, 0), {{{}, kScreen, false}}, -1};
        if (!record(peer, raw, bpp, &whole)) return false;
        if (!cutRectangles(dir, "zlibhex" + bits, zlibHexRectangles(pictureOf(whole[0], bpp), bpp),
                           bpp, kHextileTarget))
            return false;
    }
    return recordTightVnc(peer, dir) && recordLargeRectangles(dir);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: record_fuzz_seeds DIR\n");
        return 2;
    }
    Peer peer;
    if (!startPeer(&peer, PeerKind::TestServer, kWidth, kHeight, nullptr)) {
        fprintf(stderr, "record_fuzz_seeds: %s\n", peer.error);
        return 1;
    }
    std::vector<std::string> scene(std::begin(kScene), std::end(kScene));
    bool ok = run(&peer, scene) && recordAll(&peer, argv[1]);
    stopPeer(&peer);
    return ok ? 0 : 1;
}
