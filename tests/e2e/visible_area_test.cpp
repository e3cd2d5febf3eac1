// Updating only the visible area: what comes into view by a pan or a zoom
// change must come to show the server's picture, also from a server that
// answers an incremental request with changes only, as RFC 6143 lets it. A
// scripted server of that kind shows the fault plainly (the viewer asks it for
// changes of an area it never received, and keeps black there); our
// libvncserver server and Xtigervnc must show their pictures after every pan
// as well.
#include "tests/e2e/desktop_picture.h"
#include "tests/e2e/server_picture.h"
#include "tests/e2e/viewer_checks.h"
#include "tests/e2e/x_display.h"
#include "tests/peers/peers.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"
#include "tests/support/loopback_socket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {
// On the 320 x 240 device; 640 x 480 or less would start in FULL SCREEN (the
// zoom reset rule).
constexpr int kWidth = 800, kHeight = 600;
constexpr int kPictureWaitMs = 15000;
constexpr int kIdlePollMs = 10;

struct Rect {
    int x, y, w, h;
};
bool intersect(const Rect& a, const Rect& b, Rect* out) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x0 >= x1 || y0 >= y1) return false;
    *out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

struct SeenRequest {
    bool incremental;
    Rect area;
};

// An RFB server that keeps, per pixel, what changed since it last sent it: a
// non-incremental request gets the whole area, an incremental one only what
// changed there, and nothing at all when nothing did. Raw rectangles in the
// client's pixel format. answersAtOnce: an incremental request with no
// changes gets an empty update at once, else it waits for a change, as
// libvncserver does.
class ChangesOnlyServer {
  public:
    ChangesOnlyServer(const ServerPicture& picture, bool answersAtOnce)
        : picture_(picture), changed_(picture.rgb.size(), false), answersAtOnce_(answersAtOnce) {}
    ~ChangesOnlyServer() { listener_.stop(); }
    bool start() {
        return listener_.start(1, [this] { run(); });
    }
    uint16_t port() const { return listener_.port; }
    // The picture becomes `picture`; the pixels that differ count as changed.
    void change(const ServerPicture& picture) {
        std::lock_guard<std::mutex> hold(lock_);
        for (size_t i = 0; i < picture.rgb.size(); ++i)
            if (picture.rgb[i] != picture_.rgb[i]) changed_[i] = true;
        picture_ = picture;
    }
    std::vector<SeenRequest> requests() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }

  private:
    struct Format {
        int bitsPerPixel = 32;
        bool bigEndian = false;
        uint32_t max[3] = {255, 255, 255};
        int shift[3] = {16, 8, 0};
    };

    void run() {
        pollfd waitClient[2] = {{listener_.listenFd, POLLIN, 0}, {listener_.wake[0], POLLIN, 0}};
        while (poll(waitClient, 2, -1) < 0 && errno == EINTR) {
        }
        if (waitClient[1].revents) return;
        int fd = accept4(listener_.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        serve(fd);
        closeFd(&fd);
    }

    void serve(int fd) {
        Fixture greeting;
        greeting.text("RFB 003.008\n")
            .u32(1)
            .serverInit(static_cast<uint16_t>(picture_.width),
                        static_cast<uint16_t>(picture_.height), "changes only");
        uint8_t in[64];
        if (!sendAll(fd, greeting.bytes.data(), greeting.bytes.size()) ||
            !recvAll(fd, in, kProtocolVersion + 1)) // the version line, ClientInit
            return;
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {listener_.wake[0], POLLIN, 0}};
            int r = poll(p, 2, kIdlePollMs);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || p[1].revents) return;
            if (r == 0) {
                if (waiting_ && !answerChanges(fd, waitingArea_, false)) return;
                continue;
            }
            if (!recvAll(fd, in, 1) || !message(fd, in[0])) return;
        }
    }

    // One client message after its type byte; false to end the connection.
    bool message(int fd, uint8_t type) {
        uint8_t in[32];
        switch (type) {
        case 0: // SetPixelFormat
            if (!recvAll(fd, in, 19)) return false;
            format_.bitsPerPixel = in[3];
            format_.bigEndian = in[5] != 0;
            for (int c = 0; c < 3; ++c) {
                format_.max[c] = static_cast<uint32_t>(in[7 + 2 * c] << 8 | in[8 + 2 * c]);
                format_.shift[c] = in[13 + c];
            }
            return true;
        case 2: { // SetEncodings
            if (!recvAll(fd, in, 3)) return false;
            std::vector<uint8_t> list(4u * (in[1] << 8 | in[2]));
            return recvAll(fd, list.data(), list.size());
        }
        case 3: { // FramebufferUpdateRequest
            if (!recvAll(fd, in, 9)) return false;
            const bool incremental = in[0] != 0;
            const Rect area{in[1] << 8 | in[2], in[3] << 8 | in[4], in[5] << 8 | in[6],
                            in[7] << 8 | in[8]};
            {
                std::lock_guard<std::mutex> hold(lock_);
                requests_.push_back({incremental, area});
            }
            if (!incremental) return answerWhole(fd, area);
            waiting_ = true;
            waitingArea_ = area;
            return answerChanges(fd, area, answersAtOnce_);
        }
        case 4: // KeyEvent
            return recvAll(fd, in, 7);
        case 5: // PointerEvent
            return recvAll(fd, in, 5);
        case 8: // SetScale
            return recvAll(fd, in, 3);
        default:
            return false;
        }
    }

    bool answerWhole(int fd, const Rect& area) {
        std::lock_guard<std::mutex> hold(lock_);
        Rect r;
        std::vector<uint8_t> update = {0, 0, 0, 0};
        if (intersect(area, {0, 0, picture_.width, picture_.height}, &r)) {
            update[3] = 1;
            rawRectangle(r, &update);
        }
        waiting_ = false;
        return sendAll(fd, update.data(), update.size());
    }

    // What changed in the area, in one rectangle around it; with nothing
    // changed, an empty update only when `evenIfNothing`.
    bool answerChanges(int fd, const Rect& area, bool evenIfNothing) {
        std::lock_guard<std::mutex> hold(lock_);
        Rect a;
        int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        if (intersect(area, {0, 0, picture_.width, picture_.height}, &a))
            for (int y = a.y; y < a.y + a.h; ++y)
                for (int x = a.x; x < a.x + a.w; ++x)
                    if (changed_[static_cast<size_t>(y) * picture_.width + x]) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
        if (x1 < 0 && !evenIfNothing) return true;
        std::vector<uint8_t> update = {0, 0, 0, static_cast<uint8_t>(x1 < 0 ? 0 : 1)};
        if (x1 >= 0) rawRectangle({x0, y0, x1 - x0 + 1, y1 - y0 + 1}, &update);
        waiting_ = false;
        return sendAll(fd, update.data(), update.size());
    }

    // The rectangle, now sent: its pixels no longer count as changed.
    void rawRectangle(const Rect& r, std::vector<uint8_t>* out) {
        Fixture f;
        f.u16(static_cast<uint16_t>(r.x)).u16(static_cast<uint16_t>(r.y));
        f.u16(static_cast<uint16_t>(r.w)).u16(static_cast<uint16_t>(r.h)).u32(0); // Raw
        const int bytes = format_.bitsPerPixel / 8;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) {
                const size_t i = static_cast<size_t>(y) * picture_.width + x;
                changed_[i] = false;
                uint32_t v = 0;
                for (int c = 0; c < 3; ++c)
                    v |= ((picture_.rgb[i] >> (16 - 8 * c) & 0xFF) * format_.max[c] / 255)
                         << format_.shift[c];
                for (int b = 0; b < bytes; ++b)
                    f.u8(static_cast<uint8_t>(v >> 8 * (format_.bigEndian ? bytes - 1 - b : b)));
            }
        out->insert(out->end(), f.bytes.begin(), f.bytes.end());
    }

    static constexpr size_t kProtocolVersion = 12;
    LoopbackListener listener_;
    std::mutex lock_;
    ServerPicture picture_;
    std::vector<bool> changed_;
    std::vector<SeenRequest> requests_;
    const bool answersAtOnce_;
    Format format_; // the server thread's alone
    bool waiting_ = false;
    Rect waitingArea_{};
};

// A desktop with something different everywhere: a photo over all of it,
// windows, text and noise, so that a pixel out of place shows.
ServerPicture busyDesktop(int width = kWidth, int height = kHeight) {
    ServerPicture p = blankPicture(width, height, 0x3A6EA5);
    drawPhoto(&p, 0, 0, width, height, 5);
    fillArea(&p, 24, 24, 280, 200, 0xFFFFFF);
    drawText(&p, 32, 40, 0x000000, "the top left window");
    fillArea(&p, 520, 400, 250, 170, 0xFFFFE0);
    drawText(&p, 530, 420, 0x800000, "the bottom right window");
    drawNoise(&p, 300, 200, 60, 60, 7);
    return p;
}

// The remote area the view shows now; ZOOM is its half view here (the remote
// screen is more than twice the device's size both ways).
Rect shownArea() {
    const int vx = session.viewX(), vy = session.viewY();
    const int dw = session.deviceWidth(), dh = session.deviceHeight();
    switch (session.settings.zoomMode()) {
    case ZoomMode::noZoom:
        return {vx, vy, dw, dh};
    case ZoomMode::zoom:
        return {2 * vx, 2 * vy, 2 * dw, 2 * dh};
    default:
        return {0, 0, session.remoteWidth(), session.remoteHeight()};
    }
}

// Pixels of the area where the frame buffer differs from `want` (row stride
// `width`).
int64_t differencesIn(const std::vector<uint16_t>& want, int width, const Rect& a) {
    int64_t count = 0;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x)
            if (frameBufferPixel(x, y, width) != want[static_cast<size_t>(y) * width + x]) ++count;
    return count;
}

// Waits until the view's area of the frame buffer equals `want`.
testing::AssertionResult showsInView(Harness& h, const std::vector<uint16_t>& want, int width) {
    const Rect a = shownArea();
    int64_t count = 0;
    auto matches = [&] { return (count = differencesIn(want, width, a)) == 0; };
    if (waitFor([&] { return matches() || h.errorsShown() > 0; }, kPictureWaitMs) && matches())
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << count << " of the " << int64_t{a.w} * a.h << " pixels in view at " << a.x << ","
           << a.y << " (" << a.w << "x" << a.h << ") differ from the server's picture; error '"
           << h.lastError() << "'";
}

// The connection's first update has come, however soon after connecting: a
// server that waits for changes sends no second one to wait for.
bool firstUpdateCame(Harness& h) {
    return waitFor([&] { return session.updateSeen() || h.errorsShown() > 0; }) &&
           session.updateSeen();
}

// What edge scrolling or the options menu does to the view, on the UI thread.
void moveView(ZoomMode mode, int viewX, int viewY) {
    session.settings.zoomMode = mode;
    session.viewX = viewX;
    session.viewY = viewY;
    session.requestDue = 1;
    session.viewportMoved = 1;
}

struct ViewStep {
    const char* what;
    ZoomMode mode;
    int viewX, viewY;
    bool changesOffView; // the server's picture changes first, in the top-left window
    bool newArea;        // the view shows remote pixels it has not shown before
};
constexpr int kStepCount = 9;
// The views in turn over a desktop of width x height.
std::array<ViewStep, kStepCount> viewSteps(int width, int height) {
    return {{
        {"the first view", ZoomMode::noZoom, 0, 0, false, false},
        {"ten columns to the right", ZoomMode::noZoom, 10, 0, false, true},
        {"ten rows down", ZoomMode::noZoom, 10, 10, false, true},
        {"the bottom right corner", ZoomMode::noZoom, width - 320, height - 240, false, true},
        {"back to the top left, changed meanwhile", ZoomMode::noZoom, 0, 0, true, false},
        {"the middle", ZoomMode::noZoom, 163, 117, false, true},
        {"ZOOM's half view at the right edge", ZoomMode::zoom, width / 2 - 320, 0, false, true},
        {"FULL SCREEN", ZoomMode::fullScreen, 0, 0, false, true},
        {"NO ZOOM again, changed meanwhile", ZoomMode::noZoom, 0, 0, true, false},
    }};
}

// The colour of the change made before a step.
uint32_t changeColour(int step) {
    constexpr uint32_t kColours[] = {0x20A020, 0xA02020, 0x2020A0, 0xC0A000};
    return kColours[step % 4];
}

ServerPicture changedDesktop(const ServerPicture& p, int step) {
    ServerPicture q = p;
    fillArea(&q, 40, 60, 200, 100, changeColour(step));
    drawText(&q, 48, 70, 0xFFFFFF, step % 2 ? "changed while out of view" : "and again");
    return q;
}

// The non-incremental requests among those from `from` on.
int wholeRequests(const std::vector<SeenRequest>& seen, size_t from) {
    int n = 0;
    for (size_t i = from; i < seen.size(); ++i)
        n += seen[i].incremental ? 0 : 1;
    return n;
}

class ChangesOnly : public testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(ChangesOnly, WhatComesIntoViewShowsTheServersPicture) {
    auto [answersAtOnce, colour16] = GetParam();
    ServerPicture picture = busyDesktop();
    ChangesOnlyServer server(picture, answersAtOnce);
    ASSERT_TRUE(server.start());
    Harness h;
    session.settings.zoomMode = ZoomMode::noZoom;
    session.settings.updateVisibleOnly = 1;
    ViewerSetup v;
    v.encodingIndex = 6; // Raw; the server sends nothing else
    v.colour16 = colour16;
    ASSERT_TRUE(connectViewer(h, server.port(), v));
    ASSERT_TRUE(firstUpdateCame(h)) << h.lastError();
    int stepNumber = 0;
    for (const ViewStep& step : viewSteps(kWidth, kHeight)) {
        SCOPED_TRACE(step.what);
        ++stepNumber;
        if (step.changesOffView) {
            picture = changedDesktop(picture, stepNumber);
            server.change(picture);
        }
        const size_t before = server.requests().size();
        if (stepNumber > 1) h.onUiThread([&] { moveView(step.mode, step.viewX, step.viewY); });
        const std::vector<uint16_t> want =
            clientDevicePixels(picture, colour16, Rounding::Truncate);
        ASSERT_TRUE(showsInView(h, want, kWidth));
        // Asked for whole once where it is new, never where it was received.
        EXPECT_EQ(wholeRequests(server.requests(), before), step.newArea ? 1 : 0);
    }
    EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
}

INSTANTIATE_TEST_SUITE_P(Servers, ChangesOnly, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "EmptyAnswers"
                                                                        : "WaitsForChanges") +
                                    (std::get<1>(info.param) ? "_16bit" : "_8bit");
                         });

// The real servers: our libvncserver server draws with its own commands and
// says what it holds; on an X server's display the test puts the pictures.
struct RealServer {
    const char* name;
    PeerKind kind;
    int width, height;
};
void PrintTo(const RealServer& s, std::ostream* os) {
    *os << s.name;
}
constexpr RealServer kRealServers[] = {
    {"TestServer", PeerKind::TestServer, kWidth, kHeight},
    {"TigerVnc", PeerKind::TigerVnc, kWidth, kHeight},
    // The whole of the largest desktop, asked for a view at a time.
    {"TigerVnc3840x2160", PeerKind::TigerVnc, 3840, 2160},
};

bool serverCommand(Peer* peer, const std::string& line) {
    char reply[256];
    const bool ok = peerCommand(peer, line.c_str(), reply, sizeof reply);
    EXPECT_TRUE(ok && std::string(reply) == "OK")
        << "'" << line << "' gave '" << reply << "' " << peer->error;
    return ok && std::string(reply) == "OK";
}

// Puts the step's picture on the server and reads back what it holds;
// false on failure.
bool putStepPicture(const RealServer& server, Peer* peer, int step, ServerPicture* out) {
    const auto steps = viewSteps(server.width, server.height);
    if (server.kind == PeerKind::TigerVnc) {
        *out = busyDesktop(server.width, server.height);
        for (int i = 1; i <= step; ++i)
            if (steps[i - 1].changesOffView) *out = changedDesktop(*out, i);
        testing::AssertionResult shown = putOnDisplay(peer, *out);
        EXPECT_TRUE(shown);
        return shown;
    }
    if (step == 0) {
        if (!serverCommand(peer, "photo 0 0 800 600 5") ||
            !serverCommand(peer, "fill 24 24 280 200 FFFFFF") ||
            !serverCommand(peer, "text 32 40 000000 the top left window") ||
            !serverCommand(peer, "fill 520 400 250 170 FFFFE0"))
            return false;
    } else if (steps[step - 1].changesOffView) {
        char colour[8];
        snprintf(colour, sizeof colour, "%06X", changeColour(step));
        if (!serverCommand(peer, std::string("fill 40 60 200 100 ") + colour) ||
            !serverCommand(peer, "text 48 70 FFFFFF changed while out of view"))
            return false;
    }
    std::string error;
    char reply[64];
    if (!peerCommand(peer, "sync", reply, sizeof reply) ||
        !dumpServerPicture(peer, false, out, &error)) {
        ADD_FAILURE() << error << peer->error;
        return false;
    }
    return true;
}

// The frame buffer the picture becomes, as the server translates it (after
// the colour tables are filled).
std::vector<uint16_t> viewerPixels(const RealServer& server, const ServerPicture& picture,
                                   bool colour16) {
    return server.kind == PeerKind::TigerVnc
               ? clientDevicePixels(picture, colour16, Rounding::HalfUp)
               : devicePixels(picture, colour16);
}

class RealServerView : public testing::TestWithParam<std::tuple<RealServer, bool>> {};

TEST_P(RealServerView, WhatComesIntoViewShowsTheServersPicture) {
    auto [server, colour16] = GetParam();
    if (!peerAvailable(server.kind)) GTEST_SKIP() << server.name << " is not installed";
    Peer peer;
    ASSERT_TRUE(startPeer(&peer, server.kind, server.width, server.height, nullptr)) << peer.error;
    {
        ServerPicture picture;
        ASSERT_TRUE(putStepPicture(server, &peer, 0, &picture));
        Harness h;
        session.settings.zoomMode = ZoomMode::noZoom;
        session.settings.updateVisibleOnly = 1;
        ViewerSetup v;
        v.encodingIndex = 0; // Tight, without JPEG
        v.colour16 = colour16;
        ASSERT_TRUE(connectViewer(h, peer.port, v));
        ASSERT_TRUE(firstUpdateCame(h)) << h.lastError();
        ASSERT_EQ(session.settings.zoomMode(), ZoomMode::noZoom);
        std::vector<uint16_t> want = viewerPixels(server, picture, colour16);
        const auto steps = viewSteps(server.width, server.height);
        for (int step = 1; step <= kStepCount; ++step) {
            const ViewStep& s = steps[step - 1];
            SCOPED_TRACE(s.what);
            if (s.changesOffView) {
                ASSERT_TRUE(putStepPicture(server, &peer, step, &picture));
                want = viewerPixels(server, picture, colour16);
            }
            if (step > 1) h.onUiThread([&] { moveView(s.mode, s.viewX, s.viewY); });
            ASSERT_TRUE(showsInView(h, want, server.width));
        }
        EXPECT_EQ(h.errorsShown(), 0) << h.lastError();
        h.stopThread();
    }
    stopPeer(&peer);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerView,
                         testing::Combine(testing::ValuesIn(kRealServers), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<RealServer, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_16bit" : "_8bit");
                         });
} // namespace
