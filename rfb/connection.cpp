#include "rfb/connection.h"

#include "decode/cursor_shape.h"
#include "decode/decoder_state.h"
#include "decode/pixel_format.h"
#include "net/transport.h"
#include "net/wire.h"
#include "platform/platform.h"
#include "rfb/connection_end.h"
#include "rfb/encodings.h"
#include "rfb/message_loop.h"
#include "rfb/scale_refusal.h"
#include "rfb/server_target.h"
#include "rfb/vnc_auth.h"
#include "viewport/geometry.h"

#include <algorithm>
#include <cstring>

NativeSize nativeSize;

namespace {
uint8_t setScaleMessage[kSetScaleSize] = {msgTypeSetScale, 1, 0, 0};
uint8_t setPixelFormatMessage[kSetPixelFormatSize];
// The security type, a refusal's reason length and the authentication result
// are each one 32-bit word.
constexpr int kSecurityWordSize = 4;
// "RFB 003.00x\n": the last digit of the minor version.
constexpr int kMinorVersionDigit = 10;

constexpr uint32_t kIdleSleepMs = 50;
constexpr uint32_t kRetrySleepMs = 100;
constexpr uint32_t kBeforeViewerSleepMs = 20; // when the connecting page is not shown

// A refused connection's text: the error page's message, then on a line of
// its own the reason the server gave, in printable characters only. It is
// the only hint a user gets, for one, that the server speaks no security
// type of ours.
constexpr const char* kRefused = "Authentication refused.";
constexpr uint32_t kReasonKept = 160; // more than the error page has room for
char refusal[kErrorTextSize];

const char* refusalText(const uint8_t* reason, uint32_t length) {
    size_t n = strlen(kRefused);
    memcpy(refusal, kRefused, n);
    uint32_t from = 0;
    while (from < length && (reason[from] <= ' ' || reason[from] > '~'))
        ++from;
    if (from < length) refusal[n++] = '\n'; // the error page's line break
    for (uint32_t i = from; i < length && n + 1 < sizeof refusal; ++i) {
        const uint8_t c = reason[i];
        refusal[n++] = c < ' ' ? ' ' : c > '~' ? '?' : static_cast<char>(c);
    }
    refusal[n] = 0;
    return refusal;
}

int sendClientInit() {
    uint8_t shared = 0; // non-shared: the server may drop other viewers
    return sendExact(&shared, 1);
}

void armRateMeasurement() {
    session.rateStart = platTicks();
    session.rateArmed = 1;
}

// Step 0: a fresh socket and fresh decoder state.
void stepSocket() {
    endConnectionSocket(true); // a socket left by an abandoned connection
    int sock = platSocketOpen();
    if (sock < 0) {
        platSleep(kIdleSleepMs); // tried again on the next pass
        return;
    }
    session.connectionSocket.release(sock);
    stopHandshakeClock();
    endScaleRefusalWatch();
    resetDecoderState();
    resetMessageLoop();
    session.firstPointerPending = 1;
    advanceConnectionState(ConnectionState::openSocket, ConnectionState::connect);
}

// Step 1: three attempts in all, the last two on a fresh socket.
void stepConnect() {
    if (platConnect(session.connectionSocket(), serverTarget.addressNet, serverTarget.port) == 0) {
        startHandshakeClock(); // a server that accepts and then says nothing is given up
        advanceConnectionState(ConnectionState::connect, ConnectionState::socketOptions);
        return;
    }
    // The loop ends by itself once appRunning is clear.
    if (!session.appRunning() || session.connectionState() != ConnectionState::connect) return;
    platSleep(kRetrySleepMs);
    int16_t retries = session.connectRetries();
    if (retries == 0) {
        session.connectRetries = 1;
    } else if (retries == 1) {
        session.connectRetries = 2;
        endConnectionSocket(true);
        advanceConnectionState(ConnectionState::connect, ConnectionState::openSocket);
    } else {
        fatalProtocolError("Unable to connect to server.");
    }
}

// Step 2: no Nagle delay, and the per-connection counter snapshot.
void stepOptions() {
    session.connectRetries = 0;
    session.statusLineShown = kStatusLineNone;
    if (platSetNoDelay(session.connectionSocket()) != 0) {
        fatalProtocolError("Failed to disable Nagle's algorithm.");
        return;
    }
    if (session.connectionState() == ConnectionState::socketOptions) {
        snapshotTraffic();
        TrafficCounters totals;
        readTraffic(&totals, nullptr);
        session.rateBaseline = totals.pixelsReceived.low;
    }
    advanceConnectionState(ConnectionState::socketOptions, ConnectionState::protocolVersion);
}

// Step 3: every server is answered as version 3.5, so the 3.3-style security follows.
void stepVersion() {
    if (recvExact(headerBuffer, kProtocolVersionSize)) return;
    // File transfer tells the server's dialect partly by the version it announced.
    int minor = 0;
    for (int i = kMinorVersionDigit - 2; i <= kMinorVersionDigit; ++i)
        minor = minor * 10 + (headerBuffer[i] - '0');
    session.serverMinorVersion = minor;
    session.transfer.libvncDialect = 0;
    session.transfer.accessProbeTick = 0;
    session.transfer.copyCutShort = 0;
    headerBuffer[kMinorVersionDigit] = '5';
    if (sendExact(headerBuffer, kProtocolVersionSize)) return;
    advanceConnectionState(ConnectionState::protocolVersion, ConnectionState::security);
}

// Step 4: the security type the server chose.
void stepSecurity() {
    if (recvExact(headerBuffer, kSecurityWordSize)) return;
    switch (readBig32(headerBuffer)) {
    case securityTypeInvalid: {
        if (recvExact(headerBuffer, kSecurityWordSize)) return; // the reason's length
        // Its start is kept for the error page, the rest drained whatever its
        // announced length.
        const uint32_t length = readBig32(headerBuffer);
        const uint32_t kept = std::min(length, kReasonKept);
        uint8_t reason[kReasonKept];
        if (kept > 0 && recvExact(reason, static_cast<int32_t>(kept))) return;
        if (recvDiscard(length - kept)) return;
        fatalProtocolError(refusalText(reason, kept));
        return;
    }
    case securityTypeNone:
        if (sendClientInit()) return;
        advanceConnectionState(ConnectionState::security, ConnectionState::serverInit);
        return;
    case securityTypeVncAuth:
        advanceConnectionState(ConnectionState::security, ConnectionState::authenticate);
        return;
    default:
        fatalProtocolError("Unknown authentication scheme from server.");
        return;
    }
}

// Step 5: the DES answer to the challenge, then the server's verdict.
void stepAuthenticate() {
    if (recvExact(headerBuffer, kChallengeSize)) return;
    vncResponse(headerBuffer, serverTarget.password);
    if (sendExact(headerBuffer, kChallengeSize)) return;
    if (recvExact(headerBuffer, kSecurityWordSize)) return;
    const uint32_t result = readBig32(headerBuffer);
    switch (result) {
    case securityResultOk:
        if (sendClientInit()) return;
        advanceConnectionState(ConnectionState::authenticate, ConnectionState::serverInit);
        return;
    case securityResultFailed:
        fatalProtocolError("Authentication failed.");
        return;
    case securityResultTooMany:
        fatalProtocolError("Authentication failed - too many tries !");
        return;
    default:
        fatalProtocolError("Unknown authentication result.");
        return;
    }
}

// Step 6: ServerInit. The server's pixel format is not used: the client sets its own.
void stepServerInit() {
    if (recvExact(headerBuffer, kServerInitSize)) return;
    nativeSize.width = readBig16(headerBuffer);
    nativeSize.height = readBig16(headerBuffer + 2);
    // The remote screen's size is published only once it is accepted (the
    // scale step): meanwhile the last connection's picture may still be drawn.
    setScaleMessage[1] = 1;
    if (recvDiscard(readBig32(headerBuffer + kServerInitSize - 4))) return; // the name
    advanceConnectionState(ConnectionState::serverInit, ConnectionState::setPixelFormat);
}

int sendPixelFormat() {
    bool colour16 = session.settings.colour16() != 0;
    const uint8_t* format = colour16 ? clientPixelFormat16 : clientPixelFormat8;
    memset(setPixelFormatMessage, 0, 4); // the type and padding
    setPixelFormatMessage[0] = msgTypeSetPixelFormat;
    memcpy(setPixelFormatMessage + 4, format, kSetPixelFormatSize - 4);
    session.bytesPerPixel = static_cast<uint8_t>(format[0] / 8);
    return sendExact(setPixelFormatMessage, sizeof setPixelFormatMessage);
}

void stepPixelFormat() {
    if (sendPixelFormat()) return;
    advanceConnectionState(ConnectionState::setPixelFormat, ConnectionState::setEncodings);
}

int sendEncodings() {
    uint8_t message[kSetEncodingsMaxBytes];
    int length = buildSetEncodings(message);
    return sendExact(message, length);
}

void stepEncodings() {
    if (sendEncodings()) return;
    advanceConnectionState(ConnectionState::setEncodings, ConnectionState::setScale);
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

// Step 9: the geometry is complete before ready is published.
void stepScale() {
    if (chooseScaleAndFit(true)) return;
    session.remotePageStart = 0;
    session.localPageStart = 0;
    armRateMeasurement();
    if (session.viewerPage() < ViewerPage::connecting) platSleep(kBeforeViewerSleepMs);
    session.cursorKind = CursorKind::none;
    advanceConnectionState(ConnectionState::setScale, ConnectionState::ready);
}

// Steps 13 to 15: new settings applied to the live connection.
void stepResendEncodings() {
    session.settings.encodingIndex = session.pending.encodingIndex();
    session.settings.jpegQuality = session.pending.jpegQuality();
    session.settings.copyRect = session.pending.copyRect();
    session.settings.colour16 = session.pending.colour16();
    session.settings.optimiseFor = session.pending.optimiseFor();
    session.refreshPhase = RefreshPhase::fullDue;
    if (sendEncodings()) return;
    advanceConnectionState(ConnectionState::resendEncodings, ConnectionState::rescale);
}

void stepRescale() {
    session.settings.optimiseFor = session.pending.optimiseFor();
    session.settings.colour16 = session.pending.colour16();
    session.refreshPhase = RefreshPhase::fullDue;
    if (chooseScaleAndFit(false)) return;
    advanceConnectionState(ConnectionState::rescale, ConnectionState::resendPixelFormat);
}

void stepResendPixelFormat() {
    if (sendPixelFormat()) return;
    if (session.connectionState() == ConnectionState::resendPixelFormat) {
        TrafficCounters totals;
        readTraffic(&totals, nullptr);
        session.rateBaseline = totals.pixelsReceived.low;
        armRateMeasurement();
    }
    advanceConnectionState(ConnectionState::resendPixelFormat, ConnectionState::renegotiated);
}

// Dropped: the socket ends (the UI may only have shut it down) and the thread
// goes idle, unless the UI has meanwhile started a new connection.
void stepDropped() {
    endConnectionSocket(true);
    advanceConnectionState(ConnectionState::dropped, ConnectionState::idle);
    platSleep(kIdleSleepMs);
}
} // namespace

void connectionStep() {
    // clang-format off
    switch (session.connectionState.acquire()) {
    case ConnectionState::idle:               platSleep(kIdleSleepMs); break;
    case ConnectionState::dropped:            stepDropped(); break;
    case ConnectionState::openSocket:         stepSocket(); break;
    case ConnectionState::connect:            stepConnect(); break;
    case ConnectionState::socketOptions:      stepOptions(); break;
    case ConnectionState::protocolVersion:    stepVersion(); break;
    case ConnectionState::security:           stepSecurity(); break;
    case ConnectionState::authenticate:       stepAuthenticate(); break;
    case ConnectionState::serverInit:         stepServerInit(); break;
    case ConnectionState::setPixelFormat:     stepPixelFormat(); break;
    case ConnectionState::setEncodings:       stepEncodings(); break;
    case ConnectionState::setScale:           stepScale(); break;
    case ConnectionState::resendEncodings:    stepResendEncodings(); break;
    case ConnectionState::rescale:            stepRescale(); break;
    case ConnectionState::resendPixelFormat:  stepResendPixelFormat(); break;
    default:                                  messageLoopStep(); break; // connected
    }
    // clang-format on
    applyLinkFailure();
}

void connectionThreadMain() {
    setConnectionThread(true);
    session.connectionThreadAlive = 1;
    while (session.appRunning())
        connectionStep();
    const ConnectionState state = session.connectionState();
    if (hasSocket(state)) endConnectionSocket(mayBeConnected(state));
    session.connectionThreadAlive.release(0);
}

int startConnectionThread() {
    return platStartThread(connectionThreadMain);
}
