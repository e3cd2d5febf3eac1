// Records the FramebufferUpdate messages that the decode benchmark replays:
// starts our libvncserver test server at 1024x768, paints a desktop of
// windows and text on it, and for each encoding and pixel size connects as a
// bare client and writes the bytes of one update to DIR/<encoding>-<bits>.fbu.
//
//   record_streams DIR
//
// Raw, RRE and CoRRE files hold the first, full update. The copyrect files
// hold the update after a window's text has scrolled up by one line: a
// CopyRect and a Raw strip for the new line.
#include "tests/peers/peers.h"
#include "tools/record/rfb_client.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kLine = 13; // text line pitch in the windows

// Words of varied length, so that the lines are ragged like real text.
const char* const kWords[] = {"the",       "frame",  "buffer", "is",      "a",       "copy",
                              "of",        "remote", "screen", "pixels",  "arrive",  "in",
                              "batches",   "while",  "update", "request", "server",  "sends",
                              "rectangle", "colour", "table",  "device",  "decoder", "x"};

// Line n of some deterministic prose, at most `columns` characters.
std::string proseLine(unsigned n, size_t columns) {
    std::string line;
    unsigned seed = n * 2654435761u + 12345u;
    for (;;) {
        seed = seed * 1103515245u + 12345u;
        std::string word = kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
        if (line.size() + word.size() + 1 > columns) break;
        line += (line.empty() ? "" : " ") + word;
    }
    return line;
}

struct Window {
    int x, y, w, h;
    const char* body;  // RRGGBB
    const char* ink;   // text colour
    const char* title; // title bar colour
    const char* name;
};
constexpr Window kEditor = {40, 40, 620, 520, "FFFFFF", "000000", "000080", "notes.txt - Editor"};
constexpr Window kTerminal = {600, 260, 400, 440, "101010", "33FF33", "404040", "Terminal"};

void drawWindow(std::vector<std::string>* script, const Window& w, unsigned firstLine) {
    auto cmd = [&](const std::string& s) { script->push_back(s); };
    auto n = [](int v) { return std::to_string(v); };
    cmd("fill " + n(w.x) + " " + n(w.y) + " " + n(w.w) + " " + n(w.h) + " " + w.body);
    cmd("fill " + n(w.x) + " " + n(w.y) + " " + n(w.w) + " 22 " + w.title);
    cmd("text " + n(w.x + 8) + " " + n(w.y + 7) + " FFFFFF " + w.name);
    int lines = (w.h - 30) / kLine;
    for (int i = 0; i < lines; ++i) {
        std::string text =
            proseLine(firstLine + static_cast<unsigned>(i), static_cast<size_t>((w.w - 16) / 6));
        cmd("text " + n(w.x + 8) + " " + n(w.y + 28 + i * kLine) + " " + w.ink + " " + text);
    }
}

std::vector<std::string> desktop() {
    std::vector<std::string> script = {"fill 0 0 1024 768 3A6EA5"};
    for (int i = 0; i < 5; ++i) { // icons down the right edge
        std::string y = std::to_string(40 + i * 60);
        script.push_back("fill 960 " + y + " 32 32 " + (i % 2 ? "FFCC00" : "E04040"));
        script.push_back("text 952 " + std::to_string(76 + i * 60) + " FFFFFF icon" +
                         std::to_string(i));
    }
    drawWindow(&script, kEditor, 0);
    drawWindow(&script, kTerminal, 1000);
    script.push_back("fill 0 736 1024 32 C0C0C0");
    script.push_back("text 8 747 000000 Start   notes.txt   Terminal              12:34");
    return script;
}

// The editor's text moves up a line and a new line is written at the bottom.
std::vector<std::string> scrollEditor(unsigned newLine) {
    const Window& w = kEditor;
    int top = w.y + 26, bottom = w.y + w.h - 4;
    auto n = [](int v) { return std::to_string(v); };
    int strip = bottom - kLine;
    return {"scroll " + n(w.x + 4) + " " + n(top) + " " + n(w.w - 8) + " " + n(bottom - top) +
                " 0 -" + n(kLine),
            "fill " + n(w.x + 4) + " " + n(strip) + " " + n(w.w - 8) + " " + n(kLine) + " " +
                w.body,
            "text " + n(w.x + 8) + " " + n(strip + 2) + " " + w.ink + " " +
                proseLine(newLine, static_cast<size_t>((w.w - 16) / 6))};
}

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

struct Case {
    const char* name; // file name part and the benchmark's
    std::vector<int32_t> encodings;
    bool afterScroll;
};

bool record(Peer* peer, const Case& c, bool colour16, const std::string& dir, unsigned* scrolls) {
    RfbClient client;
    std::vector<uint8_t> update;
    UpdateSummary summary;
    bool ok = rfbClientOpen(&client, peer->port, colour16, c.encodings) &&
              rfbClientRequest(&client, false) && rfbClientReadUpdate(&client, &update, &summary);
    if (ok && c.afterScroll) {
        // A non-incremental request would drop the copy, so ask incrementally.
        ok = run(peer, scrollEditor(5000 + (*scrolls)++)) && rfbClientRequest(&client, true) &&
             rfbClientReadUpdate(&client, &update, &summary);
    }
    rfbClientClose(&client);
    if (!ok) {
        fprintf(stderr, "record_streams: %s: %s\n", c.name, client.error.c_str());
        return false;
    }
    std::string path = dir + "/" + c.name + (colour16 ? "-16" : "-8") + ".fbu";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(update.data(), 1, update.size(), f) != update.size() || fclose(f) != 0) {
        fprintf(stderr, "record_streams: cannot write %s\n", path.c_str());
        return false;
    }
    printf("%-26s %8zu bytes %5d rectangles (raw %d, copyrect %d, rre %d, corre %d) %llu pixels\n",
           path.c_str(), update.size(), summary.rectangles, summary.byEncoding[0],
           summary.byEncoding[1], summary.byEncoding[2], summary.byEncoding[3],
           static_cast<unsigned long long>(summary.pixels));
    return true;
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
    const Case cases[] = {
        {"raw", {0}, false},
        {"rre", {2}, false},
        {"corre", {4}, false},
        {"copyrect", {1, 0}, true}, // last: it scrolls the picture the others record
    };
    bool ok = run(&peer, desktop());
    unsigned scrolls = 0;
    for (const Case& c : cases)
        for (bool colour16 : {false, true})
            ok = ok && record(&peer, c, colour16, argv[1], &scrolls);
    stopPeer(&peer);
    return ok ? 0 : 1;
}
