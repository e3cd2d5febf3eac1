// The connection thread's message loop over the in-memory peer, and the UI's
// update requests, pointer and key events.
#include "decode/frame_buffer.h"
#include "input/pointer.h"
#include "net/rfb_numbers.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/client_messages.h"
#include "rfb/connection.h"
#include "rfb/message_loop.h"
#include "rfb/received_area.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {
// A connected, idle session at 640x480 whose server sends `server`.
void connectedTo(const Fixture& server, bool holdOpen = false) {
    headlessUseMemoryPeer(server.bytes.data(), server.bytes.size(), 0, holdOpen);
    session.connectionSocket = platSocketOpen();
    session.viewerPage = ViewerPage::connecting;
    session.refreshPhase = RefreshPhase::fullRequested; // the first full refresh has been asked for
    session.remoteWidth = 640;
    session.remoteHeight = 480;
    session.bytesPerPixel = 1;
    fillColourTables(true);
    session.connectionState = ConnectionState::ready;
}

// Runs the loop as the connection thread until it rests in ready again, finishes
// an update (100) or the connection has ended.
ConnectionState runLoop(int maxSteps = 1000) {
    for (int i = 0; i < maxSteps; ++i) {
        messageLoopStep();
        const ConnectionState state = session.connectionState();
        if (state == ConnectionState::ready || state == ConnectionState::updateComplete ||
            !isActive(state))
            return state;
    }
    return session.connectionState();
}

Fixture update(uint16_t rects) {
    return Fixture().u8(0).u8(0).u16(rects);
}
Fixture& rect(Fixture& f, uint16_t x, uint16_t y, uint16_t w, uint16_t h, int32_t encoding) {
    return f.u16(x).u16(y).u16(w).u16(h).u32(static_cast<uint32_t>(encoding));
}
// An update of one rectangle whose header is all that follows.
Fixture oneRect(uint16_t w, uint16_t h, int32_t encoding) {
    Fixture f = update(1);
    return rect(f, 0, 0, w, h, encoding);
}
} // namespace

TEST(MessageLoop, EmptyUpdateOnTheConnectingPageShowsTheRemoteScreen) {
    Harness h;
    connectedTo(update(0));
    EXPECT_EQ(runLoop(), ConnectionState::updateComplete);
    EXPECT_EQ(session.viewerPage(), ViewerPage::remoteScreen);
    EXPECT_EQ(session.refreshPhase(), RefreshPhase::normal);
    EXPECT_EQ(session.updateSeen(), 1);
}

TEST(MessageLoop, LastRectEndsAnUpdateBeforeItsCount) {
    Harness h;
    Fixture f = update(5);
    rect(f, 0, 0, 2, 1, 0).u8(0xE0).u8(0x1C); // Raw, two 8-bit pixels
    rect(f, 0, 0, 0, 0, -224);                // LastRect
    connectedTo(f);
    EXPECT_EQ(runLoop(), ConnectionState::updateComplete);
    EXPECT_EQ(session.rectsRemaining(), 0);
    EXPECT_EQ(FrameBuffer[0], colourTable8[0xE0]);
    EXPECT_EQ(FrameBuffer[1], colourTable8[0x1C]);
}

TEST(MessageLoop, IgnoredMessagesAreDrainedWhole) {
    struct Case {
        const char* what;
        Fixture server;
    } cases[] = {
        {"Bell", Fixture().u8(2)},
        {"SetColourMapEntries of 256", Fixture().u8(1).u8(0).u16(0).u16(256).fill(1536, 7)},
        {"type 10", Fixture().u8(10).fill(3, 0).u32(5).text("hello")},
    };
    for (Case& c : cases) {
        Harness h;
        c.server.u8(2); // a Bell after it, then the end: the stream must stay in step
        connectedTo(c.server);
        EXPECT_EQ(runLoop(), ConnectionState::ready) << c.what;
        EXPECT_EQ(runLoop(), ConnectionState::ready) << c.what;
        EXPECT_EQ(h.errorsShown(), 0) << c.what;
    }
}

TEST(MessageLoop, HostileMessagesEndWithTheirText) {
    struct Case {
        const char* what;
        Fixture server;
        TransferState transferState;
        const char* message;
    } cases[] = {
        {"message type 5", Fixture().u8(5), TransferState::none, "Incompatible message received."},
        {"message type 11", Fixture().u8(11), TransferState::none,
         "Incompatible message received."},
        {"message type -1", Fixture().u8(0xFF), TransferState::none,
         "Incompatible message received."},
        {"file transfer message", Fixture().u8(7).fill(11, 0), TransferState::none,
         "Unexpected file transfer message"},
        {"colour map inside a listing", Fixture().u8(1).u8(0).u16(0).u16(0),
         TransferState::directoriesRequested, "Unexpected data while reading remote directory"},
        {"resize inside a download", Fixture().u8(4).u8(0).u16(640).u16(480),
         TransferState::downloading, "Unexpected data while reading remote file."},
        {"encoding 3", oneRect(8, 8, 3), TransferState::none, "Bad rectangle type."},
        {"DesktopSize of another size", oneRect(800, 600, -223), TransferState::none,
         "Server display changed."},
        {"resize below 320x240", Fixture().u8(4).u8(0).u16(319).u16(480), TransferState::none,
         "Unsupported buffer size"},
        {"resize to a side beyond the limit", Fixture().u8(4).u8(0).u16(16385).u16(240),
         TransferState::none, "Unsupported buffer size"},
        {"resize to 65535x65535", Fixture().u8(4).u8(0).u16(65535).u16(65535), TransferState::none,
         "Unsupported buffer size"},
        {"resize beyond the frame buffer", Fixture().u8(4).u8(0).u16(3841).u16(2160),
         TransferState::none, "Unsupported buffer size"},
        {"stream ends after the type byte", Fixture().u8(0), TransferState::none,
         "Failed in receive exact."},
        {"stream ends before a message", Fixture(), TransferState::none, "Failed when receiving."},
    };
    for (const Case& c : cases) {
        Harness h;
        connectedTo(c.server);
        session.transferState = c.transferState;
        EXPECT_FALSE(isActive(runLoop())) << c.what;
        ASSERT_TRUE(waitFor([&] { return h.errorsShown() > 0; })) << c.what;
        EXPECT_EQ(h.lastError(), c.message) << c.what;
        EXPECT_EQ(session.connectionSocket(), -1) << c.what;
    }
}

TEST(MessageLoop, DesktopSizeOfTheExpectedSizeConfirmsIt) {
    Harness h;
    Fixture f = update(2);
    rect(f, 0, 0, 640, 480, -223); // a scaling server confirming the size we expect
    rect(f, 0, 0, 1, 1, 0).u8(0x03);
    connectedTo(f);
    EXPECT_EQ(runLoop(), ConnectionState::updateComplete);
    EXPECT_EQ(h.errorsShown(), 0);
    EXPECT_EQ(FrameBuffer[0], colourTable8[0x03]);
}

TEST(MessageLoop, ResizeFrameBufferFollowsTheServer) {
    Harness h;
    connectedTo(Fixture().u8(4).u8(0).u16(800).u16(600));
    session.viewerPage = ViewerPage::remoteScreen;
    session.refreshPhase = RefreshPhase::normal;
    session.updateOutstanding = 1;
    EXPECT_EQ(runLoop(), ConnectionState::updateComplete);
    EXPECT_EQ(session.remoteWidth(), 800);
    EXPECT_EQ(session.remoteHeight(), 600);
    EXPECT_EQ(session.viewerPage(),
              ViewerPage::startConnecting); // the connecting page shows the new full refresh
    EXPECT_EQ(session.refreshPhase(), RefreshPhase::fullDue);
    EXPECT_EQ(session.updateOutstanding(), 0);
    EXPECT_EQ(session.fitStepX(), 800 * 65536 / 320);
}

TEST(MessageLoop, ClosingByTheUiIsNotReported) {
    Harness h;
    connectedTo(Fixture());
    session.sessionCommand = SessionCommand::reconnect; // reconnecting
    EXPECT_EQ(runLoop(), ConnectionState::dropped);
    EXPECT_EQ(h.errorsShown(), 0);
}

namespace {
// The connection thread waits in its receive at ready while the UI does
// `meanwhile`, and then a Bell arrives. Returns the peer's end of the socket.
int bellAfter(void (*meanwhile)()) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    session.connectionSocket = pair[0];
    session.viewerPage = ViewerPage::remoteScreen;
    session.connectionState = ConnectionState::ready;
    std::thread connection([] {
        setConnectionThread(true);
        messageLoopStep();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // it waits in its receive
    meanwhile();
    const uint8_t bell = msgTypeBell;
    EXPECT_EQ(write(pair[1], &bell, 1), 1);
    connection.join();
    return pair[1];
}
} // namespace

// With no hold of the abort marks, taking up the message must not undo the abort.
TEST(MessageLoop, MessageArrivingAfterAnAbortLeavesItInPlace) {
    Harness h;
    const int peer = bellAfter(writeAbortMarks); // what an abort writes first
    EXPECT_EQ(session.connectionState(), ConnectionState::dropped);
    close(peer);
}

// APPLY CHANGES begins a renegotiation: it stays asked for, and the Bell is
// taken up after it, from the byte already read, so that the stream stays whole.
TEST(MessageLoop, MessageArrivingAsARenegotiationBeginsWaitsForIt) {
    Harness h;
    const int peer = bellAfter(
        [] { advanceConnectionState(ConnectionState::ready, ConnectionState::resendEncodings); });
    EXPECT_EQ(session.connectionState(), ConnectionState::resendEncodings);
    // The renegotiation has run and the UI has taken the connection back to
    // ready. The peer is gone, so only the held byte can end this pass well.
    close(peer);
    session.connectionState = ConnectionState::ready;
    messageLoopStep();
    EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    EXPECT_EQ(h.errorsShown(), 0);
}

TEST(MessageLoop, RateMeasuredOverTheFirstUpdate) {
    Harness h;
    Fixture f = update(1);
    rect(f, 0, 0, 64, 64, 0).fill(64 * 64, 0x55);
    connectedTo(f);
    session.rateBaseline = 0;
    session.rateStart = platTicks();
    session.rateArmed = 1;
    EXPECT_EQ(runLoop(), ConnectionState::updateComplete);
    messageLoopStep(); // the thread's pass in updateComplete
    EXPECT_EQ(session.rateArmed(), 0);
    EXPECT_GT(session.pixelRate(), 0u);
    EXPECT_EQ(session.slowUpdate(), 0);
}

namespace {
struct Request {
    uint8_t incremental;
    int x, y, w, h;
};

Request lastRequest() {
    const uint8_t* m = headlessSentBytes() + headlessSentCount() - 10;
    EXPECT_EQ(m[0], 3);
    return {m[1], m[2] << 8 | m[3], m[4] << 8 | m[5], m[6] << 8 | m[7], m[8] << 8 | m[9]};
}

} // namespace

TEST(RequestUpdate, AreaForEachZoomMode) {
    struct Case {
        const char* what;
        int rw, rh, vx, vy;
        ZoomMode zoom;
        bool visibleOnly, keyboard, hiRes;
        Request expect;
    } cases[] = {
        {"everything",
         1024,
         768,
         100,
         50,
         ZoomMode::noZoom,
         false,
         false,
         false,
         {1, 0, 0, 1024, 768}},
        {"full screen",
         1024,
         768,
         0,
         40,
         ZoomMode::fullScreen,
         true,
         false,
         false,
         {1, 0, 40, 1024, 728}},
        {"no zoom",
         1024,
         768,
         100,
         50,
         ZoomMode::noZoom,
         true,
         false,
         false,
         {1, 100, 50, 320, 240}},
        {"no zoom, keyboard, hi-res",
         1280,
         1024,
         10,
         20,
         ZoomMode::noZoom,
         true,
         true,
         true,
         {1, 10, 20, 640, 280}},
        {"zoom at half size",
         1024,
         768,
         30,
         40,
         ZoomMode::zoom,
         true,
         false,
         false,
         {1, 60, 80, 640, 480}},
        {"zoom at double size",
         640,
         480,
         31,
         41,
         ZoomMode::zoom,
         true,
         false,
         false,
         {1, 15, 20, 161, 121}},
    };
    for (const Case& c : cases) {
        Harness h;
        idleConnection();
        session.refreshPhase = RefreshPhase::normal;
        session.remoteWidth = static_cast<int16_t>(c.rw);
        session.remoteHeight = static_cast<int16_t>(c.rh);
        session.viewX = c.vx;
        session.viewY = c.vy;
        session.settings.zoomMode = c.zoom;
        session.settings.updateVisibleOnly = c.visibleOnly;
        session.settings.keyboardShown = c.keyboard;
        if (c.hiRes) {
            session.hiRes = 1;
            session.deviceWidth = 640;
            session.deviceHeight = 480;
            session.panelHeight = 200;
        }
        // The frame buffer holds the whole screen: the request may be incremental.
        clearReceivedArea(c.rw, c.rh);
        markAreaReceived(0, 0, c.rw, c.rh);
        requestUpdate();
        ASSERT_EQ(headlessSentCount(), 10u) << c.what;
        Request r = lastRequest();
        EXPECT_EQ(r.incremental, c.expect.incremental) << c.what;
        EXPECT_EQ(r.x, c.expect.x) << c.what;
        EXPECT_EQ(r.y, c.expect.y) << c.what;
        EXPECT_EQ(r.w, c.expect.w) << c.what;
        EXPECT_EQ(r.h, c.expect.h) << c.what;
        EXPECT_EQ(session.updateOutstanding(), 1) << c.what;
    }
}

TEST(RequestUpdate, OneOutstandingAndAFullRefreshFirst) {
    Harness h;
    idleConnection();
    session.remoteWidth = 800;
    session.remoteHeight = 600;
    session.settings.minRefreshMs = 5000;
    requestUpdate(); // fullDue: at once, not incremental, whatever minRefreshMs says
    ASSERT_EQ(headlessSentCount(), 10u);
    EXPECT_EQ(lastRequest().incremental, 0);
    EXPECT_EQ(session.refreshPhase(), RefreshPhase::fullRequested);
    requestUpdate(); // outstanding: nothing more
    session.connectionState = ConnectionState::handlingMessage;
    session.updateOutstanding = 0;
    requestUpdate(); // a message is being handled: nothing
    EXPECT_EQ(headlessSentCount(), 10u);
}

TEST(SendPointer, PacedWhileUpdatesArriveRepeatedWhenStill) {
    Harness h;
    idleConnection();
    session.refreshPhase = RefreshPhase::normal;
    session.pointerX = 100;
    session.pointerY = 50;
    sendPointer(); // the first position goes out, after the six modifier releases
    ASSERT_EQ(headlessSentCount(), 54u);
    const uint8_t* m = headlessSentBytes() + 48;
    EXPECT_EQ(std::vector<uint8_t>(m, m + 6), (std::vector<uint8_t>{5, 0, 0, 100, 0, 50}));
    EXPECT_EQ(session.firstPointerPending(), 0);

    session.connectionState = ConnectionState::receivingRectangles; // an update is arriving
    session.pointerX = 120;
    sendPointer(); // movement alone waits 250 ms
    EXPECT_EQ(headlessSentCount(), 54u);
    session.buttonMask = 1;
    sendPointer(); // a button change goes out in the same pass
    ASSERT_EQ(headlessSentCount(), 60u);
    EXPECT_EQ(std::vector<uint8_t>(m + 6, m + 12), (std::vector<uint8_t>{5, 1, 0, 120, 0, 50}));

    session.connectionState = ConnectionState::ready;
    sendPointer(); // unchanged: nothing yet
    EXPECT_EQ(headlessSentCount(), 60u);
    headlessSetTickOffset(600); // half a second later it is repeated
    sendPointer();
    headlessSetTickOffset(0);
    EXPECT_EQ(headlessSentCount(), 66u);
}

TEST(SendKeyEvent, Layout) {
    Harness h;
    idleConnection();
    ASSERT_EQ(sendKeyEvent(0xFFE1, true), 0);
    ASSERT_EQ(sendFlushRequest(), 0);
    const uint8_t* m = headlessSentBytes();
    EXPECT_EQ(std::vector<uint8_t>(m, m + 8), (std::vector<uint8_t>{4, 1, 0, 0, 0, 0, 0xFF, 0xE1}));
    EXPECT_EQ(std::vector<uint8_t>(m + 8, m + 18),
              (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0x20, 0, 0x20, 0}));
}
