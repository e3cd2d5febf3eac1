// Save connection: the current host and settings, the name to save them
// under, and whether the password goes with them; the record goes to the
// front of connections.txt.
#include "input/keyboard_layout.h"
#include "input/keys.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "store/settings_files.h"
#include "ui/fills.h"
#include "ui/keyboard_drawing.h"
#include "ui/pages.h"
#include "ui/text_cursor.h"
#include "ui/text_entry.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kLevel = 144;
constexpr int kLineHeight = 10;
constexpr int kQuestionHeight = 21; // the "Saving as" line and the question below it
constexpr int kLineSize = 64;

// The texts the settings menu shows for an encoding and Tight's JPEG quality.
constexpr const char* kEncodingNames[] = {"TIGHT", "ZLIB", "ZLIB HEXTILE", "HEXTILE",
                                          "CORRE", "RRE",  "RAW"};
constexpr const char* kJpegSuffixes[] = {" No JPG", " + JPG High Quality", " + JPG Med. Quality",
                                         " + JPG Low Quality", " + JPG Max. Speed"};
constexpr const char* kOptimisedFor[] = {"Speed", "Quality", "High Quality"};

template <typename T, int N> const char* pick(const T (&texts)[N], int index) {
    return texts[index >= 0 && index < N ? index : 0];
}

void hostText(char* out) {
    snprintf(out, kLineSize, "%s", session.settings.lastHost);
}
void copyRectText(char* out) {
    snprintf(out, kLineSize, "%s",
             session.settings.copyRect() ? "Copy Rect Enabled" : "Copy Rect Disabled");
}
void encodingText(char* out) {
    const int encoding = session.settings.encodingIndex();
    snprintf(out, kLineSize, "%s%s", pick(kEncodingNames, encoding),
             encoding == 0 ? pick(kJpegSuffixes, session.settings.jpegQuality()) : "");
}
void colourText(char* out) {
    snprintf(out, kLineSize, "%s", session.settings.colour16() ? "16 bit" : "8 bit");
}
void optimiseText(char* out) {
    snprintf(out, kLineSize, "%s", pick(kOptimisedFor, session.settings.optimiseFor()));
}
void updatingText(char* out) {
    snprintf(out, kLineSize, "%s",
             session.settings.updateVisibleOnly() ? "Updating visible" : "Updating all");
}
void refreshText(char* out) {
    const uint32_t ms = session.settings.minRefreshMs();
    snprintf(out, kLineSize, "Min refresh %c.%c s", static_cast<char>('0' + ms / 1000 % 10),
             static_cast<char>('0' + ms / 100 % 10));
}

// The page's lines, top down: a heading in white or a value in black, a fixed
// text or one made from the settings. The host has its label; the name line
// is drawSaveLine's.
struct SaveLine {
    int y;
    uint32_t ink;
    const char* text;
    void (*make)(char* out);
};
constexpr int kHostRow = 1, kNameRow = 122;
constexpr SaveLine kSaveLines[] = {
    {12, kInkBlack, nullptr, copyRectText},
    {23, kInkWhite, "Current Encoding:", nullptr},
    {34, kInkBlack, nullptr, encodingText},
    {45, kInkWhite, "Colour setting:", nullptr},
    {56, kInkBlack, nullptr, colourText},
    {67, kInkWhite, "Optimised for:", nullptr},
    {78, kInkBlack, nullptr, optimiseText},
    {89, kInkWhite, nullptr, updatingText},
    {100, kInkBlack, nullptr, refreshText},
    {111, kInkWhite, "Save settings as:", nullptr},
    {133, kInkWhite, "Press Escape to cancel", nullptr},
};

void closePage() {
    releaseModifiers();
    session.screenState = ScreenState::viewer;
}
} // namespace

void drawSavePage() {
    // A key handed to some page before this one opened (the joypad's centre
    // leaves Return there) must not answer for the name at the first tap.
    keyState.pendingTextKey = 0;
    fillRect(0, 0, 240, 320, deviceColour(PageGrey));
    char host[kLineSize];
    hostText(host);
    drawLabelValueLine("Host: ", host, kHostRow, kInkWhite, kLevel);
    for (const SaveLine& line : kSaveLines) {
        char text[kLineSize];
        if (line.make) line.make(text);
        drawCentredLine(line.make ? text : line.text, line.y, line.ink, kLevel);
    }
    drawSaveLine();
}

void drawSaveLine() {
    const uint16_t grey = deviceColour(PageGrey);
    if (login.saveConfirm) {
        fillRect(kNameRow, 0, kQuestionHeight, 320, grey);
        char value[kSaveNameLength + 2];
        snprintf(value, sizeof value, "%s'", login.saveName);
        drawLabelValueLine("Saving as '", value, kNameRow, kInkWhite, kLevel);
        drawCentredLine("Save (encrypted) password y/n ?", kNameRow + 11, kInkBlack, kLevel);
    } else {
        fillRect(kNameRow, 0, kLineHeight, 320, grey);
        char name[kSaveNameLength + 2];
        snprintf(name, sizeof name, "%s", login.saveName);
        textCursor(name, sizeof name);
        drawCentredLine(name, kNameRow, kInkBlack, kLevel);
    }
    drawKeyboard(kKeyboardOriginX, kKeyboardOriginY);
}

void saveKeys() {
    const uint32_t key = keyState.pendingTextKey;
    keyState.pendingTextKey = 0;
    if (login.saveConfirm) {
        if (key == 'Y' || key == 'y') login.savePassword = 1;
        if (key == 'Y' || key == 'y' || key == 'N' || key == 'n') {
            writeConnections(); // a failed write shows in the list, not here
            login.saveConfirm = 0;
            closePage();
        }
    } else if (key == kKeyReturn) {
        if (login.saveName[0] == 0) return;
        login.saveConfirm = 1;
        login.savePassword = 0;
    } else if (key == kKeyEscape) {
        closePage();
    } else {
        editText(login.saveName, kSaveNameLength, key);
    }
}
