/*
 * Draws a page's bottom line and tests its taps against the same two targets, so the text and the
 * area that answers stay together.
 */
#include "ui/exit_strip.h"

#include "input/input_state.h"
#include "state/session_state.h"
#include "ui/glyphs.h"

namespace {
constexpr int kLevel = 224;
constexpr int kHintX = 4;
constexpr int kStripTop = 125, kStripBottom = 135; // one text line, both edges out
constexpr int kCornerLeft = 236;                   // where "Tap here to exit" starts
} // namespace

constexpr PageTarget exitStripTarget{kPageLeftOut, kStripTop, kPageRightOut, kStripBottom};
constexpr PageTarget exitCornerTarget{kCornerLeft, kStripTop, kPageRightOut, kStripBottom};

void drawExitStrip(const char* hint) {
    drawText(kHintX, lineRow(exitStripTarget), kLevel, hint);
    drawText(exitCornerTarget.left, lineRow(exitCornerTarget), kLevel, "Tap here to exit");
}

bool exitStripTap() {
    if (!hitsTarget(exitStripTarget, input.pageX, input.pageY)) return false;
    // The corner lies within the strip, so it is tested second; a tap left of column 236 is taken
    // but changes nothing.
    if (hitsTarget(exitCornerTarget, input.pageX, input.pageY)) session.exitRequested = 1;
    return true;
}
