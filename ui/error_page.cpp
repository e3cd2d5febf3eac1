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

void extraBreak(LayoutBuffer* layout, int* lines, int* position) {
    appendLayoutMarker(layout, LineBreak, position);
    ++*lines;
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
    layoutParagraph(&layout, session.errorMessage, &lines, &position, kWrapWidth);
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
