// The headless platform's own promises: lookup, the wrapping tick count,
// threads, the executable's directory, a shutdown that wakes a receive and
// a receive bounded in time.
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Calls the headless platform's functions directly and checks their results against real loopback
// sockets, threads and files. The tests do not depend on each other's order. Two of them change
// state of the platform that outlives them, the tick offset and the memory peer, and set it back
// afterwards. The socket tests build their own listener, connect through the platform and use
// plain system calls for the far end, so that only one side is under test.
TEST(Platform, LooksUpDottedAddressesAndNames) {
    uint32_t address = 0;
    ASSERT_EQ(platLookupHost("127.0.0.1", &address), 0);
    // The address is in network byte order, so it can go to platConnect unchanged.
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    ASSERT_EQ(platLookupHost("localhost", &address), 0);
    EXPECT_EQ(ntohl(address) >> 24, 127u);
    // The top-level name "invalid" is reserved and never resolves.
    EXPECT_NE(platLookupHost("no-such-host.invalid", &address), 0);
}

TEST(Platform, TickDifferencesSurviveTheWrap) {
    uint32_t now = platTicks();
    // Brings the count to about 0xFFFFFFFA, six ticks before it returns to 0, so the sleep of 30
    // ms is sure to cross the wrap.
    headlessSetTickOffset(0xFFFFFFFFu - now - 5); // the count wraps within a few ms
    uint32_t before = platTicks();
    platSleep(30);
    uint32_t after = platTicks();
    headlessSetTickOffset(0);
    EXPECT_LT(after, before); // it did wrap
    // Unsigned subtraction is modulo 2^32: from 0xFFFFFFFA to 24 it still gives 30. A signed or
    // wider type would break this.
    EXPECT_GE(after - before, 30u);
    EXPECT_LT(after - before, 5000u);
}

namespace {
// Atomic because the new thread writes it while the test polls it.
std::atomic<int> threadRan{0};
void markRan() {
    threadRan = 1;
}
} // namespace

TEST(Platform, StartsAThread) {
    ASSERT_EQ(platStartThread(markRan), 0);
    // Waits for about a second at most and stops as soon as the thread has run.
    for (int i = 0; i < 500 && !threadRan; ++i)
        platSleep(2);
    EXPECT_EQ(threadRan.load(), 1);
}

TEST(Platform, KnowsTheExecutablesDirectory) {
    char dir[512];
    ASSERT_EQ(platExecutableDir(dir, sizeof dir), 0);
    EXPECT_EQ(dir[0], '/');
    // Finds the test's own binary, so this holds only while it is built under this name.
    EXPECT_EQ(access((std::string(dir) + "/platform_test").c_str(), X_OK), 0);
}

TEST(Platform, ShutdownFromAnotherThreadWakesABlockedReceive) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    // The port stays 0, so the system picks a free one and getsockname reads it back.
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t len = sizeof at;
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
    listen(listener, 1);
    int sock = platSocketOpen();
    ASSERT_GE(sock, 0);
    // The system completes the connection in the listener's backlog, so one thread can connect
    // first and accept later.
    ASSERT_EQ(platConnect(sock, htonl(INADDR_LOOPBACK), ntohs(at.sin_port)), 0);
    EXPECT_EQ(platSetNoDelay(sock), 0);
    int peer = accept(listener, nullptr, nullptr);
    // A receive of one byte cannot return 99, so a value left untouched fails the check below.
    std::atomic<int> got{99};
    std::thread receiver([&] {
        char byte;
        got = platRecv(sock, &byte, 1); // the peer sends nothing
    });
    // Gives the receiver time to block. The join then comes before platClose, so the descriptor is
    // not closed while the thread may still use it.
    platSleep(50);
    platShutdown(sock);
    receiver.join();
    EXPECT_LE(got.load(), 0);
    platClose(sock);
    close(peer);
    close(listener);
}

namespace {
// A connected loopback pair, the platform's socket and the test's end; or
// the platform's memory peer alone, armed before.
struct SocketPair {
    // -1 marks an end that was not opened, and the destructor skips it for peer and listener. If
    // connecting fails, peer stays -1 and the test's own check reports it.
    int listener = -1, sock = -1, peer = -1;
    explicit SocketPair(bool memory) {
        sock = platSocketOpen();
        if (memory) return;
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
        listen(listener, 1);
        if (platConnect(sock, htonl(INADDR_LOOPBACK), ntohs(at.sin_port)) == 0)
            peer = accept(listener, nullptr, nullptr);
    }
    ~SocketPair() {
        platClose(sock);
        if (peer >= 0) close(peer);
        if (listener >= 0) close(listener);
    }
};
} // namespace

// A bounded receive on a real socket and on the memory peer: bytes that are
// there, a time out that says so, a close, and a shutdown from another thread
// (a socket's end is a 0, the memory peer's a -1; neither is a time out).
TEST(Platform, ABoundedReceiveTellsATimeOutFromACloseAndWakesOnShutdown) {
    enum class Peer { Sends, Silent, Closes, ShutDownMeanwhile };
    enum class Outcome { Bytes, TimedOut, Ended };
    const struct {
        const char* what;
        Peer peer;
        uint32_t waitMs;
        Outcome outcome;
    } cases[] = {
        {"bytes waiting", Peer::Sends, 0, Outcome::Bytes},
        {"nothing in time", Peer::Silent, 30, Outcome::TimedOut},
        {"closed", Peer::Closes, 5000, Outcome::Ended},
        {"shut down while bounded", Peer::ShutDownMeanwhile, 60000, Outcome::Ended},
        {"shut down while waiting for ever", Peer::ShutDownMeanwhile, kPlatWaitForever,
         Outcome::Ended},
    };
    for (bool memory : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (memory ? ", memory peer" : ", socket"));
            // The memory peer has to be armed before SocketPair opens its socket. It gets 3 bytes
            // only in the sending case, and its last argument is false only in the closing one.
            const uint8_t bytes[3] = {1, 2, 3};
            if (memory)
                headlessUseMemoryPeer(bytes, c.peer == Peer::Sends ? 3 : 0, 0,
                                      c.peer != Peer::Closes);
            SocketPair pair(memory);
            ASSERT_GE(pair.sock, 0);
            if (!memory) {
                ASSERT_GE(pair.peer, 0);
                if (c.peer == Peer::Sends) {
                    ASSERT_EQ(send(pair.peer, bytes, 3, 0), 3);
                }
                // Ends only the sending direction, so the platform sees the close while the
                // descriptor stays valid for the destructor.
                if (c.peer == Peer::Closes) shutdown(pair.peer, SHUT_WR);
            }
            std::thread waker;
            if (c.peer == Peer::ShutDownMeanwhile)
                waker = std::thread([&] {
                    platSleep(50);
                    platShutdown(pair.sock);
                });
            uint8_t into[8] = {};
            const int got = platRecvWithin(pair.sock, into, sizeof into, c.waitMs);
            // The error is read straight after the receive, before another call can replace it,
            // and only for a negative result, since otherwise it may be an old one.
            const bool timedOut = got < 0 && platSocketError() == kSocketTimedOut;
            if (waker.joinable()) waker.join();
            const Outcome outcome = got > 0    ? Outcome::Bytes
                                    : timedOut ? Outcome::TimedOut
                                               : Outcome::Ended;
            EXPECT_EQ(outcome, c.outcome) << "result " << got;
            if (got > 0) {
                EXPECT_EQ(got, 3);
            }
        }
    }
    headlessUseRealSockets();
}
