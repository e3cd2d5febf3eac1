#include "rfb/clipboard.h"

#include "platform/platform.h"
#include "rfb/client_messages.h"
#include "rfb/cut_text.h"
#include "state/cut_text_handoff.h"
#include "state/session_state.h"

namespace {
// UI only: the desktop side of a text, the server's on its way to the
// clipboard or the clipboard's on its way to the server.
char utf8Text[kCutTextUtf8Size];

// What the clipboard last held when a text crossed, either way: a 64-bit
// FNV-1a hash and the length of its UTF-8. The same again is not sent, so
// that the server's own text does not go back to it at the next focus.
struct Fingerprint {
    uint64_t hash = 0;
    int length = -1; // nothing crossed yet
    bool operator==(const Fingerprint&) const = default;
};
Fingerprint crossed;
bool offered = false;

Fingerprint fingerprintOf(const char* text, int length) {
    uint64_t hash = 0xCBF29CE484222325u;
    for (int i = 0; i < length; ++i)
        hash = (hash ^ static_cast<uint8_t>(text[i])) * 0x100000001B3u;
    return {hash, length};
}

bool canSend() {
    const ConnectionState state = session.connectionState();
    return session.appRunning() && isConnected(state) && !isRenegotiating(state) &&
           session.transferState() == TransferState::none;
}

// The clipboard's text into utf8Text, cut to the buffer at a whole character;
// its length, or -1 when there is none.
int readClipboard() {
    const int whole = platGetClipboardText(utf8Text, kCutTextUtf8Size);
    if (whole <= 0) return -1;
    if (whole < kCutTextUtf8Size) return whole;
    return utf8WholeLength(utf8Text, kCutTextUtf8Size - 1);
}

void deliverServerText() {
    CutText taken;
    if (!takeCutText(&taken)) return;
    const int length = latin1ToUtf8(taken.text, taken.length, utf8Text, kCutTextUtf8Size);
    if (length == 0 || platSetClipboardText(utf8Text) != 0) return;
    crossed = fingerprintOf(utf8Text, length);
}

// unchangedToo: sent even when the server has the text already.
int sendClipboard(bool unchangedToo) {
    const int length = readClipboard();
    if (length <= 0) return -1;
    const Fingerprint now = fingerprintOf(utf8Text, length);
    if (!unchangedToo && now == crossed) return 0;
    if (sendClientCutText(utf8Text, length) != 0) return -1;
    crossed = now;
    return 0;
}
} // namespace

void clipboardPass() {
    deliverServerText();
    if (!offered || !canSend()) return;
    offered = false;
    sendClipboard(false);
}

void offerClipboardToServer() {
    offered = true;
}

int sendClipboardToServer() {
    if (!canSend()) return -1;
    return sendClipboard(true);
}

void resetClipboard() {
    crossed = Fingerprint{};
    offered = false;
    resetCutTextHandoff();
}
