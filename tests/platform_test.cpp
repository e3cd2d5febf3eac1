// The headless platform's own promises: lookup, the wrapping tick count,
// threads, the executable's directory, and a shutdown that wakes a receive.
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

TEST(Platform, LooksUpDottedAddressesAndNames) {
    uint32_t address = 0;
    ASSERT_EQ(platLookupHost("127.0.0.1", &address), 0);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    ASSERT_EQ(platLookupHost("localhost", &address), 0);
    EXPECT_EQ(ntohl(address) >> 24, 127u);
    EXPECT_NE(platLookupHost("no-such-host.invalid", &address), 0);
}

TEST(Platform, TickDifferencesSurviveTheWrap) {
    uint32_t now = platTicks();
    headlessSetTickOffset(0xFFFFFFFFu - now - 5); // the count wraps within a few ms
    uint32_t before = platTicks();
    platSleep(30);
    uint32_t after = platTicks();
    headlessSetTickOffset(0);
    EXPECT_LT(after, before); // it did wrap
    EXPECT_GE(after - before, 30u);
    EXPECT_LT(after - before, 5000u);
}

namespace {
std::atomic<int> threadRan{0};
void markRan() {
    threadRan = 1;
}
} // namespace

TEST(Platform, StartsAThread) {
    ASSERT_EQ(platStartThread(markRan), 0);
    for (int i = 0; i < 500 && !threadRan; ++i)
        platSleep(2);
    EXPECT_EQ(threadRan.load(), 1);
}

TEST(Platform, KnowsTheExecutablesDirectory) {
    char dir[512];
    ASSERT_EQ(platExecutableDir(dir, sizeof dir), 0);
    EXPECT_EQ(dir[0], '/');
    EXPECT_EQ(access((std::string(dir) + "/platform_test").c_str(), X_OK), 0);
}

TEST(Platform, ShutdownFromAnotherThreadWakesABlockedReceive) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t len = sizeof at;
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
    listen(listener, 1);
    int sock = platSocketOpen();
    ASSERT_GE(sock, 0);
    ASSERT_EQ(platConnect(sock, htonl(INADDR_LOOPBACK), ntohs(at.sin_port)), 0);
    EXPECT_EQ(platSetNoDelay(sock), 0);
    int peer = accept(listener, nullptr, nullptr);
    std::atomic<int> got{99};
    std::thread receiver([&] {
        char byte;
        got = platRecv(sock, &byte, 1); // the peer sends nothing
    });
    platSleep(50);
    platShutdown(sock);
    receiver.join();
    EXPECT_LE(got.load(), 0);
    platClose(sock);
    close(peer);
    close(listener);
}
