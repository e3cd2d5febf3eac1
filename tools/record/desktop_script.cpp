/*
 * Builds lists of text commands that paint a desktop, its windows and a scroll step. Everything is
 * computed from constants and line numbers, so the same call gives the same commands. Order
 * matters, since later commands paint over earlier ones: photoDesktop adds its viewer to the end
 * of desktop's list, and scrollEditor expects the editor to be on the screen already.
 */
#include "tools/record/desktop_script.h"

#include <cstddef>

namespace {
constexpr int kLine = 13; // text line pitch in the windows

// Words of varied length, so that the lines are ragged like real text.
const char* const kWords[] = {"the",       "frame",  "buffer", "is",      "a",       "copy",
                              "of",        "remote", "screen", "pixels",  "arrive",  "in",
                              "batches",   "while",  "update", "request", "server",  "sends",
                              "rectangle", "colour", "table",  "device",  "decoder", "x"};

// Line n of some deterministic prose, at most `columns` characters.
std::string proseLine(unsigned n, size_t columns) {
    std::string line;
    // Unsigned arithmetic wraps, so the words depend on n alone. The word is picked from bits 16
    // and up because the low bits of such a generator repeat after short cycles.
    unsigned seed = n * 2654435761u + 12345u;
    for (;;) {
        seed = seed * 1103515245u + 12345u;
        std::string word = kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
        // The 1 is for the joining space. It is counted for the first word too, so a word exactly
        // `columns` long is not used on its own.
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
// Over the editor, under nothing: the photo fills it but for a frame.
constexpr Window kViewer = {180, 110, 420, 342, "202020", "FFFFFF", "303060", "beach.jpg - Viewer"};

std::string n(int v) {
    return std::to_string(v);
}

// The window's body, its title bar and its name.
void drawFrame(std::vector<std::string>* script, const Window& w) {
    script->push_back("fill " + n(w.x) + " " + n(w.y) + " " + n(w.w) + " " + n(w.h) + " " + w.body);
    script->push_back("fill " + n(w.x) + " " + n(w.y) + " " + n(w.w) + " 22 " + w.title);
    script->push_back("text " + n(w.x + 8) + " " + n(w.y + 7) + " FFFFFF " + w.name);
}

void drawWindow(std::vector<std::string>* script, const Window& w, unsigned firstLine) {
    auto cmd = [&](const std::string& s) { script->push_back(s); };
    drawFrame(script, w);
    // Rounds down to whole lines: the editor gets (520 - 30) / 13 = 37 and the terminal (440 - 30)
    // / 13 = 31.
    int lines = (w.h - 30) / kLine;
    for (int i = 0; i < lines; ++i) {
        std::string text =
            proseLine(firstLine + static_cast<unsigned>(i), static_cast<size_t>((w.w - 16) / 6));
        cmd("text " + n(w.x + 8) + " " + n(w.y + 28 + i * kLine) + " " + w.ink + " " + text);
    }
}

} // namespace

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

std::vector<std::string> photoDesktop() {
    std::vector<std::string> script = desktop();
    const Window& w = kViewer;
    drawFrame(&script, w);
    // The photo is 400 x 300 at (190, 142), which leaves 10 pixels of the body at the left, right
    // and bottom.
    script.push_back("photo " + n(w.x + 10) + " " + n(w.y + 32) + " " + n(w.w - 20) + " " +
                     n(w.h - 42) + " 3");
    return script;
}

std::vector<std::string> scrollEditor(unsigned newLine) {
    const Window& w = kEditor;
    int top = w.y + 26, bottom = w.y + w.h - 4;
    // The strip is the lowest 13 pixels of the scrolled area: top is 66, bottom 556 and strip 543.
    // It is filled after the scroll to clear the old text there, and only then written on.
    int strip = bottom - kLine;
    return {"scroll " + n(w.x + 4) + " " + n(top) + " " + n(w.w - 8) + " " + n(bottom - top) +
                " 0 -" + n(kLine),
            "fill " + n(w.x + 4) + " " + n(strip) + " " + n(w.w - 8) + " " + n(kLine) + " " +
                w.body,
            "text " + n(w.x + 8) + " " + n(strip + 2) + " " + w.ink + " " +
                proseLine(newLine, static_cast<size_t>((w.w - 16) / 6))};
}
