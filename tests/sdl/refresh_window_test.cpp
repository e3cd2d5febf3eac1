// The minimum refresh time set with the settings menu's spinner in the
// program's SDL window, against our libvncserver server whose desktop keeps
// changing: the server's clock on each update request that arrives shows the
// pacing the viewer keeps.
#include "tests/peers/peers.h"
#include "tests/sdl/window_driver.h"
#include "tests/support/png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr const char* kPassword = "secret";
// The settings menu's rows, page y (the menu starts at y 11), tapped at x 160.
constexpr int kRowX = 160;
constexpr int kConnectionY = 11 + 133, kMinRefreshY = 11 + 186, kExitSettingsY = 11 + 206;
constexpr int kSpinnerPlusX = 290;
constexpr int kStepMs = 100; // one tap on the spinner's plus end
// The server stamps a request when its loop reads it, up to a few ms late.
constexpr long long kClockSlackMs = 15;

struct Request {
    long long ms;
    bool incremental;
};

// The server's "requests" reply: REQUESTS 5012i 5513f ...
std::vector<Request> requests(Peer* peer) {
    std::istringstream words(ask(peer, "requests"));
    std::string word;
    std::vector<Request> out;
    if (!(words >> word) || word != "REQUESTS") return out;
    while (words >> word)
        out.push_back({atoll(word.c_str()), word.back() == 'i'});
    return out;
}

struct Case {
    const char* name;
    int minRefreshMs;
};

class RefreshWindow : public WindowTest, public testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeFile(dir + "/buttons.dat", kButtons);
    }
    bool shot(const Viewer& v, const std::string& name, RgbImage* image) const {
        return v.shot(std::string("refresh-") + GetParam().name + "-" + name, image);
    }
    static void choose(Viewer& v, int y) {
        v.tap(kRowX, y);
        v.tap(kRowX, y);
    }
};

// Requests go out no sooner than the set time after the one before, but for
// a full refresh that falls due, which goes at once; with 0 they follow the
// changes as fast as they come.
TEST_P(RefreshWindow, UpdateRequestsAreSpacedByTheMinimumRefreshTime) {
    const Case& c = GetParam();
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    logOn(v, "127.0.0.1:" + std::to_string(peer.port), kPassword);
    RgbImage image;
    ASSERT_TRUE(waitUntil(
        [&] { return shot(v, "desktop", &image) && showsTestPattern(image, 640, 480); }, 20000))
        << v.log();
    // The options menu, CONNECTION, then the spinner's row and its plus end.
    v.button("F3");
    choose(v, kConnectionY);
    v.tap(kRowX, kMinRefreshY);
    for (int i = 0; i < c.minRefreshMs / kStepMs; ++i)
        v.tap(kSpinnerPlusX, kMinRefreshY);
    ASSERT_TRUE(shot(v, "spinner", &image));
    choose(v, kExitSettingsY);
    // A desktop that changes every 20 ms for three seconds, counted from
    // when the menu is gone.
    requests(&peer);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const std::string fill = std::string("fill 0 0 40 40 ") + (i % 2 ? "ff0000" : "0000ff");
        ASSERT_EQ(ask(&peer, fill.c_str()), "OK");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(shot(v, "changing", &image));
    const std::vector<Request> seen = requests(&peer);
    ASSERT_GE(seen.size(), 3u) << "too few requests to judge the pacing";
    long long closest = 1000000;
    int judged = 0;
    std::string gaps; // for the messages
    for (size_t i = 1; i < seen.size(); ++i) {
        const long long gap = seen[i].ms - seen[i - 1].ms;
        // Appended piece by piece: g++ 12 at -O3 warns falsely on " " + string.
        gaps += ' ';
        gaps += std::to_string(gap);
        gaps += seen[i].incremental ? 'i' : 'f';
        if (!seen[i].incremental) continue; // a full refresh is not held back
        ++judged;
        closest = std::min(closest, gap);
        EXPECT_GE(gap + kClockSlackMs, c.minRefreshMs)
            << "request " << i << " of " << seen.size() << ", gaps:" << gaps;
    }
    EXPECT_GE(judged, 2) << "gaps:" << gaps;
    if (c.minRefreshMs == 0) {
        // 3 s of changes: far more requests than even a 0.5 s pacing allows.
        EXPECT_GT(seen.size(), 3000u / 500 * 2) << "closest gap " << closest << " ms";
        EXPECT_LT(closest, 500);
    } else {
        // Held back, yet still asked for at that pace.
        EXPECT_GE(seen.size(), static_cast<size_t>(3000 / c.minRefreshMs / 2));
        EXPECT_LE(seen.size(), static_cast<size_t>(3000 / c.minRefreshMs + 2));
    }
    EXPECT_TRUE(v.quit()) << v.log();
}

INSTANTIATE_TEST_SUITE_P(Spinner, RefreshWindow,
                         testing::Values(Case{"Off", 0}, Case{"HalfSecond", 500},
                                         Case{"OneSecond", 1000}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });
} // namespace
