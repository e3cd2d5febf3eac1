// Netstats and the save-connection page in the program's SDL window, driven
// with xdotool as a person would: the figures netstats shows are what a
// counting relay between the viewer and our server passed, for the
// connection and for the run across reconnections (the network failing, and
// RECONNECT in the settings menu); a connection saved from the page appears
// in the list of the next run, and connecting from it works with the stored
// password and without one.
#include "display/screen_surface.h"
#include "resources/pictures.h"
#include "state/session_state.h"
#include "store/password_scramble.h"
#include "store/settings_files.h"
#include "tests/peers/peers.h"
#include "tests/sdl/window_driver.h"
#include "tests/support/counting_relay.h"
#include "tests/support/png_file.h"
#include "ui/netstats_page.h"
#include "ui/pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {
constexpr const char* kPassword = "secret";
// The options menu's rows, page y in their bands: NETSTATS and SAVE CONNECTION.
constexpr int kNetstatsRowY = 11 + 150, kSaveRowY = 11 + 168;
// CONNECTION in the options menu, RECONNECT in the settings menu.
constexpr int kConnectionRowY = 11 + 132, kReconnectRowY = 11 + 105;
// Netstats' first line, and the pitch of its figures.
constexpr int kFirstFigureY = 26, kFigurePitch = 22;

// The page as this process draws it, in the window's colours.
RgbImage drawnHere() {
    return deviceToRgb(ScreenSurface, 320, 240, true);
}

// The page pixels of the rectangle in the window picture equal the ones drawn
// here, within what the window's colour conversion may change.
testing::AssertionResult sameRows(const RgbImage& window, const RgbImage& page, int top, int height,
                                  int left, int width) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            const uint32_t got = pagePixel(window, x, y);
            const size_t i = (static_cast<size_t>(y) * 320 + x) * 3;
            const uint32_t want = page.rgb[i] << 16 | page.rgb[i + 1] << 8 | page.rgb[i + 2];
            for (int shift : {16, 8, 0})
                if (channelGap(got, want, shift) > 8)
                    return testing::AssertionFailure()
                           << "page pixel " << x << ", " << y << " is " << std::hex << got
                           << ", drawn here " << want;
        }
    return testing::AssertionSuccess();
}

// Where the page drawn here has ink (any pixel but `unused`), the window
// picture shows the same, in rows [top, top + height); the ink must be there.
testing::AssertionResult sameInk(const RgbImage& window, const std::vector<uint16_t>& page,
                                 uint16_t unused, int top, int height) {
    int ink = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint16_t p = page[static_cast<size_t>(y) * 320 + x];
            if (p == unused) continue;
            ++ink;
            const uint16_t one[1] = {p};
            const RgbImage want = deviceToRgb(one, 1, 1, true);
            const uint32_t w = want.rgb[0] << 16 | want.rgb[1] << 8 | want.rgb[2];
            const uint32_t got = pagePixel(window, x, y);
            for (int shift : {16, 8, 0})
                if (channelGap(got, w, shift) > 8)
                    return testing::AssertionFailure() << "page pixel " << x << ", " << y << " is "
                                                       << std::hex << got << ", drawn here " << w;
        }
    if (ink == 0) return testing::AssertionFailure() << "nothing drawn in these rows";
    return testing::AssertionSuccess();
}

TrafficPair pairOf(uint64_t count) {
    return {static_cast<uint32_t>(count % kTrafficWrap),
            static_cast<uint32_t>(count / kTrafficWrap)};
}

// The netstats panel for the relay's counts: the run is every connection, the
// current one the last.
RgbImage netstatsFor(const std::vector<RelayCount>& counts) {
    uint64_t received = 0, sent = 0;
    for (const RelayCount& c : counts) {
        received += c.toViewer;
        sent += c.toServer;
    }
    TrafficCounters totals, snapshot;
    totals.bytesReceived = pairOf(received);
    totals.bytesSent = pairOf(sent);
    snapshot.bytesReceived = pairOf(received - counts.back().toViewer);
    snapshot.bytesSent = pairOf(sent - counts.back().toServer);
    drawNetstatsFor(totals, snapshot);
    return drawnHere();
}

// Netstats' byte lines in the window picture show the relay's counts at one
// moment between `before` and `after`: the connections before the last are
// over, and the last one's count each way is one it passed through. (The
// viewer repeats an unmoved pointer twice a second, so the traffic never
// stands still for long.) `received` picks the received lines (1 and 3),
// otherwise the transmitted ones (2 and 4).
testing::AssertionResult showsACountBetween(const RgbImage& window,
                                            const std::vector<RelayCount>& before,
                                            const std::vector<RelayCount>& after, bool received) {
    if (before.size() != after.size() || before.empty())
        return testing::AssertionFailure() << "a connection came or went meanwhile";
    uint64_t RelayCount::*const way = received ? &RelayCount::toViewer : &RelayCount::toServer;
    const int total = received ? 0 : 1, current = received ? 2 : 3;
    std::vector<RelayCount> counts = before;
    for (uint64_t c = before.back().*way; c <= after.back().*way; ++c) {
        counts.back().*way = c;
        const RgbImage want = netstatsFor(counts);
        if (sameRows(window, want, kFirstFigureY + kFigurePitch * total, 10, 25, 270) &&
            sameRows(window, want, kFirstFigureY + kFigurePitch * current, 10, 25, 270))
            return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "no count from " << before.back().*way << " to " << after.back().*way << " is shown";
}

class StatusWindow : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        display.displayFlags = 1; // the window's 5-6-5 pixels
        session.deviceWidth = 320;
        ASSERT_EQ(loadPictures(), 0);
        writeFile(dir + "/buttons.dat", kButtons);
    }
    // Opens netstats from the options menu and checks its byte figures against
    // the relay's counts of the moment.
    static void netstatsMatchRelay(Viewer& v, CountingRelay& relay, size_t connections,
                                   const std::string& shot) {
        const std::vector<RelayCount> before = relay.counts();
        ASSERT_EQ(before.size(), connections);
        v.button("F3"); // the options menu
        v.tap(160, kNetstatsRowY);
        v.tap(160, kNetstatsRowY);
        RgbImage image;
        ASSERT_TRUE(v.shot(shot, &image));
        const std::vector<RelayCount> after = relay.counts();
        EXPECT_TRUE(showsACountBetween(image, before, after, true));
        EXPECT_TRUE(showsACountBetween(image, before, after, false));
        v.key("Escape");
    }
};

TEST_F(StatusWindow, NetstatsShowsWhatTheRelayCountedForTheConnectionAndTheRun) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    CountingRelay relay;
    ASSERT_TRUE(relay.start(peer.port));
    Viewer v(dir);
    ASSERT_TRUE(v.start());
    logOn(v, "127.0.0.1:" + std::to_string(relay.port()), kPassword);
    RgbImage image;
    ASSERT_TRUE(waitUntil(
        [&] { return v.shot("relayed-desktop", &image) && showsTestPattern(image, 640, 480); },
        20000))
        << v.log();
    netstatsMatchRelay(v, relay, 1, "netstats");
    // The network fails after the desktop came: the viewer connects again by itself.
    relay.dropConnection();
    ASSERT_TRUE(waitUntil([&] { return relay.counts().size() == 2; }, 20000)) << v.log();
    ASSERT_TRUE(waitUntil(
        [&] { return v.shot("reconnected-desktop", &image) && showsTestPattern(image, 640, 480); },
        20000));
    netstatsMatchRelay(v, relay, 2, "netstats-after-reconnect");
    // And RECONNECT in the settings menu (options, CONNECTION, RECONNECT).
    v.button("F3");
    for (int rowY : {kConnectionRowY, kConnectionRowY, kReconnectRowY, kReconnectRowY})
        v.tap(160, rowY);
    ASSERT_TRUE(waitUntil([&] { return relay.counts().size() == 3; }, 20000)) << v.log();
    ASSERT_TRUE(waitUntil(
        [&] { return v.shot("desktop-reconnected", &image) && showsTestPattern(image, 640, 480); },
        20000));
    netstatsMatchRelay(v, relay, 3, "netstats-after-reconnect-row");
    EXPECT_TRUE(v.quit()) << v.log();
}

// connections.txt's bytes and its mode.
std::string savedRecords(const std::string& dir, mode_t* mode) {
    struct stat st {};
    *mode = stat((dir + "/connections.txt").c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    return readFile(dir + "/connections.txt");
}

TEST_F(StatusWindow, ASavedConnectionIsListedAndConnectsWithOrWithoutItsPassword) {
    ASSERT_TRUE(startPeer(&peer, PeerKind::TestServer, 640, 480, kPassword)) << peer.error;
    const std::string host = "127.0.0.1:" + std::to_string(peer.port);
    RgbImage image;
    {
        Viewer v(dir);
        ASSERT_TRUE(v.start());
        logOn(v, host, kPassword);
        ASSERT_TRUE(waitUntil(
            [&] { return v.shot("desktop", &image) && showsTestPattern(image, 640, 480); }, 20000))
            << v.log();
        // Saved with the password...
        v.button("F3");
        v.tap(160, kSaveRowY);
        v.tap(160, kSaveRowY);
        v.type("Demo");
        v.key("Return");
        ASSERT_TRUE(v.shot("save-question", &image));
        v.key("y");
        mode_t mode = 0;
        ASSERT_TRUE(waitUntil([&] { return !savedRecords(dir, &mode).empty(); }, 5000));
        const std::string withPassword = savedRecords(dir, &mode);
        EXPECT_EQ(mode, 0600u);
        uint8_t stored[kStoredPasswordSize];
        scramblePassword(host.c_str(), kPassword, stored);
        std::string tail = host + '\x7f';
        tail.append(reinterpret_cast<const char*>(stored), sizeof stored);
        tail += "\r\n";
        tail += '\0';
        ASSERT_GT(withPassword.size(), tail.size());
        EXPECT_EQ(withPassword.substr(0, 5), "Demo\x7f");
        EXPECT_EQ(withPassword.substr(withPassword.size() - tail.size()), tail);
        // ... and, under another name, without it: the page keeps the last name.
        v.button("F3");
        v.tap(160, kSaveRowY);
        v.tap(160, kSaveRowY);
        ASSERT_TRUE(v.shot("save-page", &image));
        v.key("Delete");
        v.type("No password");
        v.key("Return");
        v.key("n");
        ASSERT_TRUE(
            waitUntil([&] { return savedRecords(dir, &mode).size() > withPassword.size(); }, 5000));
        const std::string both = savedRecords(dir, &mode);
        EXPECT_EQ(mode, 0600u);
        EXPECT_EQ(both.substr(both.size() - withPassword.size()), withPassword);
        EXPECT_EQ(both.substr(0, both.size() - withPassword.size()).substr(0, 12),
                  "No password\x7f");
        EXPECT_EQ(both.substr(0, both.size() - withPassword.size()).find('\x7f', 12),
                  std::string::npos); // no password part
        EXPECT_TRUE(v.quit()) << v.log();
    }
    // The next run lists both, newest first, as this process draws the list for the file.
    setenv("KESTREL_CONFIG_DIR", dir.c_str(), 1);
    ASSERT_EQ(readConnections(), 0);
    constexpr uint16_t kUnused = 0x0821; // a colour the list's black ink never takes
    std::fill_n(ScreenSurface, kSurfacePixels, kUnused);
    drawConnectionList();
    const std::vector<uint16_t> list(ScreenSurface, ScreenSurface + kSurfacePixels);
    struct Pick {
        int rowY;
        bool typePassword;
    } picks[] = {{116, true}, {128, false}};
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.rowY);
        Viewer v(dir);
        ASSERT_TRUE(v.start());
        v.key("Tab");
        ASSERT_TRUE(v.shot("saved-list", &image));
        EXPECT_TRUE(sameInk(image, list, kUnused, 112, 24)); // both names, in their rows
        v.tap(160, p.rowY);
        v.tap(160, p.rowY);
        v.key("Return"); // the chooser shows the record's host
        if (p.typePassword) v.type(kPassword);
        v.key("Return");
        EXPECT_TRUE(waitUntil(
            [&] {
                return v.shot("desktop-from-list", &image) && showsTestPattern(image, 640, 480);
            },
            20000))
            << v.log();
        EXPECT_TRUE(v.quit());
    }
    mode_t mode = 0;
    savedRecords(dir, &mode);
    EXPECT_EQ(mode, 0600u); // reading the list leaves the file as it was
}
} // namespace
