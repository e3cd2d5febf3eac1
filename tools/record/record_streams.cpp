// Records the FramebufferUpdate messages that the decode benchmark replays:
// starts our libvncserver test server at 1024x768, paints a desktop on it
// (desktop_script.h), and for each encoding and pixel size connects as a bare
// client and writes the bytes of one update to DIR/<encoding>-<bits>.fbu.
//
//   record_streams DIR
//
// Raw, RRE and CoRRE files hold the first, full update of the plain desktop.
// The copyrect files hold the update after a window's text has scrolled up by
// one line: a CopyRect and a Raw strip for the new line.
// The hextile, zlib, tight and tight-jpeg-* files hold the first, full update
// of the desktop with a photo viewer, asked for with the viewer's own list of
// encodings; being a connection's first update, each starts the inflate
// streams. The zlibhex files are the hextile ones encoded again as ZlibHex.
#include "net/rfb_numbers.h"
#include "rfb/encodings.h"
#include "tests/peers/peers.h"
#include "tools/record/desktop_script.h"
#include "tools/record/rfb_client.h"
#include "tools/record/zlibhex_stream.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kWidth = 1024, kHeight = 768;

bool run(Peer* peer, const std::vector<std::string>& script) {
    char reply[256];
    for (const std::string& line : script) {
        if (!peerCommand(peer, line.c_str(), reply, sizeof reply) || std::string(reply) != "OK") {
            fprintf(stderr, "record_streams: '%s' gave '%s' %s\n", line.c_str(), reply,
                    peer->error);
            return false;
        }
    }
    return true;
}

// What the viewer sends for an encoding setting (0 Tight, 1 Zlib, 3 Hextile)
// and a JPEG quality setting (0 none, 1 the highest, 3 a low one), no CopyRect.
std::vector<int32_t> viewerList(int16_t encodingIndex, int16_t jpegQuality) {
    int32_t list[kMaxEncodings];
    int n = chooseEncodings(list, encodingIndex, 0, jpegQuality);
    return {list, list + n};
}

struct Case {
    const char* name; // file name part and the benchmark's
    std::vector<int32_t> encodings;
    bool afterScroll;
};

// One update from a new connection: its first, or with afterScroll the one
// after a scroll of the editor.
bool fetch(Peer* peer, const Case& c, bool colour16, unsigned* scrolls,
           std::vector<uint8_t>* update) {
    RfbClient client;
    UpdateSummary summary;
    bool ok = rfbClientOpen(&client, peer->port, colour16, c.encodings) &&
              rfbClientRequest(&client, false) && rfbClientReadUpdate(&client, update, &summary);
    if (ok && c.afterScroll) {
        // A non-incremental request would drop the copy, so ask incrementally.
        ok = run(peer, scrollEditor(5000 + (*scrolls)++)) && rfbClientRequest(&client, true) &&
             rfbClientReadUpdate(&client, update, &summary);
    }
    rfbClientClose(&client);
    if (!ok) fprintf(stderr, "record_streams: %s: %s\n", c.name, client.error.c_str());
    return ok;
}

bool save(const std::string& dir, const char* name, bool colour16,
          const std::vector<uint8_t>& update) {
    std::string path = dir + "/" + name + (colour16 ? "-16" : "-8") + ".fbu";
    UpdateSummary s;
    std::string error;
    if (!checkFramebufferUpdate(update, colour16 ? 2 : 1, &s, &error)) {
        fprintf(stderr, "record_streams: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(update.data(), 1, update.size(), f) != update.size() || fclose(f) != 0) {
        fprintf(stderr, "record_streams: cannot write %s\n", path.c_str());
        return false;
    }
    const int* e = s.byEncoding;
    printf("%-32s %8zu bytes %5d rectangles (raw %d, copyrect %d, rre %d, corre %d, hextile %d, "
           "zlib %d, tight %d of which jpeg %d, zlibhex %d) %llu pixels\n",
           path.c_str(), update.size(), s.rectangles, e[kRecordedRaw], e[kRecordedCopyRect],
           e[kRecordedRre], e[kRecordedCorre], e[kRecordedHextile], e[kRecordedZlib],
           e[kRecordedTight], s.jpegRectangles, e[kRecordedZlibHex],
           static_cast<unsigned long long>(s.pixels));
    return true;
}

// The photo desktop's Hextile update, encoded again as ZlibHex.
bool saveZlibHex(Peer* peer, const std::string& dir, bool colour16,
                 const std::vector<uint8_t>& hextile) {
    int bpp = colour16 ? 2 : 1;
    std::vector<uint8_t> raw;
    unsigned scrolls = 0;
    UpdateSummary summary;
    UpdateLayout rawLayout, hextileLayout;
    ClientPicture picture;
    std::string error;
    bool ok = fetch(peer, {"raw", {encodingRaw}, false}, colour16, &scrolls, &raw) &&
              checkFramebufferUpdate(raw, bpp, &summary, &error, &rawLayout) &&
              pictureFromRaw(raw, rawLayout, bpp, kWidth, kHeight, &picture, &error) &&
              checkFramebufferUpdate(hextile, bpp, &summary, &error, &hextileLayout);
    if (!ok) {
        fprintf(stderr, "record_streams: zlibhex: %s\n", error.c_str());
        return false;
    }
    return save(dir, "zlibhex", colour16, zlibHexFromHextile(hextile, hextileLayout, picture, bpp));
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: record_streams DIR\n");
        return 2;
    }
    Peer peer;
    if (!startPeer(&peer, PeerKind::TestServer, kWidth, kHeight, nullptr)) {
        fprintf(stderr, "record_streams: %s\n", peer.error);
        return 1;
    }
    const Case plainCases[] = {
        {"raw", {encodingRaw}, false},
        {"rre", {encodingRre}, false},
        {"corre", {encodingCorre}, false},
        // last: it scrolls the picture the others record
        {"copyrect", {encodingCopyRect, encodingRaw}, true},
    };
    const Case photoCases[] = {
        {"hextile", viewerList(3, 0), false}, // first: zlibhex is made from it
        {"zlib", viewerList(1, 0), false},
        {"tight", viewerList(0, 0), false},
        {"tight-jpeg-high", viewerList(0, 1), false}, // quality -25
        {"tight-jpeg-low", viewerList(0, 3), false},  // quality -29
    };
    std::string dir = argv[1];
    unsigned scrolls = 0;
    std::vector<uint8_t> update, hextile[2];
    bool ok = run(&peer, desktop());
    for (const Case& c : plainCases)
        for (bool colour16 : {false, true})
            ok = ok && fetch(&peer, c, colour16, &scrolls, &update) &&
                 save(dir, c.name, colour16, update);
    ok = ok && run(&peer, photoDesktop());
    for (const Case& c : photoCases) {
        for (bool colour16 : {false, true}) {
            ok = ok && fetch(&peer, c, colour16, &scrolls, &update) &&
                 save(dir, c.name, colour16, update);
            if (&c == &photoCases[0]) hextile[colour16] = update;
        }
    }
    for (bool colour16 : {false, true})
        ok = ok && saveZlibHex(&peer, dir, colour16, hextile[colour16]);
    stopPeer(&peer);
    return ok ? 0 : 1;
}
