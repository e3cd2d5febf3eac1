// The error page: the three lines of the error text over the remote screen,
// with RETRY and EXIT below them.
#include "ui/error_page.h"

#include "input/input_state.h"
#include "input/keys.h"
#include "state/session_state.h"
#include "ui/fills.h"
#include "ui/glyphs.h"
#include "ui/pages.h"
#include "ui/panels.h"
#include "ui/paragraph.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <cstring>

namespace {
constexpr int kWrapWidth = 120;
constexpr int kPanelLeft = 96, kPanelWidth = 128, kLinePitch = 11;
constexpr int kChoicesRow = 2;  // the choices' line, below menuTop
constexpr int kChoiceBand = 15; // the rows that take a tap, from menuTop (both edges out)
constexpr int kRetryWidth = 40, kExitWidth = 24;
constexpr int kLabelInset = 4;    // a label's distance from its target's outer edge
constexpr int kChoiceLevel = 200; // the paragraph's
constexpr const char* kRetry = "RETRY";
constexpr const char* kExit = "EXIT";

// A message's own lines, after its first: what the server said, shown whole
// only while it fits, so that the panel stays on the screen.
constexpr char kDetailBreak = '\n';
constexpr int kDetailLines = 5;
constexpr const char* kCut = "...";

void extraBreak(LayoutBuffer* layout, int* lines, int* position) {
    appendLayoutMarker(layout, LineBreak, position);
    ++*lines;
}

int charWidth(char c) {
    return glyphAdvance(glyphIndex(c));
}

// The detail in lines no wider than the wrap width: broken at the last space
// that fits, or inside a word too long for a line; the last line that fits
// ends in "..." when there is more.
void layoutDetail(LayoutBuffer* layout, const char* detail, int* lines, int* position) {
    const int cutWidth = textWidth(kCut);
    const char* p = detail;
    for (int line = 0; line < kDetailLines; ++line) {
        while (*p == ' ' || *p == kDetailBreak)
            ++p;
        if (!*p) return;
        int n = 0, width = 0, space = -1;
        for (; p[n] && p[n] != kDetailBreak && width + charWidth(p[n]) <= kWrapWidth; ++n) {
            if (p[n] == ' ') space = n;
            width += charWidth(p[n]);
        }
        const bool brokenInWord = p[n] && p[n] != ' ' && p[n] != kDetailBreak;
        if (brokenInWord && space > 0) n = space;
        char text[kErrorTextSize];
        int length = n;
        const bool cut = line == kDetailLines - 1 && p[n] && p[n + strspn(p + n, " \n")];
        if (cut) { // fewer characters, for the "..."
            for (width = 0, length = 0;
                 length < n && width + charWidth(p[length]) + cutWidth <= kWrapWidth;)
                width += charWidth(p[length++]);
        }
        memcpy(text, p, static_cast<size_t>(length));
        while (length > 0 && text[length - 1] == ' ')
            --length;
        text[length] = 0;
        if (cut) strcat(text, kCut);
        layoutParagraph(layout, text, lines, position, kWrapWidth);
        p += n;
    }
}

// The message's first line as the paragraph lays it out; the rest as detail.
void layoutMessage(LayoutBuffer* layout, const char* message, int* lines, int* position) {
    const char* detail = strchr(message, kDetailBreak);
    if (!detail) {
        layoutParagraph(layout, message, lines, position, kWrapWidth);
        return;
    }
    char first[kErrorTextSize];
    const size_t length = static_cast<size_t>(detail - message);
    memcpy(first, message, length);
    first[length] = 0;
    layoutParagraph(layout, first, lines, position, kWrapWidth);
    layoutDetail(layout, detail + 1, lines, position);
}
} // namespace

// From the panel's edges inwards; each label keeps kLabelInset from its outer edge.
constexpr PageTarget errorChoiceTargets[kErrorChoices] = {
    {kPanelLeft, 0, kPanelLeft + kRetryWidth, kChoiceBand},
    {kPanelLeft + kPanelWidth - kExitWidth, 0, kPanelLeft + kPanelWidth, kChoiceBand},
};

void drawErrorPage() {
    LayoutBuffer layout;
    int lines = 0, position = 0;
    layoutParagraph(&layout, session.errorHeading, &lines, &position, kWrapWidth);
    extraBreak(&layout, &lines, &position);
    layoutMessage(&layout, session.errorMessage, &lines, &position);
    layoutParagraph(&layout, session.errorFootnote, &lines, &position, kWrapWidth);
    extraBreak(&layout, &lines, &position);
    const int choicesLine = lines++; // drawn from the targets below, not laid out
    appendLayoutMarker(&layout, EndOfText, &position);
    const int height = kLinePitch * lines + 8;
    const int top = (240 - height) >> 1;
    drawPanel(top, kPanelLeft, kPanelWidth, height);
    hLine(top + height - 23, kPanelLeft, kPanelWidth, deviceColour(EdgeLight));
    drawParagraph(&layout, top + 4);
    menuTop = top + kLinePitch * choicesLine + 2;
    // RETRY from the left edge of its target, EXIT up to the right edge of its own.
    const int row = menuTop + kChoicesRow;
    drawText(errorChoiceTargets[kErrorRetry].left + kLabelInset, row, kChoiceLevel, kRetry);
    drawText(errorChoiceTargets[kErrorExit].right - kLabelInset - textWidth(kExit), row,
             kChoiceLevel, kExit);
}

void errorPageTap() {
    const int y = input.pageY - menuTop;
    if (hitsTarget(errorChoiceTargets[kErrorRetry], input.pageX, y)) {
        if (session.transferState() != TransferState::none) {
            session.transfer.copyFromServer = 0;
            session.transfer.copyToServer = 0;
            session.screenState = ScreenState::optionsMenu;
            session.transferState = TransferState::none;
        } else {
            session.viewerPage = ViewerPage::chooser;
            releaseModifiers();
            session.screenState = ScreenState::viewer;
        }
    } else if (hitsTarget(errorChoiceTargets[kErrorExit], input.pageX, y)) {
        session.exitRequested = 1;
    }
}
