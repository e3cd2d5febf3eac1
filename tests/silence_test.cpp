// Servers that go silent, over the in-memory peer: the handshake is bounded
// as a whole, a message that stops half-way by the stall limit, and a
// connection that is merely idle between messages by nothing at all.
#include "platform/headless/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
constexpr uint32_t kShortMs = 150; // a limit a test can wait out
constexpr uint32_t kLongMs = 60000;

Fixture handshake() {
    Fixture f;
    f.text("RFB 003.008\n").u32(1).serverInit(320, 240, "desk");
    return f;
}

// An update of one raw 320 x 240 rectangle, cut off after `bytes` of it
// (header and pixels, one byte a pixel as the viewer asks by default).
Fixture updateCutAfter(size_t bytes) {
    Fixture rect;
    rect.u16(0).u16(0).u16(320).u16(240).u32(0).fill(320 * 240, 7);
    Fixture f = handshake();
    f.u8(0).u8(0).u16(1);
    f.bytes.insert(f.bytes.end(), rect.bytes.begin(), rect.bytes.begin() + bytes);
    return f;
}

class Silence : public testing::Test {
  protected:
    void SetUp() override { abortHoldMs = 0; } // no UI store races these ends
    void TearDown() override {
        abortHoldMs = kSavedHold;
        setSilenceLimits(kDefaultHandshakeLimitMs, kDefaultStallLimitMs);
    }
    const uint32_t kSavedHold = abortHoldMs;
};

TEST_F(Silence, ASilentServerEndsInTheErrorPageWithTheLimitsText) {
    const struct {
        const char* what;
        Fixture server;
        uint32_t handshakeMs, stallMs;
        const char* text;
    } cases[] = {
        // The handshake's limit is the only one before the first update, short stall or not.
        {"accepts and never sends its version", Fixture(), kShortMs, kShortMs / 2,
         kHandshakeSilenceText},
        {"stops inside ServerInit", Fixture().text("RFB 003.008\n").u32(1).u16(320), kShortMs,
         kShortMs / 2, kHandshakeSilenceText},
        {"sends no first update", handshake(), kShortMs, kShortMs / 2, kHandshakeSilenceText},
        // Once an update has begun, only the stall limit.
        {"stalls inside a rectangle's header", updateCutAfter(5), kLongMs, kShortMs,
         kStallSilenceText},
        {"stalls mid-rectangle", updateCutAfter(12 + 1000), kLongMs, kShortMs, kStallSilenceText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setSilenceLimits(c.handshakeMs, c.stallMs);
        Harness h;
        headlessUseMemoryPeer(c.server.bytes.data(), c.server.bytes.size(), 0, true);
        h.startThread();
        h.connectTo(5900);
        ASSERT_TRUE(waitFor([&] { return h.errorsShown() > 0; }));
        EXPECT_EQ(h.lastError(), c.text);
        EXPECT_TRUE(waitFor([] { return session.connectionState() == ConnectionState::idle; }));
        EXPECT_EQ(session.connectionSocket(), -1);
        EXPECT_TRUE(headlessPeerClosed());
        EXPECT_EQ(h.errorsShown(), 1);
    }
}

// A server may say nothing for hours between messages: longer than either
// limit, the connection stays up, and the next message is taken as ever.
TEST_F(Silence, AnIdleConnectionBetweenMessagesIsNeverEnded) {
    setSilenceLimits(kShortMs, kShortMs);
    Fixture server = handshake();
    server.u8(0).u8(0).u16(0); // a whole update, of no rectangles
    Harness h;
    h.runMainLoop(true);
    headlessUseMemoryPeer(server.bytes.data(), server.bytes.size(), 0, true);
    h.startThread();
    h.connectTo(5900);
    ASSERT_TRUE(h.waitForUpdates(1)) << h.lastError();
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * kShortMs));
    EXPECT_TRUE(isConnected(session.connectionState()))
        << static_cast<int>(session.connectionState());
    EXPECT_EQ(session.recvRemaining(), 1); // waiting for the next message's first byte
    EXPECT_FALSE(headlessPeerClosed());
    EXPECT_EQ(h.errorsShown(), 0);
}
} // namespace
