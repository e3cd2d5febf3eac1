// What the viewer counts as held in its frame buffer: areas marked whole,
// cut to the remote screen, checked pixel for pixel at every edge, forgotten
// on a clear; the whole-area requests that count once they are answered; and
// the update requests that follow: an area of the view never received is
// asked for whole, once.
#include "rfb/received_area.h"

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/client_messages.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

namespace {
struct Area {
    int x, y, w, h;
};

struct AreaCase {
    const char* what;
    int width, height; // the remote screen
    Area marked[2];    // w = 0: none
    Area asked;
    bool held;
};

// 643 x 481: neither side a multiple of the 64 bits of a word, so every row
// starts at another bit of its first word.
constexpr AreaCase kCases[] = {
    {"nothing marked", 640, 480, {}, {0, 0, 320, 240}, false},
    {"the area itself", 640, 480, {{0, 0, 320, 240}}, {0, 0, 320, 240}, true},
    {"inside it", 640, 480, {{0, 0, 320, 240}}, {10, 10, 300, 200}, true},
    {"one column more to the right", 640, 480, {{0, 0, 320, 240}}, {1, 0, 320, 240}, false},
    {"one row more below", 640, 480, {{0, 0, 320, 240}}, {0, 1, 320, 240}, false},
    {"one column more to the left", 640, 480, {{10, 0, 320, 240}}, {9, 0, 320, 240}, false},
    {"two halves side by side",
     640,
     480,
     {{0, 0, 100, 240}, {100, 0, 220, 240}},
     {0, 0, 320, 240},
     true},
    {"two halves with a column between",
     640,
     480,
     {{0, 0, 100, 240}, {101, 0, 219, 240}},
     {0, 0, 320, 240},
     false},
    {"two halves one above the other",
     640,
     480,
     {{0, 0, 320, 120}, {0, 120, 320, 120}},
     {0, 0, 320, 240},
     true},
    {"a word boundary", 643, 481, {{0, 0, 64, 1}}, {63, 0, 2, 1}, false},
    {"a word boundary, both words", 643, 481, {{0, 0, 65, 1}}, {63, 0, 2, 1}, true},
    {"odd sizes, the whole screen", 643, 481, {{0, 0, 643, 481}}, {0, 0, 643, 481}, true},
    {"odd sizes, the last pixel missing",
     643,
     481,
     {{0, 0, 643, 480}, {0, 480, 642, 1}},
     {0, 0, 643, 481},
     false},
    {"odd sizes, the last pixel alone", 643, 481, {{642, 480, 1, 1}}, {642, 480, 1, 1}, true},
    {"the next row's first pixel is not the last one's",
     643,
     481,
     {{0, 1, 1, 1}},
     {642, 0, 1, 1},
     false},
    {"marks beyond the screen are cut", 643, 481, {{600, 400, 500, 500}}, {600, 400, 43, 81}, true},
    {"asked beyond the screen: only the part on it counts",
     643,
     481,
     {{600, 400, 43, 81}},
     {600, 400, 300, 300},
     true},
    {"asked with a negative origin", 640, 480, {{0, 0, 10, 10}}, {-5, -5, 15, 15}, true},
    {"asked wholly outside the screen", 640, 480, {}, {640, 0, 10, 10}, true},
    {"asked for an empty area", 640, 480, {}, {10, 10, 0, 5}, true},
    {"the widest screen, its last row", 16384, 240, {{0, 239, 16384, 1}}, {0, 239, 16384, 1}, true},
    {"the largest screen, its last pixel",
     3840,
     2160,
     {{3839, 2159, 1, 1}},
     {3839, 2159, 1, 1},
     true},
    {"the tallest screen, its last pixel",
     320,
     16384,
     {{319, 16383, 1, 1}},
     {318, 16383, 2, 1},
     false},
};

TEST(ReceivedArea, MarkedAreasCutToTheScreenAreHeldPixelForPixel) {
    for (const AreaCase& c : kCases) {
        SCOPED_TRACE(c.what);
        clearReceivedArea(c.width, c.height);
        for (const Area& m : c.marked)
            if (m.w) markAreaReceived(m.x, m.y, m.w, m.h);
        EXPECT_EQ(areaReceived(c.asked.x, c.asked.y, c.asked.w, c.asked.h), c.held);
    }
}

TEST(ReceivedArea, AClearForgetsEverythingAndTakesTheNewSize) {
    clearReceivedArea(640, 480);
    markAreaReceived(0, 0, 640, 480);
    ASSERT_TRUE(areaReceived(0, 0, 640, 480));
    clearReceivedArea(800, 600);
    EXPECT_EQ(receivedAreaWidth(), 800);
    EXPECT_EQ(receivedAreaHeight(), 600);
    EXPECT_FALSE(areaReceived(0, 0, 1, 1));
    EXPECT_FALSE(areaReceived(639, 479, 1, 1));
}

TEST(ReceivedArea, AScreenLargerThanTheRecordHoldsNothing) {
    clearReceivedArea(3841, 2160); // a column more than a frame buffer holds
    markAreaReceived(0, 0, 3841, 2160);
    EXPECT_FALSE(areaReceived(0, 0, 1, 1));
    EXPECT_FALSE(areaReceived(0, 0, 0, 0));
}

TEST(ReceivedArea, WholeAreaRequestsCountOnceAnsweredAndNotAfterAClear) {
    clearReceivedArea(640, 480);
    noteWholeAreaRequested(0, 0, 320, 240);
    noteWholeAreaRequested(320, 0, 320, 240);
    EXPECT_FALSE(areaReceived(0, 0, 320, 240)); // not answered yet
    markRequestedAreasReceived();
    EXPECT_TRUE(areaReceived(0, 0, 640, 240));
    EXPECT_FALSE(areaReceived(0, 0, 640, 241));
    markRequestedAreasReceived(); // nothing is left to count
    EXPECT_FALSE(areaReceived(0, 240, 1, 1));

    noteWholeAreaRequested(0, 240, 640, 240);
    clearReceivedArea(640, 480); // the request was for the screen before
    markRequestedAreasReceived();
    EXPECT_FALSE(areaReceived(0, 240, 1, 1));
}

TEST(ReceivedArea, RequestsBeyondTheFewRememberedAreAskedForAgain) {
    clearReceivedArea(640, 480);
    for (int i = 0; i < 5; ++i)
        noteWholeAreaRequested(i * 100, 0, 100, 10);
    markRequestedAreasReceived();
    EXPECT_TRUE(areaReceived(0, 0, 400, 10));
    EXPECT_FALSE(areaReceived(400, 0, 100, 10)); // the fifth is not counted
}

struct SentRequest {
    int incremental, x, y, w, h;
};
bool operator==(const SentRequest& a, const SentRequest& b) {
    return a.incremental == b.incremental && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
void PrintTo(const SentRequest& r, std::ostream* os) {
    *os << (r.incremental ? "incremental " : "whole ") << r.x << "," << r.y << " " << r.w << "x"
        << r.h;
}

// The request a pass sends, if any; the update that answers it has come by
// the next pass (the main loop's hand-back).
bool passSends(SentRequest* out) {
    const size_t before = headlessSentCount();
    requestUpdate();
    if (headlessSentCount() == before) return false;
    const uint8_t* m = headlessSentBytes() + before;
    *out = {m[1], m[2] << 8 | m[3], m[4] << 8 | m[5], m[6] << 8 | m[7], m[8] << 8 | m[9]};
    session.updateOutstanding = 0;
    return true;
}

// A connection that waits for requests: an 800 x 600 screen on the 320 x 240
// device, updating only what is visible, nothing received yet.
void idleBigScreen() {
    idleConnection();
    session.remoteWidth = 800;
    session.remoteHeight = 600;
    session.settings.updateVisibleOnly = 1;
}

struct RequestStep {
    const char* what;
    ZoomMode zoom;
    int viewX, viewY;
    RefreshPhase phase; // before the pass; normal unless a full refresh falls due
    int remoteWidth;    // 0: as before
    SentRequest expect;
};

constexpr RequestStep kRequestSteps[] = {
    {"the first request", ZoomMode::noZoom, 0, 0, RefreshPhase::fullDue, 0, {0, 0, 0, 320, 240}},
    {"the same area again", ZoomMode::noZoom, 0, 0, RefreshPhase::normal, 0, {1, 0, 0, 320, 240}},
    {"one column to the right",
     ZoomMode::noZoom,
     1,
     0,
     RefreshPhase::normal,
     0,
     {0, 1, 0, 320, 240}},
    {"and there again", ZoomMode::noZoom, 1, 0, RefreshPhase::normal, 0, {1, 1, 0, 320, 240}},
    {"back: all of it was received",
     ZoomMode::noZoom,
     0,
     0,
     RefreshPhase::normal,
     0,
     {1, 0, 0, 320, 240}},
    {"one row down", ZoomMode::noZoom, 0, 1, RefreshPhase::normal, 0, {0, 0, 1, 320, 240}},
    {"ZOOM's half view over it and more",
     ZoomMode::zoom,
     0,
     0,
     RefreshPhase::normal,
     0,
     {0, 0, 0, 640, 480}},
    {"NO ZOOM inside what the half view got",
     ZoomMode::noZoom,
     300,
     200,
     RefreshPhase::normal,
     0,
     {1, 300, 200, 320, 240}},
    {"FULL SCREEN: the whole screen",
     ZoomMode::fullScreen,
     0,
     0,
     RefreshPhase::normal,
     0,
     {0, 0, 0, 800, 600}},
    {"NO ZOOM anywhere after it",
     ZoomMode::noZoom,
     480,
     360,
     RefreshPhase::normal,
     0,
     {1, 480, 360, 320, 240}},
    {"a full refresh falls due: everything is forgotten",
     ZoomMode::noZoom,
     480,
     360,
     RefreshPhase::fullDue,
     0,
     {0, 480, 360, 320, 240}},
    {"so the corner is new again",
     ZoomMode::noZoom,
     0,
     0,
     RefreshPhase::normal,
     0,
     {0, 0, 0, 320, 240}},
    {"a new width without a full refresh is forgotten as well",
     ZoomMode::noZoom,
     0,
     0,
     RefreshPhase::normal,
     1024,
     {0, 0, 0, 320, 240}},
};

TEST(RequestUpdate, AnAreaNeverReceivedIsAskedForWholeOnce) {
    Harness h;
    idleBigScreen();
    for (const RequestStep& step : kRequestSteps) {
        SCOPED_TRACE(step.what);
        session.settings.zoomMode = step.zoom;
        session.viewX = step.viewX;
        session.viewY = step.viewY;
        if (step.remoteWidth) session.remoteWidth = static_cast<int16_t>(step.remoteWidth);
        session.refreshPhase = step.phase;
        session.requestDue = 1;
        headlessSetTickOffset(headlessSentCount() * 1000); // past minRefreshMs each time
        SentRequest sent{};
        ASSERT_TRUE(passSends(&sent));
        EXPECT_EQ(sent, step.expect);
        // The phase moves as it always has: a whole request for the view does
        // not stand for a full refresh.
        EXPECT_EQ(session.refreshPhase(),
                  isIncremental(step.phase) ? RefreshPhase::normal : RefreshPhase::fullRequested);
    }
    headlessSetTickOffset(0);
}

TEST(RequestUpdate, AWholeRequestCountsOnceItIsAnswered) {
    Harness h;
    idleBigScreen();
    session.settings.zoomMode = ZoomMode::noZoom;
    session.refreshPhase = RefreshPhase::fullDue;
    requestUpdate();
    ASSERT_EQ(headlessSentCount(), 10u);
    // Unanswered past the overdue wait, the same area is asked for whole again.
    session.refreshPhase = RefreshPhase::normal; // as the first update ends
    session.requestDue = 1;
    headlessSetTickOffset(2500);
    requestUpdate();
    ASSERT_EQ(headlessSentCount(), 20u);
    EXPECT_EQ(headlessSentBytes()[11], 0);
    session.updateOutstanding = 0; // answered now
    session.requestDue = 1;
    headlessSetTickOffset(5000);
    requestUpdate();
    ASSERT_EQ(headlessSentCount(), 30u);
    EXPECT_EQ(headlessSentBytes()[21], 1);
    headlessSetTickOffset(0);
}
} // namespace
