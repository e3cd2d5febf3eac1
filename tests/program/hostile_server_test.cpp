// The whole program on the headless platform against a scripted hostile
// server over a real loopback socket: one case for each kind of thing a
// hostile server sends. The user sees either the error page with its text or
// the picture still in step (the update after the hostile one is shown), and
// then the viewer connects again: from the error page through RETRY, else by
// its own silent retry once the server goes; the second connection is a good
// server's, with a picture of its own.
#include "display/view.h"
#include "net/rfb_numbers.h"
#include "net/transport.h"
#include "state/cut_text_handoff.h"
#include "state/session_state.h"
#include "tests/program/program.h"
#include "tests/support/fixture.h"
#include "tests/support/scripted_server.h"
#include "ui/panels.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {
// 8-bit client pixels (3 bits red, 2 green, 3 blue, red at the top) and the
// 5-6-5 display pixels they become.
constexpr uint8_t kShown = 0xE0, kAgain = 0x07;
constexpr uint16_t kShownOnScreen = 0xF800, kAgainOnScreen = 0x001F;
// Away from the pointer (the middle) and the icons (the corners).
constexpr struct { int x, y; } kProbes[] = {{80, 60}, {240, 60}, {80, 180}, {240, 180}};
// RETRY, across from its left edge and down from the top of its line, which
// is lower when the message takes two lines.
constexpr int kRetryX = 110, kRetryBelowMenuTop = 5;
// Past any buffer of ours and far below what the server announces.
constexpr long kPeakGrowthLimitKb = 256 * 1024;

constexpr uint8_t kHextileBackground = 2, kHextileAnySubrects = 8, kHextileColoured = 16;
constexpr uint8_t kTightExplicitFilter = 0x40, kTightJpeg = 0x90, kTightStream1 = 0x10,
                  kTightResetStream1 = 0x02;
constexpr uint8_t kTightPalette = 1, kTightGradient = 2;

Fixture update(uint16_t rectangles) {
    return Fixture().u8(msgTypeFramebufferUpdate).u8(0).u16(rectangles);
}
Fixture& rect(Fixture& f, uint16_t x, uint16_t y, uint16_t w, uint16_t h, int32_t encoding) {
    return f.u16(x).u16(y).u16(w).u16(h).u32(static_cast<uint32_t>(encoding));
}
Fixture& compactLength(Fixture& f, uint32_t n) {
    f.u8(static_cast<uint8_t>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
    if (n > 0x7F) f.u8(static_cast<uint8_t>(((n >> 7) & 0x7F) | (n > 0x3FFF ? 0x80 : 0)));
    if (n > 0x3FFF) f.u8(static_cast<uint8_t>(n >> 14));
    return f;
}
Fixture& bytes(Fixture& f, const std::vector<uint8_t>& data) {
    f.bytes.insert(f.bytes.end(), data.begin(), data.end());
    return f;
}

// The server's deflate stream, in parts that each end flushed.
class Deflater {
  public:
    Deflater() { deflateInit(&s_, Z_BEST_COMPRESSION); }
    ~Deflater() { deflateEnd(&s_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    std::vector<uint8_t> zeros(uint64_t n, int flush = Z_SYNC_FLUSH) {
        static const uint8_t in[1 << 16] = {};
        std::vector<uint8_t> out;
        uint8_t buffer[1 << 16];
        do {
            const uInt piece = n < sizeof in ? static_cast<uInt>(n) : sizeof in;
            n -= piece;
            s_.next_in = const_cast<Bytef*>(in);
            s_.avail_in = piece;
            do {
                s_.next_out = buffer;
                s_.avail_out = sizeof buffer;
                deflate(&s_, n == 0 ? flush : Z_NO_FLUSH);
                out.insert(out.end(), buffer, buffer + (sizeof buffer - s_.avail_out));
            } while (s_.avail_out == 0);
        } while (n > 0);
        return out;
    }

  private:
    z_stream s_{};
};

// Every case that keeps the picture ends alike: the update after the hostile
// one, shown, until the test lets the server go.
// A few requests are answered: the first update may come before the viewer
// has marked its first full request, and the next request then brings it.
void showThenHold(ScriptedConnection& c) {
    constexpr int kFrames = 3;
    for (int i = 0; i < kFrames && c.ok(); ++i)
        c.frame(kShown);
    c.hold();
}

void rawMidRectangle(ScriptedConnection& c) {
    c.handshake();
    Fixture f = update(1);
    rect(f, 0, 0, 320, 240, encodingRaw).fill(1000, kShown);
    c.send(f);
}

constexpr const char* kResetText = "Failed in receive exact.";
constexpr const char* kResetSendText = "Failed in send exact.";

struct Case {
    const char* what;
    const char* error; // the error page's text; nullptr: the picture stays in step
    Script script;
};

// How a case is named where its parameter is shown.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

const Case kCases[] = {
    // Lengths one past a buffer, and one far past anything.
    {"a cut text one byte longer than the bulk buffer", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         c.send(Fixture().u8(msgTypeServerCutText).fill(3, 0).u32(kBulkBufferSize + 1));
         c.sendZeros(kBulkBufferSize + 1);
         showThenHold(c);
     }},
    {"a desktop name one byte longer than the header buffer", nullptr,
     [](ScriptedConnection& c) {
         c.version();
         c.securityNone();
         c.serverInit(320, 240, kHeaderBufferSize + 1);
         showThenHold(c);
     }},
    {"a cut text of 2 GB", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         constexpr uint32_t kTwoGigabytes = 0x80000000u;
         c.send(Fixture().u8(msgTypeServerCutText).fill(3, 0).u32(kTwoGigabytes));
         c.sendZeros(kTwoGigabytes);
         showThenHold(c);
     }},
    {"a cut text of 4 GB cut short past the part kept", "Failed in receive all.",
     [](ScriptedConnection& c) {
         c.handshake();
         c.send(Fixture().u8(msgTypeServerCutText).fill(3, 0).u32(0xFFFFFFFF));
         c.sendZeros(kCutTextLimit + (1 << 20));
     }},
    // Rectangles outside the frame buffer, also where x + width passes 16 bits.
    {"rectangles outside the frame buffer", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(4);
         rect(f, 0xFFF0, 0xFFF0, 32, 32, encodingRaw).fill(32 * 32, kShown);
         rect(f, 310, 230, 32, 32, encodingRaw).fill(32 * 32, kShown);
         rect(f, 0x7FF0, 0, 32, 1, encodingRaw).fill(32, kShown);
         rect(f, 0, 0, 64, 64, encodingCopyRect).u16(0xFF00).u16(0x7FF0);
         c.send(f);
         showThenHold(c);
     }},
    // Subrectangles and palette indexes past what they belong to.
    {"hextile subrectangles past their tiles", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(1);
         rect(f, 300, 220, 20, 20, encodingHextile); // tiles of 16 and 4, cut by the edge
         for (int tile = 0; tile < 4; ++tile)
             f.u8(kHextileBackground | kHextileAnySubrects | kHextileColoured)
                 .u8(kShown)
                 .u8(1)
                 .u8(kAgain)
                 .u8(0xFF)
                 .u8(0xFF);
         c.send(f);
         showThenHold(c);
     }},
    {"RRE subrectangles past their rectangle", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(1);
         rect(f, 300, 220, 20, 20, encodingRre).u32(3).u8(kShown);
         f.u8(kAgain).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF);
         f.u8(kAgain).u16(10).u16(10).u16(0xFFFF).u16(0xFFFF);
         f.u8(kAgain).u16(0x8000).u16(0).u16(10).u16(10);
         c.send(f);
         showThenHold(c);
     }},
    {"a Tight palette of one colour", "Error receiving Tight palette",
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(1);
         rect(f, 0, 0, 16, 16, encodingTight).u8(kTightExplicitFilter).u8(kTightPalette).u8(0);
         c.send(f);
     }},
    {"Tight palette indexes past the palette", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(1);
         rect(f, 0, 0, 4, 2, encodingTight).u8(kTightExplicitFilter).u8(kTightPalette).u8(2);
         f.u8(kShown).u8(kShown).u8(kShown).fill(8, 0xFF); // three colours, indexes 255
         c.send(f);
         showThenHold(c);
     }},
    // Tight's gradient row store and its inflate streams.
    {"a Tight gradient wider than its row store", "Unknown Tight filter requested",
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(1);
         rect(f, 0, 0, 4096, 1, encodingTight).u8(kTightExplicitFilter).u8(kTightGradient);
         c.send(f);
     }},
    {"a Tight stream reset while its data goes on", "Error in Tight decompress",
     [](ScriptedConnection& c) {
         c.handshake();
         Deflater stream;
         const std::vector<uint8_t> first = stream.zeros(16 * 16), rest = stream.zeros(16 * 16);
         Fixture f = update(2);
         compactLength(rect(f, 0, 0, 16, 16, encodingTight).u8(kTightStream1),
                       static_cast<uint32_t>(first.size()));
         bytes(f, first);
         compactLength(rect(f, 0, 16, 16, 16, encodingTight).u8(kTightStream1 | kTightResetStream1),
                       static_cast<uint32_t>(rest.size()));
         bytes(f, rest);
         c.send(f);
     }},
    {"a Tight rectangle inflating to more rows than it has", "Wrong number of Tight lines",
     [](ScriptedConnection& c) {
         c.handshake();
         const std::vector<uint8_t> bomb = Deflater().zeros(1 << 20);
         Fixture f = update(1);
         compactLength(rect(f, 0, 0, 16, 4, encodingTight).u8(0),
                       static_cast<uint32_t>(bomb.size()));
         bytes(f, bomb);
         c.send(f);
     }},
    // Sizes whose arithmetic passes 32 bits, and sizes the frame buffer cannot hold.
    {"a 65535 x 65535 screen", "Unsupported screen size",
     [](ScriptedConnection& c) {
         c.version();
         c.securityNone();
         c.serverInit(0xFFFF, 0xFFFF);
     }},
    {"a resize past the frame buffer", "Unsupported buffer size",
     [](ScriptedConnection& c) {
         c.handshake();
         c.send(Fixture().u8(msgTypeResizeFrameBuffer).u8(0).u16(3841).u16(2160));
     }},
    {"a DesktopSize to a size of its own", "Server display changed.",
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(1);
         rect(f, 0, 0, 4000, 4000, pseudoEncodingDesktopSize);
         c.send(f);
     }},
    // Compressed data that inflates far beyond the rectangle, and JPEG that is none.
    {"a zlib bomb", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         const std::vector<uint8_t> bomb = Deflater().zeros(64u << 20);
         Fixture f = update(1);
         rect(f, 0, 0, 320, 240, encodingZlib).u32(static_cast<uint32_t>(bomb.size()));
         bytes(f, bomb);
         c.send(f);
         showThenHold(c);
     }},
    {"JPEG data that does not decode", "Error in JPG data",
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(1);
         compactLength(rect(f, 0, 0, 64, 64, encodingTight).u8(kTightJpeg), 100).fill(100, 0);
         c.send(f);
     }},
    {"a cursor shape too large to keep", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(1);
         rect(f, 0, 0, 1000, 1000, pseudoEncodingRichCursor);
         c.send(f);
         c.sendZeros(1000 * 1000 + 1000 * 125); // the pixels and the mask
         showThenHold(c);
     }},
    {"a colour map of 65535 entries", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         c.send(Fixture().u8(msgTypeSetColourMapEntries).u8(0).u16(0).u16(0xFFFF));
         c.sendZeros(65535 * kColourMapEntrySize);
         showThenHold(c);
     }},
    {"an update of 65535 rectangles ended by LastRect", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(0xFFFF);
         rect(f, 0, 0, 320, 240, encodingRre).u32(0).u8(kShown);
         rect(f, 0, 0, 0, 0, pseudoEncodingLastRect);
         c.awaitRequest();
         c.send(f);
         c.hold();
     }},
    // The handshake's fields.
    {"a security type of its own", "Unknown authentication scheme from server.",
     [](ScriptedConnection& c) {
         c.version();
         c.send(Fixture().u32(99));
     }},
    {"an unknown protocol version", nullptr,
     [](ScriptedConnection& c) {
         c.version("RFB 999.999\n");
         c.securityNone();
         c.serverInit(320, 240);
         showThenHold(c);
     }},
    {"a desktop name of 4 GB cut short", "Failed in receive all.",
     [](ScriptedConnection& c) {
         c.version();
         c.securityNone();
         c.serverInit(320, 240, 0xFFFFFFFF, 1 << 20);
     }},
    {"an authentication result of its own", "Unknown authentication result.",
     [](ScriptedConnection& c) {
         c.version();
         c.vncAuthentication(7);
     }},
    // Faults of the connection.
    {"a close mid-rectangle", "Failed in receive exact.", rawMidRectangle},
    {"a reset mid-rectangle", kResetText,
     [](ScriptedConnection& c) {
         rawMidRectangle(c);
         c.reset();
     }},
    {"an update dripped a byte every 100 ms", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         Fixture f = update(1);
         rect(f, 0, 0, 320, 240, encodingRre).u32(0).u8(kShown);
         c.awaitRequest();
         c.drip(f, 1, 100);
         c.hold();
     }},
    {"a flood of tiny updates", nullptr,
     [](ScriptedConnection& c) {
         c.handshake();
         constexpr int kUpdates = 200, kRectangles = 20;
         Fixture f;
         for (int u = 0; u < kUpdates; ++u) {
             f.u8(msgTypeFramebufferUpdate).u8(0).u16(kRectangles);
             for (int r = 0; r < kRectangles; ++r)
                 rect(f, static_cast<uint16_t>(r), static_cast<uint16_t>(u), 1, 1, encodingRaw)
                     .u8(kAgain);
         }
         c.send(f);
         showThenHold(c);
     }},
};

// The good server: VNC authentication (any response), its own picture, and
// the connection kept until the viewer goes.
void goodServer(ScriptedConnection& c) {
    c.version();
    c.vncAuthentication(securityResultOk);
    c.serverInit(320, 240);
    c.frame(kAgain);
    c.untilClientGoes();
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    bool up = true;
    for (const char* s = info.param.what; *s; ++s) {
        if (!isalnum(static_cast<unsigned char>(*s))) {
            up = true;
            continue;
        }
        name += up ? static_cast<char>(toupper(static_cast<unsigned char>(*s))) : *s;
        up = false;
    }
    return name;
}

// The peak resident set of this process, in kB.
long peakKb() {
    long kb = 0;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "VmHWM: %ld", &kb) == 1) break;
        fclose(f);
    }
    return kb;
}

std::string where() {
    return "ScreenState " + std::to_string(static_cast<int>(session.screenState())) +
           ", ViewerPage " + std::to_string(static_cast<int>(session.viewerPage())) +
           ", ConnectionState " + std::to_string(static_cast<int>(session.connectionState())) +
           ", error '" + session.errorMessage + "'";
}

// The remote screen is up and shows `pixel` at every probe.
testing::AssertionResult shows(Program& p, uint16_t pixel) {
    const bool held = p.passUntil([&] {
        if (session.screenState() != ScreenState::viewer ||
            session.viewerPage() != ViewerPage::remoteScreen)
            return false;
        for (const auto& at : kProbes)
            if (p.screenPixel(at.x, at.y) != pixel) return false;
        return true;
    });
    if (held) return testing::AssertionSuccess();
    char seen[16];
    snprintf(seen, sizeof seen, "%04x", p.screenPixel(kProbes[0].x, kProbes[0].y));
    return testing::AssertionFailure() << "the screen shows " << seen << ", " << where();
}

class HostileServer : public testing::TestWithParam<Case> {};

TEST_P(HostileServer, IsContainedAndTheViewerConnectsAgain) {
    const Case& c = GetParam();
    ScriptedServer server;
    ASSERT_TRUE(server.start(c.script, goodServer));
    Program p;
    ASSERT_TRUE(p.started());
    const long peakBefore = peakKb();
    p.connectTo(server.port());
    if (c.error) {
        ASSERT_TRUE(p.passUntil([] {
            return session.screenState() == shown(ScreenState::errorPage);
        })) << where();
        // A reset is met by whichever thread touches the socket first: the
        // connection thread's receive, or a request the UI thread sends.
        if (strcmp(c.error, kResetText) != 0 || strcmp(session.errorMessage, kResetSendText) != 0) {
            EXPECT_STREQ(session.errorMessage, c.error);
        }
        p.tap(kRetryX, menuTop + kRetryBelowMenuTop);
        ASSERT_EQ(session.viewerPage(), ViewerPage::chooser) << where();
        p.connectTo(server.port());
    } else {
        EXPECT_TRUE(shows(p, kShownOnScreen));
        EXPECT_EQ(session.bytesPerPixel(), 1); // the pixels the scripts write
        server.release();                      // the server goes; the viewer tries again by itself
    }
    // Nothing of the size a server announced was held.
    EXPECT_LT(peakKb() - peakBefore, kPeakGrowthLimitKb);
    EXPECT_TRUE(shows(p, kAgainOnScreen));
    EXPECT_EQ(server.connections(), 2);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HostileServer, testing::ValuesIn(kCases), caseName);

// A screen of an extreme shape that the frame buffer still holds, from
// ServerInit or from a resize: whatever the device and the zoom mode, the
// miniature map is drawn on the screen and nowhere else.
struct Shape {
    const char* what;
    uint16_t width, height;
    bool resized; // a type 4 resize after a screen of the usual size
};
constexpr Shape kShapes[] = {
    {"Widest", 16384, 240, false},         {"Tallest", 320, 16384, false},
    {"TallestByResize", 320, 16384, true}, {"WidestByResize", 16384, 240, true},
    {"Square", 2880, 2880, false},         {"Largest", 3840, 2160, false},
};
Shape servedShape; // the script's, set before its server starts

void shapedServer(ScriptedConnection& c) {
    if (servedShape.resized) {
        c.handshake();
        c.frame(kShown);
        c.send(Fixture()
                   .u8(msgTypeResizeFrameBuffer)
                   .u8(0)
                   .u16(servedShape.width)
                   .u16(servedShape.height));
    } else {
        c.handshake(servedShape.width, servedShape.height);
    }
    showThenHold(c);
}

struct MapCase {
    Shape shape;
    bool hiRes;
    ZoomMode zoom;
};

void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.shape.what << (c.hiRes ? " hi-res" : " lo-res") << " zoom "
        << static_cast<int>(c.zoom);
}

std::vector<MapCase> mapCases() {
    std::vector<MapCase> cases;
    for (const Shape& shape : kShapes)
        for (bool hiRes : {false, true})
            for (ZoomMode zoom : {ZoomMode::fullScreen, ZoomMode::noZoom, ZoomMode::zoom})
                cases.push_back({shape, hiRes, zoom});
    return cases;
}

std::string mapCaseName(const testing::TestParamInfo<MapCase>& info) {
    const MapCase& c = info.param;
    return std::string(c.shape.what) + (c.hiRes ? "HiRes" : "LoRes") + "Zoom" +
           std::to_string(static_cast<int>(c.zoom));
}

class ExtremeScreen : public testing::TestWithParam<MapCase> {};

TEST_P(ExtremeScreen, KeepsTheMiniatureMapOnTheScreen) {
#if defined(__SANITIZE_THREAD__)
    // Scaling a screen this large is minutes of work per pass under
    // ThreadSanitizer; the threads meet here as in every other case, and the
    // writes these cases are about are AddressSanitizer's to see.
    GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
    const MapCase& c = GetParam();
    servedShape = c.shape;
    ScriptedServer server;
    ASSERT_TRUE(server.start(shapedServer, goodServer));
    Program p(ProgramOptions{.hiRes = c.hiRes});
    ASSERT_TRUE(p.started());
    p.connectTo(server.port());
    ASSERT_TRUE(p.passUntil([] {
        return session.remoteWidth() == servedShape.width &&
               session.remoteHeight() == servedShape.height &&
               session.viewerPage() == ViewerPage::remoteScreen &&
               session.screenState() == ScreenState::viewer && session.updateSeen();
    })) << where();
    // The mode as the user would choose it on this screen (a new screen's
    // size may have reset it).
    session.settings.zoomMode = c.zoom;
    p.passes(10);
    const int w = session.deviceWidth(), h = session.deviceHeight();
    if (miniMap.miniMapVisible) {
        EXPECT_GE(miniMap.miniMapLeft, 0);
        EXPECT_GE(miniMap.miniMapTop, 0);
        EXPECT_LE(miniMap.miniMapLeft + miniMap.miniMapWidth, w);
        EXPECT_LE(miniMap.miniMapTop + miniMap.miniMapHeight, h);
    }
    EXPECT_TRUE(isActive(session.connectionState())) << where();
}

INSTANTIATE_TEST_SUITE_P(EveryShape, ExtremeScreen, testing::ValuesIn(mapCases()), mapCaseName);
} // namespace
