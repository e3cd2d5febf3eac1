#include "rfb/client_messages.h"

#include "net/rfb_numbers.h"
#include "net/wire.h"
#include "platform/platform.h"
#include "rfb/connection_end.h"
#include "rfb/cut_text.h"
#include "rfb/received_area.h"
#include "state/session_state.h"
#include "viewport/zoom_geometry.h"

#include <cstring>

namespace {
uint8_t requestMessage[kFramebufferUpdateRequestSize] = {msgTypeFramebufferUpdateRequest};
// Starts at a position no pointer has.
uint8_t pointerMessage[kPointerEventSize] = {msgTypePointerEvent, 0, 0xFF, 0xFF, 0xFF, 0xFF};
// Built whole, so that one send takes it.
uint8_t cutTextMessage[kClientCutTextHeaderSize + kCutTextLimit] = {msgTypeClientCutText};
uint32_t lastRequestTime = 0;
uint32_t lastPointerTime = 0;

constexpr uint32_t kOverdueRequestMs = 2000;
constexpr uint32_t kPointerRepeatMs = 500;
constexpr uint32_t kPointerMoveMs = 250;
constexpr uint32_t kFlushSide = 8192; // wider and taller than any remote screen

bool requestDue(uint32_t now) {
    if (!session.appRunning() || session.suspended() ||
        session.connectionState() != ConnectionState::ready ||
        session.transferState() != TransferState::none)
        return false;
    if (now - lastRequestTime <= session.settings.minRefreshMs() &&
        session.refreshPhase() != RefreshPhase::fullDue)
        return false;
    if (!session.updateOutstanding()) return true;
    bool moved =
        session.requestDue() || (session.settings.updateVisibleOnly() && session.viewportMoved());
    return moved && now - lastRequestTime > kOverdueRequestMs;
}

// The area to ask for: the visible part of the remote screen, or all of it.
void requestArea(int* x, int* y, int* w, int* h) {
    if (!session.settings.updateVisibleOnly()) {
        *x = 0, *y = 0, *w = session.remoteWidth(), *h = session.remoteHeight();
        return;
    }
    const RemoteArea area = visibleRemoteArea(sessionZoomGeometry());
    *x = area.x, *y = area.y, *w = area.width, *h = area.height;
}
// Whether the request for the area may be incremental: only where the frame
// buffer already holds the area as the server has it. Everything sent before
// a full refresh falls due (a new connection, a new size or pixel format) is
// forgotten.
bool incrementalFor(RefreshPhase phase, int x, int y, int w, int h) {
    const int width = session.remoteWidth(), height = session.remoteHeight();
    if (phase == RefreshPhase::fullDue || width != receivedAreaWidth() ||
        height != receivedAreaHeight())
        clearReceivedArea(width, height);
    return isIncremental(phase) && areaReceived(x, y, w, h);
}
} // namespace

void resetClientMessages() {
    uint32_t start = platTicks() - 1000;
    lastRequestTime = lastPointerTime = start;
    pointerMessage[1] = 0;
    putBig16(pointerMessage + 2, static_cast<uint32_t>(0xFFFF));
    putBig16(pointerMessage + 4, static_cast<uint32_t>(0xFFFF));
    clearReceivedArea(0, 0);
}

void requestUpdate() {
    uint32_t now = platTicks();
    // The server answers a whole-area request whole, so once no request is
    // outstanding, the areas asked for whole are held.
    if (!session.updateOutstanding()) markRequestedAreasReceived();
    if (!requestDue(now)) return;
    session.requestDue = 0;
    session.viewportMoved = 0;
    lastRequestTime = now;
    const RefreshPhase phase = session.refreshPhase();
    int x, y, w, h;
    requestArea(&x, &y, &w, &h);
    const bool incremental = incrementalFor(phase, x, y, w, h);
    requestMessage[1] = incremental ? 1 : 0;
    putBig16(requestMessage + 2, static_cast<uint32_t>(x)); // every value cut to 16 bits
    putBig16(requestMessage + 4, static_cast<uint32_t>(y));
    putBig16(requestMessage + 6, static_cast<uint32_t>(w));
    putBig16(requestMessage + 8, static_cast<uint32_t>(h));
    // The phase the answer is taken in is set before the request goes: a
    // server may answer, and the connection thread end that update, before
    // the send returns here.
    const RefreshPhase next =
        isIncremental(phase) ? RefreshPhase::normal : RefreshPhase::fullRequested;
    session.refreshPhase = next;
    if (sendUiMessage(requestMessage, sizeof requestMessage)) {
        RefreshPhase expected = next; // unless an abort has marked it since
        session.refreshPhase.value.compare_exchange_strong(expected, phase);
        return;
    }
    if (!incremental) noteWholeAreaRequested(x, y, w, h);
    session.updateOutstanding = 1;
}

bool pointerChanged(PointerPass* pass) {
    if (!session.appRunning() || session.suspended()) return false;
    if (!isIncremental(session.refreshPhase()) || session.transferState() != TransferState::none)
        return false;
    const ConnectionState state = session.connectionState();
    const uint8_t mask = session.buttonMask();
    const bool maskChanged = mask != pointerMessage[1];
    if (!(state == ConnectionState::ready || awaitsUi(state) ||
          (isConnected(state) && maskChanged)))
        return false;
    const int16_t px = session.pointerX(), py = session.pointerY();
    const uint32_t now = platTicks();
    const bool samePlace = pointerMessage[2] == static_cast<uint8_t>(px >> 8) &&
                           pointerMessage[3] == static_cast<uint8_t>(px) &&
                           pointerMessage[4] == static_cast<uint8_t>(py >> 8) &&
                           pointerMessage[5] == static_cast<uint8_t>(py);
    if (samePlace && !maskChanged && now - lastPointerTime <= kPointerRepeatMs) return false;
    *pass = PointerPass{now, state, mask, maskChanged, px, py};
    return true;
}

void sendPointerEvent(const PointerPass& pass) {
    putBig16(pointerMessage + 2, static_cast<uint32_t>(pass.x));
    putBig16(pointerMessage + 4, static_cast<uint32_t>(pass.y));
    if (!pass.maskChanged && !awaitsUi(pass.state) && pass.now - lastPointerTime <= kPointerMoveMs)
        return;
    pointerMessage[1] = pass.mask;
    if (sendUiMessage(pointerMessage, sizeof pointerMessage)) return;
    lastPointerTime = pass.now;
}

int sendPointerButtons(uint8_t extra) {
    uint8_t message[kPointerEventSize];
    memcpy(message, pointerMessage, sizeof message);
    message[1] = static_cast<uint8_t>(pointerMessage[1] | extra);
    return sendUiMessage(message, sizeof message);
}

int sendKeyEvent(uint32_t keysym, bool down) {
    uint8_t message[kKeyEventSize] = {msgTypeKeyEvent, static_cast<uint8_t>(down ? 1 : 0)};
    putBig32(message + 4, keysym);
    return sendUiMessage(message, sizeof message);
}

int sendClientCutText(const char* text, int length) {
    const int count =
        utf8ToLatin1(text, length, cutTextMessage + kClientCutTextHeaderSize, kCutTextLimit);
    putBig32(cutTextMessage + 4, static_cast<uint32_t>(count)); // after 3 bytes of padding
    return sendUiMessage(cutTextMessage, kClientCutTextHeaderSize + count);
}

int sendFlushRequest() {
    uint8_t message[kFramebufferUpdateRequestSize] = {msgTypeFramebufferUpdateRequest, 0};
    putBig16(message + 6, kFlushSide); // at 0, 0, not incremental
    putBig16(message + 8, kFlushSide);
    return sendUiMessage(message, sizeof message);
}
