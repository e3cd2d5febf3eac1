// The clipboard both ways on the headless platform: the text conversions,
// the hand-over between the threads, ServerCutText of every length a server
// may announce, and the ClientCutText the focus and the user send.
#include "net/rfb_numbers.h"
#include "net/wire.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/clipboard.h"
#include "rfb/cut_text.h"
#include "rfb/message_loop.h"
#include "state/cut_text_handoff.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
std::string toUtf8(const std::string& latin1) {
    std::vector<char> out(2 * latin1.size() + 1);
    const int n =
        latin1ToUtf8(reinterpret_cast<const uint8_t*>(latin1.data()),
                     static_cast<int>(latin1.size()), out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
    return std::string(out.data(), static_cast<size_t>(n));
}

std::string toLatin1(const std::string& utf8, int outSize = 1 << 20) {
    std::vector<uint8_t> out(static_cast<size_t>(outSize));
    const int n = utf8ToLatin1(utf8.data(), static_cast<int>(utf8.size()), out.data(), outSize);
    return std::string(out.begin(), out.begin() + n);
}

std::string repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}
} // namespace

TEST(CutText, Latin1BecomesUtf8WithLfLineEnds) {
    const struct {
        const char* what;
        std::string latin1, utf8;
    } cases[] = {
        {"ASCII", "plain text", "plain text"},
        {"the upper half", "\xE9\xFF\xA0\x80", "\xC3\xA9\xC3\xBF\xC2\xA0\xC2\x80"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"a lone CR", "a\rb\r", "a\nb\n"},
        {"CR before CR LF", "\r\r\n", "\n\n"},
        {"NUL characters", std::string("a\0b\0", 4), "ab"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toUtf8(c.latin1), c.utf8) << c.what;
}

TEST(CutText, Latin1StopsBeforeACharacterThatDoesNotFit) {
    const uint8_t text[] = {'a', 0xE9, 'b'};
    char out[8];
    const struct {
        int outSize;
        const char* utf8;
    } cases[] = {{1, ""},
                 {2, "a"},
                 {3, "a"},
                 {4, "a\xC3\xA9"},
                 {5, "a\xC3\xA9"
                     "b"}};
    for (const auto& c : cases) {
        EXPECT_EQ(latin1ToUtf8(text, 3, out, c.outSize), static_cast<int>(strlen(c.utf8)));
        EXPECT_STREQ(out, c.utf8) << c.outSize;
    }
    // The whole kept text always fits.
    const std::vector<uint8_t> highest(kCutTextLimit, 0xFF);
    std::vector<char> big(kCutTextUtf8Size);
    EXPECT_EQ(latin1ToUtf8(highest.data(), kCutTextLimit, big.data(), kCutTextUtf8Size),
              2 * kCutTextLimit);
}

TEST(CutText, Utf8BecomesLatin1WithQuestionMarksBeyondIt) {
    const struct {
        const char* what;
        std::string utf8, latin1;
    } cases[] = {
        {"ASCII", "plain text", "plain text"},
        {"Latin-1 letters", "\xC3\xA9t\xC3\xA9 \xC3\x9F", "\xE9t\xE9 \xDF"},
        {"the euro sign", "5 \xE2\x82\xAC", "5 ?"},
        {"beyond the first plane", "\xF0\x9F\x98\x80!", "?!"},
        {"CR LF and a lone CR", "a\r\nb\rc\n", "a\nb\nc\n"},
        {"a stray continuation byte", "a\x80z", "a?z"},
        {"an overlong form", "\xC0\x80", "??"},
        {"a surrogate", "\xED\xA0\x80", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"a sequence broken off", "\xE2\x82z", "?z"},
        {"a sequence cut at the end", "z\xE2\x82", "z?"},
        {"a NUL ends the text", std::string("a\0b", 3), "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toLatin1(c.utf8), c.latin1) << c.what;
    EXPECT_EQ(toLatin1(repeat("\xC3\xA9", 10), 4), "\xE9\xE9\xE9\xE9"); // at most outSize
}

TEST(CutText, ACutKeepsWholeCharactersOnly) {
    const struct {
        std::string text;
        int kept;
    } cases[] = {
        {"abc", 3},
        {"a\xC3", 1},
        {"a\xC3\xA9", 3},
        {"a\xE2\x82", 1},
        {"a\xE2\x82\xAC", 4},
        {"\xF0\x9F\x98", 0},
        {"\xF0\x9F\x98\x80", 4},
        {"a\x80", 2}, // malformed stays, to become '?'
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8WholeLength(c.text.data(), static_cast<int>(c.text.size())), c.kept)
            << c.text;
}

TEST(CutTextHandoff, TheLatestTextIsTakenOnce) {
    resetCutTextHandoff();
    CutText taken;
    EXPECT_FALSE(takeCutText(&taken));
    for (const char* text : {"first", "second"}) {
        memcpy(cutTextWriteBuffer(), text, strlen(text));
        publishCutText(static_cast<int>(strlen(text)));
    }
    ASSERT_TRUE(takeCutText(&taken));
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(taken.text), static_cast<size_t>(taken.length)),
        "second");
    EXPECT_FALSE(takeCutText(&taken));
}

// The two threads at full speed: every text the UI takes is whole (one byte
// value, at the length that value gives it), and the last one is never lost.
TEST(CutTextHandoff, TextsCrossBetweenThreadsWhole) {
    resetCutTextHandoff();
    constexpr int kTexts = 20000;
    auto lengthOf = [](int i) { return 1 + (i * 7919) % 4096; };
    std::atomic<bool> done{false};
    std::thread connection([&] {
        for (int i = 0; i < kTexts; ++i) {
            memset(cutTextWriteBuffer(), i & 0xFF, static_cast<size_t>(lengthOf(i)));
            publishCutText(lengthOf(i));
        }
        done.store(true, std::memory_order_release);
    });
    int torn = 0, last = -1, lastLength = 0;
    auto check = [&](const CutText& t) {
        for (int i = 0; i < t.length; ++i)
            torn += t.text[i] != t.text[0];
        last = t.text[0];
        lastLength = t.length;
    };
    CutText taken;
    while (!done.load(std::memory_order_acquire))
        if (takeCutText(&taken)) check(taken);
    connection.join();
    if (takeCutText(&taken)) check(taken); // published after the last take
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(last, (kTexts - 1) & 0xFF);
    EXPECT_EQ(lastLength, lengthOf(kTexts - 1));
}

namespace {
// A connected, idle session whose server sends `server`, the clipboard empty.
void connectedTo(const Fixture& server) {
    headlessUseMemoryPeer(server.bytes.data(), server.bytes.size());
    session.connectionSocket = platSocketOpen();
    session.viewerPage = ViewerPage::remoteScreen;
    session.refreshPhase = RefreshPhase::normal;
    session.connectionState = ConnectionState::ready;
    headlessResetClipboard();
    resetClipboard();
}

Fixture cutText(uint32_t length, const std::string& text, uint8_t type = msgTypeServerCutText) {
    return Fixture().u8(type).fill(3, 0).u32(length).text(text);
}

// Steps the loop until it rests in ready again or the connection has ended.
ConnectionState runMessage() {
    for (int i = 0; i < 100; ++i) {
        messageLoopStep();
        const ConnectionState state = session.connectionState();
        if (state == ConnectionState::ready || !isActive(state)) return state;
    }
    return session.connectionState();
}
} // namespace

TEST(ServerCutText, KeptUpToTheLimitAndTheRestDrained) {
    const std::string limit = repeat("x", kCutTextLimit);
    const struct {
        const char* what;
        Fixture server;
        std::string clipboard; // what the desktop's clipboard then holds
    } cases[] = {
        {"an empty text, which leaves the clipboard alone", cutText(0, ""), ""},
        {"Latin-1 with CR LF", cutText(8, "caf\xE9\r\n:)"), "caf\xC3\xA9\n:)"},
        {"a text of the limit", cutText(kCutTextLimit, limit), limit},
        {"one byte more", cutText(kCutTextLimit + 1, limit + "y"), limit},
        {"a megabyte more", cutText(kCutTextLimit + (1 << 20), limit + repeat("y", 1 << 20)),
         limit},
        {"type 10, drained as ever", cutText(5, "hello", msgTypeServerType10), ""},
    };
    for (const auto& c : cases) {
        Harness h;
        Fixture server = c.server;
        connectedTo(server.u8(msgTypeBell)); // the stream must stay in step
        EXPECT_EQ(runMessage(), ConnectionState::ready) << c.what;
        EXPECT_EQ(runMessage(), ConnectionState::ready) << c.what; // the Bell
        clipboardPass();
        EXPECT_EQ(headlessClipboard(), c.clipboard) << c.what;
        EXPECT_EQ(headlessClipboardSets(), c.clipboard.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(h.errorsShown(), 0) << c.what;
    }
}

TEST(ServerCutText, AHostileLengthCutShortEndsWithTheReceiveText) {
    const struct {
        const char* what;
        Fixture server;
        const char* message;
    } cases[] = {
        {"4 GB, ending inside the kept part", cutText(0xFFFFFFFF, repeat("c", 1000)),
         "Failed in receive exact."},
        {"4 GB, ending inside the drained part",
         cutText(0xFFFFFFFF, repeat("c", kCutTextLimit + 1000)), "Failed in receive all."},
        {"type 10 of 4 GB", cutText(0xFFFFFFFF, repeat("c", 1000), msgTypeServerType10),
         "Failed in receive all."},
        {"the length broken off", Fixture().u8(msgTypeServerCutText).fill(3, 0).u16(0),
         "Failed in receive exact."},
    };
    for (const auto& c : cases) {
        Harness h;
        connectedTo(c.server);
        EXPECT_FALSE(isActive(runMessage())) << c.what;
        ASSERT_TRUE(waitFor([&] { return h.errorsShown() > 0; })) << c.what;
        EXPECT_EQ(h.lastError(), c.message) << c.what;
        CutText taken;
        EXPECT_FALSE(takeCutText(&taken)) << c.what; // nothing half received is handed on
    }
}

namespace {
// The ClientCutTexts the memory peer received, as their Latin-1 texts.
std::vector<std::string> sentTexts() {
    std::vector<std::string> texts;
    const uint8_t* at = headlessSentBytes();
    const uint8_t* end = at + headlessSentCount();
    while (end - at >= kClientCutTextHeaderSize) {
        EXPECT_EQ(at[0], msgTypeClientCutText);
        EXPECT_EQ(at[1] | at[2] | at[3], 0); // padding
        const uint32_t length = readBig32(at + 4);
        at += kClientCutTextHeaderSize;
        if (end - at < static_cast<ptrdiff_t>(length)) {
            ADD_FAILURE() << "a ClientCutText broken off";
            break;
        }
        texts.emplace_back(at, at + length);
        at += length;
    }
    EXPECT_EQ(at, end);
    return texts;
}

void focusPass() {
    offerClipboardToServer();
    clipboardPass();
}
} // namespace

TEST(ClientCutText, TheFocusSendsAChangedClipboardOnce) {
    Harness h;
    idleConnection();
    headlessResetClipboard();
    resetClipboard();
    headlessSetClipboard("na\xC3\xAFve\r\n5 \xE2\x82\xAC");
    focusPass();
    focusPass(); // unchanged since: not again
    // The server's own text is not sent back to it.
    memcpy(cutTextWriteBuffer(), "from the server", 15);
    publishCutText(15);
    clipboardPass();
    EXPECT_STREQ(headlessClipboard(), "from the server");
    focusPass();
    headlessSetClipboard("copied here");
    focusPass();
    EXPECT_EQ(sendClipboardToServer(), 0); // the user's own request: sent as it is
    EXPECT_EQ(sentTexts(),
              (std::vector<std::string>{"na\xEFve\n5 ?", "copied here", "copied here"}));
}

TEST(ClientCutText, AnOfferWaitsForAConnectionThatCanTakeIt) {
    Harness h;
    idleConnection();
    headlessResetClipboard();
    resetClipboard();
    headlessSetClipboard("later");
    const ConnectionState notYet[] = {ConnectionState::authenticate,
                                      ConnectionState::resendEncodings};
    for (ConnectionState state : notYet) {
        session.connectionState = state;
        focusPass();
        EXPECT_EQ(sendClipboardToServer(), -1);
    }
    session.transferState = TransferState::downloading;
    session.connectionState = ConnectionState::ready;
    clipboardPass();
    session.transferState = TransferState::none;
    EXPECT_EQ(headlessSentCount(), 0u);
    clipboardPass();
    EXPECT_EQ(sentTexts(), std::vector<std::string>{"later"});
}

TEST(ClientCutText, BoundedToTheLimitAtWholeCharacters) {
    const struct {
        const char* what;
        std::string clipboard, sent;
    } cases[] = {
        {"one character more", repeat("a", kCutTextLimit + 1), repeat("a", kCutTextLimit)},
        // 2 x limit + 1 bytes: the read cuts the last character in two.
        {"two-byte characters past the buffer", "a" + repeat("\xC3\xA9", kCutTextLimit),
         "a" + repeat("\xE9", kCutTextLimit - 1)},
        {"three-byte characters", repeat("\xE2\x82\xAC", kCutTextLimit),
         repeat("?", (kCutTextUtf8Size - 1) / 3)},
    };
    for (const auto& c : cases) {
        Harness h;
        idleConnection();
        headlessResetClipboard();
        resetClipboard();
        headlessSetClipboard(c.clipboard.c_str());
        EXPECT_EQ(sendClipboardToServer(), 0) << c.what;
        const std::vector<std::string> sent = sentTexts();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0], c.sent) << c.what;
    }
}
