// The shared record's two rules: counters that wrap at 2^30 without losing an
// addition, and the advance-only-if-unchanged step of ConnectionState; and the
// numbers its states keep.
#include "state/session_state.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>
#include <utility>

namespace {
// The numbers the states have always had on the record; a renumbering is a fault.
template <typename State>
constexpr bool pinned(std::initializer_list<std::pair<State, int>> table) {
    // Compares through a cast to int because an enum class has no implicit conversion. Being
    // constexpr, the loop runs inside the static_asserts below, so a changed number stops the
    // build before any test starts. It checks just the pairs it is given: an enumerator left out
    // of a table is not noticed, so a new state needs its own row.
    for (const auto& [state, value] : table)
        if (static_cast<int>(state) != value) return false;
    return true;
}
using CS = ConnectionState;
// The numbers are not contiguous: two are negative, and the table jumps from 15 to 100. A state
// inserted in the middle of the enum without an explicit value would shift its successors and fail
// here.
static_assert(pinned<CS>({{CS::idle, -2},
                          {CS::dropped, -1},
                          {CS::openSocket, 0},
                          {CS::connect, 1},
                          {CS::socketOptions, 2},
                          {CS::protocolVersion, 3},
                          {CS::security, 4},
                          {CS::authenticate, 5},
                          {CS::serverInit, 6},
                          {CS::setPixelFormat, 7},
                          {CS::setEncodings, 8},
                          {CS::setScale, 9},
                          {CS::ready, 10},
                          {CS::handlingMessage, 11},
                          {CS::receivingRectangles, 12},
                          {CS::resendEncodings, 13},
                          {CS::rescale, 14},
                          {CS::resendPixelFormat, 15},
                          {CS::updateComplete, 100},
                          {CS::renegotiated, 101}}));
static_assert(pinned<ViewerPage>({{ViewerPage::beforeStartup, -4},
                                  {ViewerPage::savedList, -3},
                                  {ViewerPage::chooser, -2},
                                  {ViewerPage::password, -1},
                                  {ViewerPage::startConnecting, 0},
                                  {ViewerPage::connecting, 1},
                                  {ViewerPage::remoteScreen, 2}}));
static_assert(pinned<RefreshPhase>(
    {{RefreshPhase::fullRequested, 0}, {RefreshPhase::normal, 1}, {RefreshPhase::fullDue, 2}}));
} // namespace

TEST(TrafficCounters, WrapAtTwoToTheThirty) {
    struct Case {
        TrafficPair before;
        uint32_t add;
        TrafficPair after;
    } cases[] = {
        {{0, 0}, 1, {1, 0}},
        {{kTrafficWrap - 1, 0}, 1, {0, 1}}, // exactly 2^30 becomes 0, one wrap
        {{kTrafficWrap - 1, 7}, 2, {1, 8}},
        {{5, 0}, kTrafficWrap, {5, 1}}, // an addition of a whole unit
        {{kTrafficWrap - 1, 0}, 0xFFFFFFFFu, {kTrafficWrap - 2, 4}},
    };
    // The last row needs care in addToPair: 2^30 - 1 plus 2^32 - 1 is 5 * 2^30 - 2, which no
    // longer fits in 32 bits. The right answer is four wraps with 2^30 - 2 left over, so one
    // addition must be able to carry more than once.
    for (const Case& c : cases) {
        TrafficPair p = c.before;
        addToPair(&p, c.add);
        EXPECT_EQ(p.low, c.after.low) << c.before.low << " + " << c.add;
        EXPECT_EQ(p.wraps, c.after.wraps) << c.before.low << " + " << c.add;
        // The low part must stay below 2^30 after every addition; a pair left unnormalised could
        // hold the right sum and still break this rule.
        EXPECT_LT(p.low, kTrafficWrap);
    }
}

TEST(TrafficCounters, PerConnectionDifferenceBorrows) {
    struct Case {
        TrafficPair total, snapshot, difference;
    } cases[] = {
        {{100, 3}, {40, 1}, {60, 2}},
        {{10, 3}, {20, 1}, {kTrafficWrap - 10, 1}}, // low part negative: add 2^30, borrow one
        {{0, 1}, {kTrafficWrap - 1, 0}, {1, 0}},
        {{7, 0}, {7, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        // The total is the later reading and the snapshot the earlier one. In the second row 10 -
        // 20 is negative, so the low part becomes 2^30 - 10 and the wraps go from 3 - 1 = 2 down
        // to 1.
        TrafficPair d = trafficDifference(c.total, c.snapshot);
        EXPECT_EQ(d.low, c.difference.low);
        EXPECT_EQ(d.wraps, c.difference.wraps);
    }
}

TEST(TrafficCounters, TwoThreadsLoseNoAddition) {
    resetState();
    // Taking a reading first and comparing differences keeps the result independent of what the
    // counters hold at the start.
    TrafficCounters before;
    readTraffic(&before, nullptr);
    constexpr int kRounds = 200000;
    auto count = [] {
        for (int i = 0; i < kRounds; ++i)
            addTraffic(&TrafficCounters::bytesSent, 6000);
    };
    // Both threads add to the same counter at once, so an unprotected read-modify-write would
    // probably drop some additions and leave the total short. Both joins must come before the
    // second reading, or it could miss additions still under way.
    std::thread a(count), b(count);
    a.join();
    b.join();
    TrafficCounters after;
    readTraffic(&after, nullptr);
    TrafficPair added = trafficDifference(after.bytesSent, before.bytesSent);
    // Widened before the multiplication, since four wraps alone would already be 2^32.
    uint64_t total = static_cast<uint64_t>(added.wraps) * kTrafficWrap + added.low;
    EXPECT_EQ(total, 2ull * kRounds * 6000); // 2.4e9: more than two wraps
    // The total alone would also match if nothing had been carried; this proves the carries took
    // place. 2.4e9 is two wraps plus 252,516,352.
    EXPECT_GE(added.wraps, 2u);
}

TEST(ConnectionState, AdvanceOnlyIfUnchanged) {
    resetState();
    session.connectionState = ConnectionState::protocolVersion;
    // The first argument is the state the caller believes is current, the second the one to move
    // to. They match here, so the step succeeds.
    EXPECT_TRUE(
        advanceConnectionState(ConnectionState::protocolVersion, ConnectionState::security));
    EXPECT_EQ(session.connectionState(), ConnectionState::security);
    // The UI aborted while the step ran: the abort wins.
    session.connectionState = ConnectionState::dropped;
    // The expected state is stale by now, so the call must return false and also leave dropped in
    // place, which the next line checks.
    EXPECT_FALSE(advanceConnectionState(ConnectionState::security, ConnectionState::authenticate));
    EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
}

TEST(SessionState, InitialValues) {
    // The session record is shared by the tests in this program, so it is reset first; otherwise
    // the values would depend on which test ran before.
    resetState();
    EXPECT_EQ(session.connectionState(), ConnectionState::idle);
    EXPECT_EQ(session.viewerPage(), ViewerPage::beforeStartup);
    EXPECT_EQ(session.screenState(), ScreenState::viewer);
    EXPECT_EQ(session.refreshPhase(), RefreshPhase::fullDue);
    EXPECT_EQ(session.pointerX(), 160);
    EXPECT_EQ(session.pointerY(), 120);
    EXPECT_EQ(session.statusLineShown(), -1);
    // No config.txt: Tight, CopyRect, no JPEG, 8-bit, quality target, visible area only.
    EXPECT_EQ(session.settings.encodingIndex(), 0);
    EXPECT_EQ(session.settings.copyRect(), 1);
    EXPECT_EQ(session.settings.jpegQuality(), 0);
    EXPECT_EQ(session.settings.colour16(), 0);
    EXPECT_EQ(session.settings.optimiseFor(), 1);
    EXPECT_EQ(session.settings.updateVisibleOnly(), 1);
}

TEST(ErrorText, CutAt255Characters) {
    char buffer[kErrorTextSize];
    std::string longText(400, 'x');
    // 400 characters are cut to 255, leaving room for the terminator that strlen relies on.
    setErrorText(buffer, longText.c_str());
    EXPECT_EQ(strlen(buffer), 255u);
    // Reusing the full buffer shows that a shorter message ends at its own terminator, with none
    // of the earlier text showing after it.
    setErrorText(buffer, "Failed in receive exact.");
    EXPECT_STREQ(buffer, "Failed in receive exact.");
}
