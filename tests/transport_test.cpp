// Exact-length I/O over the in-memory peer: counting, chunking, the three ways
// a failure ends a connection, and the send lock.
#include "net/transport.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// A connection mid-handshake, talking to a memory peer that sends `bytes`.
void openMemoryConnection(const std::vector<uint8_t>& bytes, int maxChunk = 0,
                          bool holdOpen = false) {
    // A maxChunk above 0 caps what one receive returns, and 0 sets no cap. Without holdOpen the
    // peer closes once its bytes are used up; with it, a receive that finds no bytes blocks.
    headlessUseMemoryPeer(bytes.data(), bytes.size(), maxChunk, holdOpen);
    session.connectionSocket = platSocketOpen();
    // The page matters to the failure tests: with the connecting page up a lost link raises an
    // error page, with the chooser up it does not.
    session.viewerPage = ViewerPage::connecting;
    session.connectionState = ConnectionState::protocolVersion;
}

// The counter may already hold traffic from earlier connections, so callers compare two readings
// instead of expecting an absolute value.
uint32_t receivedLow() {
    TrafficCounters t;
    readTraffic(&t, nullptr);
    return t.bytesReceived.low;
}
} // namespace

// A count of zero or less comes back unchanged, without a receive and without being taken for a
// lost link.
TEST(RecvExact, ZeroAndNegativeCountsLeaveTheSocketAlone) {
    Harness h;
    openMemoryConnection({1, 2, 3});
    EXPECT_EQ(recvExact(headerBuffer, 0), 0);
    EXPECT_EQ(recvExact(headerBuffer, -5), -5);
    EXPECT_EQ(headlessRecvCalls(), 0);
    EXPECT_EQ(session.connectionState(), ConnectionState::protocolVersion);
}

// Neighbouring bytes differ by 7, so a chunk stored at a wrong offset shows in the comparison. The
// peer gives 142 chunks of 7, which is 994 bytes, and a last one of 6.
TEST(RecvExact, AssemblesChunksAndCountsThem) {
    Harness h;
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    openMemoryConnection(bytes, 7);
    uint32_t before = receivedLow();
    ASSERT_EQ(recvExact(bulkBuffer, 1000), 0);
    EXPECT_EQ(memcmp(bulkBuffer, bytes.data(), 1000), 0);
    EXPECT_EQ(headlessRecvCalls(), 143); // ceil(1000 / 7)
    EXPECT_EQ(receivedLow() - before, 1000u);
}

// One byte more than the bulk buffer holds forces a second receive, and the marker 0x55 behind it
// shows where the drain stopped.
TEST(RecvDiscard, ChunksOfTheBulkBuffer) {
    Harness h;
    std::vector<uint8_t> bytes(163841 + 2, 0xAB);
    bytes[163841] = 0x55;
    openMemoryConnection(bytes);
    ASSERT_EQ(recvDiscard(163841), 0);
    EXPECT_EQ(headlessRecvCalls(), 2); // 163,840 and then 1
    ASSERT_EQ(recvExact(headerBuffer, 1), 0);
    EXPECT_EQ(headerBuffer[0], 0x55); // nothing more was taken than asked
}

// Small reads are served from one receive of all the socket has; the bytes
// are counted once they are taken, by the end of a receive that used the socket.
TEST(RecvExact, SmallReadsShareOneReceive) {
    Harness h;
    std::vector<uint8_t> bytes(600);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13);
    openMemoryConnection(bytes);
    uint32_t before = receivedLow();
    uint8_t into[600];
    for (int at = 0; at < 600; at += 6)
        ASSERT_EQ(recvExact(into + at, 6), 0);
    EXPECT_EQ(memcmp(into, bytes.data(), 600), 0);
    EXPECT_EQ(headlessRecvCalls(), 1);
    EXPECT_GE(receivedLow() - before, 6u);
    endConnectionSocket(true); // the link's end counts what was taken
    EXPECT_EQ(receivedLow() - before, 600u);
}

// Bytes the inbox holds when the UI shuts the socket down are not handed out,
// as the shut socket would not have: the next receive meets the shut socket.
TEST(RecvExact, UiShutdownDropsWaitingBytes) {
    Harness h;
    openMemoryConnection(std::vector<uint8_t>(64, 9));
    ASSERT_EQ(recvExact(headerBuffer, 4), 0);
    setConnectionThread(false);
    abortConnectionUi();
    setConnectionThread(true);
    EXPECT_NE(recvExact(headerBuffer, 4), 0);
    EXPECT_EQ(headlessRecvCalls(), 2); // the shut socket was asked, and failed
    applyLinkFailure();                // a link already down ends quietly
    EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(h.errorsShown(), 0);
}

TEST(RecvExact, PeerClosingMidReceiveIsReported) {
    Harness h;
    // Four bytes of the twelve arrive before the peer closes, so the failure comes in the middle
    // of the receive.
    openMemoryConnection({1, 2, 3, 4});
    EXPECT_NE(recvExact(headerBuffer, 12), 0);
    applyLinkFailure(); // as the receiving step does when it ends
    EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
    EXPECT_EQ(session.connectionSocket(), -1);
    ASSERT_TRUE(waitFor([&] { return h.errorsShown() == 1; }));
    EXPECT_EQ(h.lastError(), "Failed in receive exact.");
    EXPECT_STREQ(session.errorHeading, "Pocket PC error");
    EXPECT_STREQ(session.errorFootnote, "Connection failed");
}

TEST(RecvExact, FailureWithNoConnectionPageIsQuietButFinal) {
    Harness h;
    openMemoryConnection({1, 2});
    session.viewerPage = ViewerPage::chooser; // the chooser is shown
    EXPECT_NE(recvExact(headerBuffer, 12), 0);
    int calls = headlessRecvCalls();
    EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
    EXPECT_EQ(session.connectionSocket(), -1);
    EXPECT_NE(recvExact(headerBuffer, 12), 0);
    EXPECT_LE(headlessRecvCalls(), calls + 1); // a closed socket answers at once, never blocks
    EXPECT_EQ(h.errorsShown(), 0);
}

// The first 163,840 bytes fill one chunk and the remaining 36,160 come after it; then the peer
// closes with half of the count still owed.
TEST(RecvDiscard, PeerClosingMidDrainIsReported) {
    Harness h;
    openMemoryConnection(std::vector<uint8_t>(200000, 1));
    EXPECT_NE(recvDiscard(400000), 0);
    applyLinkFailure();
    ASSERT_TRUE(waitFor([&] { return h.errorsShown() == 1; }));
    EXPECT_EQ(h.lastError(), "Failed in receive all.");
    EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
}

TEST(RecvExact, UiAbortWhileBlockedEndsQuietly) {
    Harness h;
    openMemoryConnection({}, 0, /*holdOpen=*/true);
    std::atomic<int> result{99};
    // Each thread declares its own role, because the transport treats a failure differently on the
    // connection thread.
    setConnectionThread(false); // this thread is the UI
    std::thread receiver([&] {
        setConnectionThread(true);
        result = recvExact(headerBuffer, 4);
    });
    // Aborting before the receiver has entered its receive would test a different path, so the
    // test waits for the first call.
    ASSERT_TRUE(waitFor([] { return headlessRecvCalls() > 0; }));
    abortConnectionUi();
    receiver.join();
    EXPECT_NE(result.load(), 0);
    EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
    EXPECT_EQ(session.recvRemaining(), -1);
    EXPECT_EQ(session.refreshPhase(), RefreshPhase::fullDue);
    // An error page can appear with a delay, so its absence is checked only after giving it time
    // to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(h.errorsShown(), 0);
}

// The transport records how a link failed and the state it failed in, and on
// the connection thread ends the link at once; it decides nothing. The first
// failure is the cause: what fails after it is its echo.
TEST(LinkFailure, RecordedWithItsStateTheFirstKept) {
    Harness h;
    openMemoryConnection({1, 2});
    EXPECT_NE(recvExact(headerBuffer, 12), 0);
    EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
    EXPECT_EQ(session.connectionSocket(), -1);
    // This second failure must not replace the first, which has not been taken yet.
    recordProtocolError("Bad rectangle type.");
    LinkFailure f = takeLinkFailure();
    EXPECT_EQ(f.kind, LinkFailureKind::socketFailed);
    EXPECT_STREQ(f.message, "Failed in receive exact.");
    // The state is the one before the drop: the session already says dropped here, yet the record
    // still tells that the handshake was under way.
    EXPECT_EQ(f.state, ConnectionState::protocolVersion);
    // Taking the failure also clears it, so one failure is acted on once.
    EXPECT_EQ(takeLinkFailure().kind, LinkFailureKind::none);
    EXPECT_EQ(h.errorsShown(), 0);
}

// A send of the UI thread only records: its caller ends the link.
TEST(LinkFailure, TheUiThreadsSendLeavesTheLinkToItsCaller) {
    Harness h;
    openMemoryConnection({}, 0, true);
    session.connectionState = ConnectionState::ready;
    platShutdown(session.connectionSocket());
    // In this role sendExact leaves the state at ready. On the connection thread the same failure
    // would end the link at once.
    setConnectionThread(false);
    uint8_t msg[10] = {3};
    EXPECT_NE(sendExact(msg, sizeof msg), 0);
    EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    LinkFailure f = takeLinkFailure();
    EXPECT_EQ(f.kind, LinkFailureKind::socketFailed);
    EXPECT_EQ(f.state, ConnectionState::ready);
}

// The first two bytes give seven bits each and use the top bit to announce another byte; the third
// gives all eight. So FF FF FF is 0x7F + (0x7F << 7) + (0xFF << 14) = 0x3FFFFF, the largest length
// possible.
TEST(ReadCompactLength, OneTwoAndThreeBytes) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
    } cases[] = {
        {{0x05}, 5},
        {{0x90, 0x4E}, 10000}, // 0x10 + (0x4E << 7)
        {{0xFF, 0xFF, 0xFF}, 0x3FFFFF},
        {{0x80, 0x80, 0x01}, 1u << 14},
    };
    for (const Case& c : cases) {
        Harness h;
        openMemoryConnection(c.bytes);
        session.connectionState = ConnectionState::receivingRectangles;
        EXPECT_EQ(readCompactLength(), c.value);
    }
}

TEST(ReadCompactLength, ZeroOnceTheConnectionHasFailed) {
    Harness h;
    // The top bit of 0x90 promises a second byte, but the peer closes. The result is 0 and not the
    // 16 read so far, so a caller never works with half a length.
    openMemoryConnection({0x90});
    session.connectionState = ConnectionState::receivingRectangles;
    EXPECT_EQ(readCompactLength(), 0u);
}

// Each message is one repeated letter and the two kinds differ in length, so any mixing of their
// bytes leaves a wrong letter inside a message.
TEST(SendExact, MessagesFromTwoThreadsNeverInterleave) {
    Harness h;
    openMemoryConnection({}, 0, true);
    session.connectionState = ConnectionState::ready;
    constexpr int kMessages = 2000;
    uint8_t a[10], b[52];
    memset(a, 'a', sizeof a);
    memset(b, 'b', sizeof b);
    std::thread ui([&] {
        for (int i = 0; i < kMessages; ++i)
            ASSERT_EQ(sendUiMessage(a, sizeof a), 0);
    });
    for (int i = 0; i < kMessages; ++i)
        ASSERT_EQ(sendExact(b, sizeof b), 0);
    ui.join();
    const uint8_t* sent = headlessSentBytes();
    size_t n = headlessSentCount();
    ASSERT_EQ(n, kMessages * (sizeof a + sizeof b));
    // Walks from message to message: the first byte tells the kind and with it the length, 10 or
    // 52, and the rest must repeat that byte.
    for (size_t at = 0; at < n;) {
        size_t len = sent[at] == 'a' ? sizeof a : sizeof b;
        for (size_t i = 0; i < len; ++i)
            ASSERT_EQ(sent[at + i], sent[at]) << "at " << at;
        at += len;
    }
}

// Unlike sendExact on the UI thread, this call ends the link itself: the state is dropped by the
// time it returns, and the page follows.
TEST(SendUiMessage, FailureRaisesTheErrorPageWithoutWaiting) {
    Harness h;
    openMemoryConnection({}, 0, true);
    session.connectionState = ConnectionState::ready;
    platShutdown(session.connectionSocket()); // the peer is gone, nobody aborted
    uint8_t msg[10] = {3};
    EXPECT_NE(sendUiMessage(msg, sizeof msg), 0);
    EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
    ASSERT_TRUE(waitFor([&] { return h.errorsShown() == 1; }));
    EXPECT_EQ(h.lastError(), "Failed in send exact.");
}
