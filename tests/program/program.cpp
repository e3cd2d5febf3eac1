#include "tests/program/program.h"

#include "display/screen_surface.h"
#include "display/view.h"
#include "input/button_map.h"
#include "input/input_state.h"
#include "input/keys.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/client_messages.h"
#include "rfb/server_target.h"
#include "rfb/transport.h"
#include "shell/main_loop.h"
#include "shell/session_state.h"
#include "shell/startup.h"
#include "tests/support/harness.h"

#include <arpa/inet.h>

#include <chrono>
#include <thread>

namespace {
// The raw window position of a page position on a device held upright, as
// the window procedure turns it back.
void post(int32_t type, int pageX, int pageY) {
    const bool upright = ((display.displayFlags >> 1) & 1) == ((display.displayFlags >> 2) & 1);
    PlatEvent e{type, upright ? pageY : pageX, upright ? 319 - pageX : pageY, 0, 0, false, 0};
    headlessPostEvent(e);
}
} // namespace

Program::Program(const ProgramOptions& o) {
    resetSession();
    resetClientMessages();
    input = InputState{};
    keyState = KeyState{};
    wizard = WizardState{};
    buttonMap = ButtonMap{};
    miniMap = MiniMap{};
    display.displayFlags = 0xFFFF;
    display.displayOpened = 0;
    headlessResetWindow();
    headlessUseRealSockets();
    headlessSetDisplay(o.hiRes ? 640 : 320, o.hiRes ? 480 : 240, o.portrait, o.colour565);
    setConnectionThread(false);
    started_ = InitInstance() == 1;
    resetMainLoop();
}

Program::~Program() {
    exit();
}

void Program::passes(int count) {
    for (int i = 0; i < count && running_; ++i) {
        running_ = mainLoopPass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool Program::passUntil(const std::function<bool()>& pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred() && running_ && std::chrono::steady_clock::now() < end)
        passes(1);
    return pred();
}

bool Program::exit(int timeoutMs) {
    if (!started_) return true;
    session.exitRequested = 1;
    passUntil([&] { return !running_; }, timeoutMs);
    // The connection thread leaves on its own once appRunning is clear.
    waitFor([] { return session.connectionThreadAlive.acquire() == 0; }, 5000);
    started_ = running_;
    return !running_;
}

void Program::stylusDown(int x, int y) {
    post(kEventStylusDown, x, y);
}
void Program::stylusMove(int x, int y) {
    post(kEventStylusMove, x, y);
}
void Program::stylusUp(int x, int y) {
    post(kEventStylusUp, x, y);
}
void Program::tap(int x, int y) {
    stylusDown(x, y);
    stylusUp(x, y);
    passes(3);
}

void Program::button(int16_t virtualKey, bool down) {
    headlessPostEvent(PlatEvent{down ? kEventKeyDown : kEventKeyUp, 0, 0, virtualKey, 0, down, 0});
}

uint16_t Program::screenPixel(int x, int y) const {
    return headlessDisplayMemory()[display.pixelStart + x * display.pixelStepX +
                                   y * display.pixelStepY];
}

void Program::connectTo(uint16_t port, const char* password) {
    serverTarget.addressNet = htonl(INADDR_LOOPBACK);
    serverTarget.port = port;
    setTargetPassword(password);
    session.settings.scalingOff = 1;
    session.viewerPage = 0; // what the chooser does once the host is known
}
