// The error page: the three lines of the error text over the remote screen,
// with RETRY and EXIT below them.
#include "shell/session_state.h"
#include "ui/fills.h"
#include "ui/pages.h"
#include "ui/panels.h"
#include "ui/paragraph.h"
#include "ui/ui_colours.h"

namespace {
constexpr int kWrapWidth = 120;
constexpr int kPanelLeft = 96, kPanelWidth = 128, kLinePitch = 11;
// RETRY starts at x = 100 and EXIT ends at x = 219.
constexpr const char* kChoices = "RETRY                     EXIT";

void extraBreak(LayoutBuffer* layout, int* lines, int* position) {
    appendLayoutMarker(layout, LineBreak, position);
    ++*lines;
}
} // namespace

void drawErrorPage() {
    LayoutBuffer layout;
    int lines = 0, position = 0;
    layoutParagraph(&layout, session.errorHeading, &lines, &position, kWrapWidth);
    extraBreak(&layout, &lines, &position);
    layoutParagraph(&layout, session.errorMessage, &lines, &position, kWrapWidth);
    layoutParagraph(&layout, session.errorFootnote, &lines, &position, kWrapWidth);
    extraBreak(&layout, &lines, &position);
    const int choicesLine = lines;
    layoutParagraph(&layout, kChoices, &lines, &position, kWrapWidth);
    appendLayoutMarker(&layout, EndOfText, &position);
    const int height = kLinePitch * lines + 8;
    const int top = (240 - height) >> 1;
    drawPanel(top, kPanelLeft, kPanelWidth, height);
    hLine(top + height - 23, kPanelLeft, kPanelWidth, deviceColour(EdgeLight));
    drawParagraph(&layout, top + 4);
    menuTop = top + kLinePitch * choicesLine + 2;
}
