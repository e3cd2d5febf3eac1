#include "rfb/connection.h"

#include "decode/cursor_shape.h"
#include "decode/decoder_state.h"
#include "decode/pixel_format.h"
#include "platform/platform.h"
#include "rfb/encodings.h"
#include "rfb/geometry.h"
#include "rfb/message_loop.h"
#include "rfb/scale_refusal.h"
#include "rfb/server_target.h"
#include "rfb/transport.h"
#include "rfb/vnc_auth.h"
#include "rfb/wire.h"

#include <cstring>

RateMeasurement rateMeasurement;
NativeSize nativeSize;

namespace {
uint8_t setScaleMessage[4] = {8, 1, 0, 0};
uint8_t setPixelFormatMessage[20];

constexpr uint32_t kIdleSleepMs = 50;
constexpr uint32_t kRetrySleepMs = 100;

int sendClientInit() {
    uint8_t shared = 0; // non-shared: the server may drop other viewers
    return sendExact(&shared, 1);
}

void armRateMeasurement() {
    rateMeasurement.rateStart = platTicks();
    rateMeasurement.rateArmed = 1;
}

// Step 0: a fresh socket and fresh decoder state.
void stepSocket() {
    endConnectionSocket(true); // a socket left by an abandoned connection
    int sock = platSocketOpen();
    if (sock < 0) {
        platSleep(kIdleSleepMs); // tried again on the next pass
        return;
    }
    connectionSocket.store(sock, std::memory_order_release);
    endScaleRefusalWatch();
    resetDecoderState();
    session.firstPointerPending = 1;
    advanceConnectionState(0, 1);
}

// Step 1: three attempts in all, the last two on a fresh socket.
void stepConnect() {
    if (platConnect(connectionSocket.load(), serverTarget.addressNet, serverTarget.port) == 0) {
        advanceConnectionState(1, 2);
        return;
    }
    // The loop ends by itself once appRunning is clear.
    if (!session.appRunning() || session.connectionState() != 1) return;
    platSleep(kRetrySleepMs);
    int16_t retries = session.connectRetries();
    if (retries == 0) {
        session.connectRetries = 1;
    } else if (retries == 1) {
        session.connectRetries = 2;
        endConnectionSocket(true);
        advanceConnectionState(1, 0);
    } else {
        fatalProtocolError("Unable to connect to server.");
    }
}

// Step 2: no Nagle delay, and the per-connection counter snapshot.
void stepOptions() {
    session.connectRetries = 0;
    session.statusLineShown = -1;
    if (platSetNoDelay(connectionSocket.load()) != 0) {
        fatalProtocolError("Failed to disable Nagle's algorithm.");
        return;
    }
    if (session.connectionState() == 2) {
        snapshotTraffic();
        TrafficCounters totals;
        readTraffic(&totals, nullptr);
        session.rateBaseline = totals.pixelsReceived.low;
    }
    advanceConnectionState(2, 3);
}

// Step 3: every server is answered as version 3.5, so the 3.3-style security follows.
void stepVersion() {
    if (recvExact(headerBuffer, 12)) return;
    headerBuffer[10] = '5';
    if (sendExact(headerBuffer, 12)) return;
    advanceConnectionState(3, 4);
}

// Step 4: the security type the server chose.
void stepSecurity() {
    if (recvExact(headerBuffer, 4)) return;
    switch (readBig32(headerBuffer)) {
    case 0: {
        if (recvExact(headerBuffer, 4)) return;
        // The reason is never shown; drained whatever its announced length.
        if (recvDiscard(readBig32(headerBuffer))) return;
        fatalProtocolError("Authentication refused.");
        return;
    }
    case 1:
        if (sendClientInit()) return;
        advanceConnectionState(4, 6);
        return;
    case 2:
        advanceConnectionState(4, 5);
        return;
    default:
        fatalProtocolError("Unknown authentication scheme from server.");
        return;
    }
}

// Step 5: the DES answer to the challenge, then the server's verdict.
void stepAuthenticate() {
    if (recvExact(headerBuffer, 16)) return;
    vncResponse(headerBuffer, serverTarget.password);
    if (sendExact(headerBuffer, 16)) return;
    if (recvExact(headerBuffer, 4)) return;
    uint32_t result = readBig32(headerBuffer);
    if (result == 0) {
        if (sendClientInit()) return;
        advanceConnectionState(5, 6);
        return;
    }
    // Indexed by the server's result; any other value is unknown.
    constexpr const char* kRefusal[] = {nullptr, "Authentication failed.",
                                        "Authentication failed - too many tries !"};
    fatalProtocolError(result < 3 ? kRefusal[result] : "Unknown authentication result.");
}

// Step 6: ServerInit. The server's pixel format is not used: the client sets its own.
void stepServerInit() {
    if (recvExact(headerBuffer, 24)) return;
    nativeSize.width = readBig16(headerBuffer);
    nativeSize.height = readBig16(headerBuffer + 2);
    session.remoteWidth = static_cast<int16_t>(nativeSize.width);
    session.remoteHeight = static_cast<int16_t>(nativeSize.height);
    setScaleMessage[1] = 1;
    if (recvDiscard(readBig32(headerBuffer + 20))) return;
    advanceConnectionState(6, 7);
}

int sendPixelFormat() {
    bool colour16 = session.settings.colour16() != 0;
    const uint8_t* format = colour16 ? clientPixelFormat16 : clientPixelFormat8;
    memset(setPixelFormatMessage, 0, 4); // type 0 and padding
    memcpy(setPixelFormatMessage + 4, format, 16);
    session.bytesPerPixel = static_cast<uint8_t>(format[0] / 8);
    return sendExact(setPixelFormatMessage, sizeof setPixelFormatMessage);
}

void stepPixelFormat() {
    if (sendPixelFormat()) return;
    advanceConnectionState(7, 8);
}

int sendEncodings() {
    uint8_t message[kSetEncodingsMaxBytes];
    int length = buildSetEncodings(message);
    return sendExact(message, length);
}

void stepEncodings() {
    if (sendEncodings()) return;
    advanceConnectionState(8, 9);
}

// The scale choice and the geometry that follows from it; 0 on success. A
// server that has refused SetScale is treated as with scaling off. In the
// handshake (watchRefusal) a close that follows SetScale may be its refusal.
int chooseScaleAndFit(bool watchRefusal) {
    int w = nativeSize.width, h = nativeSize.height;
    bool scalingOff = session.settings.scalingOff() != 0 ||
                      scalingRefusedBy(serverTarget.addressNet, serverTarget.port);
    int s = chooseScaleFactor(w, h, session.settings.optimiseFor(), scalingOff);
    if (!remoteSizeAcceptable(w / s, h / s)) {
        fatalProtocolError("Unsupported screen size");
        return -1;
    }
    setScaleMessage[1] = static_cast<uint8_t>(s);
    session.scaleFactor = static_cast<uint8_t>(s);
    if (!scalingOff) {
        if (sendExact(setScaleMessage, sizeof setScaleMessage)) return -1;
        if (watchRefusal) watchForScaleRefusal(serverTarget.addressNet, serverTarget.port);
    }
    session.remoteWidth = static_cast<int16_t>(w / s);
    session.remoteHeight = static_cast<int16_t>(h / s);
    computeFitParameters(w / s, h / s);
    applyZoomResetRule();
    return 0;
}

// Step 9: the geometry is complete before ConnectionState 10 is published.
void stepScale() {
    if (chooseScaleAndFit(true)) return;
    session.remoteBrowserPos = 0;
    session.localBrowserPos = 0;
    armRateMeasurement();
    if (session.viewerPage() < 1) platSleep(20);
    cursorKind = 0;
    session.connectionState.release(10);
}

// Steps 13 to 15: new settings applied to the live connection.
void stepResendEncodings() {
    session.settings.encodingIndex = session.pending.encodingIndex();
    session.settings.jpegQuality = session.pending.jpegQuality();
    session.settings.copyRect = session.pending.copyRect();
    session.settings.colour16 = session.pending.colour16();
    session.settings.optimiseFor = session.pending.optimiseFor();
    session.refreshPhase = 2;
    if (sendEncodings()) return;
    advanceConnectionState(13, 14);
}

void stepRescale() {
    session.settings.optimiseFor = session.pending.optimiseFor();
    session.settings.colour16 = session.pending.colour16();
    session.refreshPhase = 2;
    if (chooseScaleAndFit(false)) return;
    session.connectionState.release(15);
}

void stepResendPixelFormat() {
    if (sendPixelFormat()) return;
    if (session.connectionState() == 15) {
        TrafficCounters totals;
        readTraffic(&totals, nullptr);
        session.rateBaseline = totals.pixelsReceived.low;
        armRateMeasurement();
    }
    advanceConnectionState(15, 101);
}
} // namespace

void connectionStep() {
    switch (session.connectionState.acquire()) {
    case -2:
        platSleep(kIdleSleepMs);
        break;
    case -1:
        endConnectionSocket(true); // the UI may only have shut it down
        session.connectionState = -2;
        platSleep(kIdleSleepMs);
        break;
    case 0:
        stepSocket();
        break;
    case 1:
        stepConnect();
        break;
    case 2:
        stepOptions();
        break;
    case 3:
        stepVersion();
        break;
    case 4:
        stepSecurity();
        break;
    case 5:
        stepAuthenticate();
        break;
    case 6:
        stepServerInit();
        break;
    case 7:
        stepPixelFormat();
        break;
    case 8:
        stepEncodings();
        break;
    case 9:
        stepScale();
        break;
    case 13:
        stepResendEncodings();
        break;
    case 14:
        stepRescale();
        break;
    case 15:
        stepResendPixelFormat();
        break;
    default:
        messageLoopStep();
        break;
    }
}

void connectionThreadMain() {
    setConnectionThread(true);
    session.connectionThreadAlive = 1;
    while (session.appRunning())
        connectionStep();
    int16_t state = session.connectionState();
    if (state > 0) endConnectionSocket(state > 1);
    session.connectionThreadAlive.release(0);
}

int startConnectionThread() {
    return platStartThread(connectionThreadMain);
}
