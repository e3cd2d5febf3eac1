#include "shell/startup.h"

#include "decode/frame_buffer.h"
#include "display/display_layout.h"
#include "display/screen_surface.h"
#include "input/button_map.h"
#include "net/transport.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "rfb/connection.h"
#include "rfb/message_loop.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "store/settings_files.h"
#include "transfer/transfer_messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

StartupState startup;

namespace {
constexpr const char* kTerminalError = "Terminal error";
constexpr uint32_t kProbeWaitMs = 50;
constexpr uint32_t kProbeBlue = 0xF80000; // pure blue as the window system reads it back
constexpr uint32_t kExitWaitMs = 2000;
constexpr const char* kAlreadyRunning =
    "kestrel: a viewer is already running on this desktop; its window was brought to the front.";

int terminalError(const char* text) {
    platMessageBox(text, kTerminalError);
    return 0;
}

void closeInputAndDisplay() {
    platCloseInput();
    platCloseDisplay();
    display.displayOpened = 0;
}

// Hi-res when the raw frame buffer is wider than 320, with its properties;
// otherwise lo-res with the full-screen layer's.
void chooseResolution(PlatDisplayProperties* properties) {
    PlatDisplayProperties raw;
    const bool hiRes = platRawFrameBuffer(&raw) == 0 && std::max(raw.width, raw.height) > 320;
    session.hiRes = hiRes ? 1 : 0;
    session.deviceWidth = hiRes ? 640 : 320;
    session.deviceHeight = hiRes ? 480 : 240;
    if (hiRes) session.panelHeight = 200;
    if (hiRes) {
        *properties = raw;
    } else {
        platDisplayProperties(properties);
    }
}

// Where the window system's top-left corner is, when the memory and the
// system disagree on the orientation: not at pixelStart means turned.
void probeOrigin() {
    uint16_t* memory = platBeginDraw();
    if (!memory) return;
    const uint16_t saved = memory[display.pixelStart];
    memory[display.pixelStart] = 0;
    platSleep(kProbeWaitMs);
    if (platReadScreenPixel(0, 0) != 0) {
        display.displayFlags |= kDisplayProbeMoved;
    } else {
        memory[display.pixelStart] = 31;
        platSleep(kProbeWaitMs);
        if (platReadScreenPixel(0, 0) != kProbeBlue) display.displayFlags |= kDisplayProbeMoved;
    }
    memory[display.pixelStart] = saved;
    platEndDraw(PlatArea{0, 0, 1, 1});
}
} // namespace

int InitInstance() {
    if (platOtherInstanceRunning(kWindowClass, kWindowTitle)) {
        fprintf(stderr, "%s\n", kAlreadyRunning);
        return 0;
    }
    if (platCreateWindow(kWindowClass, kWindowTitle) != 0) return 0;
    platExecutableDir(startup.programDir, sizeof startup.programDir);
    // A first run has no config.txt yet: that is no error worth a box.
    if (readConfig() < 0)
        platMessageBox("Unable to read config file, will continue with defaults.", "Error");
    if (startup.typedHost &&
        strncmp(session.settings.lastHost, startup.typedHost, kHostLength) != 0) {
        strncpy(session.settings.lastHost, startup.typedHost, kHostLength);
        session.settings.lastHost[kHostLength] = 0;
        // Remembered as a typed host is: once a connection with it is up.
        session.settingsSaved = 0;
    }
    if (loadPictures() != 0) return terminalError("Error in program data.");
    // POSIX sockets need no library start.
    if (platOpenDisplay() != 0) return terminalError("Unable to open full screen.");
    display.displayOpened = 1;
    PlatDisplayProperties properties;
    chooseResolution(&properties);
    if (platOpenInput(&keyList) != 0) {
        closeInputAndDisplay();
        return terminalError("Unable to open input.");
    }
    if (chooseDisplayLayout(properties, session.deviceWidth(), session.deviceHeight()) != 0) {
        closeInputAndDisplay();
        return terminalError("Unknown screen format.");
    }
    const bool landscape = (display.displayFlags & kDisplayLandscape) != 0;
    if ((platSystemScreenWidth() == 240) == landscape) display.displayFlags |= kDisplayTurned;
    if (!landscape && (display.displayFlags & kDisplayTurned)) probeOrigin();
    if ((session.settings.invertScreen() != 0) !=
        ((display.displayFlags & kDisplayProbeMoved) != 0))
        turnDisplayLayout(session.deviceWidth(), session.deviceHeight());
    setFileTransferHandler(handleTransferMessage, resetTransferProtocol);
    if (startConnectionThread() != 0) {
        closeInputAndDisplay();
        return terminalError("Unable to create connection thread.");
    }
    readButtons();
    fillColourTables(display565());
    std::fill_n(display.shadowPicture, kSurfacePixels, 0x8000);
    readConnections();
    session.viewerPage = ViewerPage::chooser;
    return 1;
}

void orderlyExit() {
    if (session.appRunning()) {
        session.screenState = ScreenState::viewer;
        const ConnectionState state = session.connectionState();
        // The exit is an abort: its stores must win over anything the thread does.
        if (isActive(state)) {
            if (hasSocket(state)) endConnectionSocket(mayBeConnected(state));
            const uint32_t start = platTicks();
            while (session.connectionState() == ConnectionState::ready &&
                   platTicks() - start < kExitWaitMs)
                platSleep(100);
            session.recvRemaining = -1;
            session.sendRemaining = -1;
            session.connectionState = ConnectionState::dropped;
        }
        session.appRunning = 0;
        const uint32_t start = platTicks();
        while (session.connectionThreadAlive() && platTicks() - start < kExitWaitMs) {
            session.appRunning = 0;
            session.connectionState = ConnectionState::dropped;
            session.recvRemaining = -1;
            session.sendRemaining = -1;
            platSleep(10);
        }
        if (display.displayOpened) closeInputAndDisplay();
        if (login.cellularHandle != -1) {
            platReleaseLink(login.cellularHandle, 1);
            login.cellularHandle = -1;
        }
    }
    platPostClose();
}
