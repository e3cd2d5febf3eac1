/*
 * Runs the viewer inside a test process on the headless platform. Construction prepares a settings
 * directory, puts the program's globals back to their starting values and runs start-up. Input
 * methods only queue platform events; the main-loop passes consume them, so a caller must run
 * passes before looking for an effect. The program state is global, not held in the object, so two
 * instances must not overlap.
 */
#include "tests/program/program.h"

#include "display/screen_surface.h"
#include "display/view.h"
#include "input/button_map.h"
#include "input/input_state.h"
#include "input/keys.h"
#include "net/transport.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/client_messages.h"
#include "rfb/server_target.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "state/session_state.h"
#include "tests/support/harness.h"

#include "state/login_state.h"
#include "store/settings_files.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <chrono>
#include <thread>

namespace {
// The raw window position of a page position on a device held upright, as
// the window procedure turns it back.
std::string makeScratchDir() {
    // mkdtemp replaces the six X characters in place, so pattern then holds the created path; on
    // failure the result is empty.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrel-settings-XXXXXX").string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void writeButtonsFile(const std::string& path) {
    const uint8_t bytes[10] = {
        0xFF, 0xFF, headlessKeyList.vkA, 0, headlessKeyList.vkB, 0, headlessKeyList.vkC, 0,
        0xFF, 0xFF};
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(bytes, 1, sizeof bytes, f);
        fclose(f);
    }
}

// Flag bits 1 and 2 being equal means upright: the axes swap and x is mirrored, so page (100, 50)
// is posted as (50, 219). Otherwise the position passes unchanged.
void post(int32_t type, int pageX, int pageY) {
    const bool upright = ((display.displayFlags >> 1) & 1) == ((display.displayFlags >> 2) & 1);
    PlatEvent e{type, upright ? pageY : pageX, upright ? 319 - pageX : pageY, 0, 0, false, 0};
    headlessPostEvent(e);
}
} // namespace

Program::Program(const ProgramOptions& o) {
    if (o.settingsDir) {
        settingsDir_ = o.settingsDir;
    } else {
        settingsDir_ = makeScratchDir();
        ownDir_ = true;
    }
    // Must be set before InitInstance runs below.
    setenv("KESTREL_CONFIG_DIR", settingsDir_.c_str(), 1);
    if (o.buttonsDefined) writeButtonsFile(settingsFile("buttons.dat"));
    resetSession();
    resetClientMessages();
    input = InputState{};
    keyState = KeyState{};
    wizard = WizardState{};
    buttonMap = ButtonMap{};
    miniMap = MiniMap{};
    login = LoginState{};
    connectionsData.connectionsSize = 0;
    display.displayFlags = 0xFFFF;
    display.displayOpened = 0;
    headlessResetWindow();
    headlessUseRealSockets();
    headlessSetDisplay(o.hiRes ? 640 : 320, o.hiRes ? 480 : 240, o.portrait, o.colour565);
    setConnectionThread(false);
    started_ = InitInstance() == 1;
    resetMainLoop();
}

// The program has to stop before its settings directory is removed.
Program::~Program() {
    exit();
    if (ownDir_) std::filesystem::remove_all(settingsDir_);
}

void Program::passes(int count) {
    for (int i = 0; i < count && running_; ++i) {
        running_ = mainLoopPass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// pred is tried before the first pass and once more after the loop, so a pred with side effects
// must tolerate the extra call.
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
    // After a completed exit a second call, such as the destructor's, returns at once; after a
    // timeout started_ stays set and the next call tries again.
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

void Program::key(uint32_t keysym) {
    headlessPostEvent(PlatEvent{kEventTypedKey, 0, 0, 0, keysym, true, 0});
    headlessPostEvent(PlatEvent{kEventTypedKey, 0, 0, 0, keysym, false, 0});
    passes(2); // a pass takes one message
}

void Program::type(const char* text) {
    // The cast keeps bytes above 127 positive: 0xE9 stays 0xE9 instead of being sign-extended to
    // 0xFFFFFFE9.
    for (const char* c = text; *c; ++c)
        key(static_cast<uint8_t>(*c));
}

uint16_t Program::screenPixel(int x, int y) const {
    // Start and steps carry the orientation: with start 0 and steps 1 and 320, (5, 2) reads index
    // 645.
    return headlessDisplayMemory()[display.pixelStart + x * display.pixelStepX +
                                   y * display.pixelStepY];
}

void Program::connectTo(uint16_t port, const char* password) {
    serverTarget.addressNet = htonl(INADDR_LOOPBACK);
    serverTarget.port = port;
    setTargetPassword(password);
    session.settings.scalingOff = 1;
    // Set last, once address, port and password are in place.
    session.viewerPage =
        ViewerPage::startConnecting; // what the chooser does once the host is known
}
