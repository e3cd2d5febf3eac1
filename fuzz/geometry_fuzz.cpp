// The remote-screen page under geometry a server chooses: its sizes from
// ServerInit, the scale choice and type 4 resizes (also sizes the client
// refuses, and each field seen on its own as the UI thread may see it while
// the connection thread writes them), its cursor picture, and everything the
// user moves over it: zoom mode, keyboard panel, keypad, pan, the miniature
// map, the stylus. Passes draw through the page dispatcher as the main loop
// does: the view, the lens, the cursor, the map, the keypad, the icons and
// the copy to display memory.
//
// Input layout:
//   byte 0     bit 0 hi-res device, bit 1 a 5-5-5 display, bit 2 8-bit cursor pixels
//   bytes 1-8  the server's cursor rectangle: width, height (a byte each),
//              hot spot x and y (big-endian 16 bits), pixel seed, mask seed
//   then       steps of kStepSize bytes: the step (low nibble; the high nibble
//              marks which of the step's field writes a pass follows) and
//              four argument bytes
// Passes are planned as the program plans them: after a damage step and no
// other change, only the changed area is drawn.
// A pass draws only where a step asks for one, and once after the last step:
// a pass is a whole screen of pixels, so each input draws at most kMaxPasses.
#include "decode/cursor_shape.h"
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "display/display_layout.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "fuzz/fuzz_connection.h"
#include "input/input_state.h"
#include "input/keys.h"
#include "net/rfb_numbers.h"
#include "net/transport.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "shell/main_loop.h"
#include "shell/page_dispatcher.h"
#include "shell/pass_plan.h"
#include "shell/window_procedure.h"
#include "state/frame_damage.h"
#include "state/session_state.h"
#include "viewport/geometry.h"
#include "viewport/viewport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
constexpr size_t kHeaderSize = 9, kStepSize = 5;
constexpr int kMaxPasses = 3;
constexpr int kRawWidth = 320, kRawHeight = 240; // stylus positions the window reports

enum HeaderBit : uint8_t { kHiRes = 1, kDisplay555 = 2, kCursor8Bit = 4 };

enum Step : uint8_t {
    kServerInit,  // native width, height: kept for the scale choice, as ServerInit does
    kScaleAndFit, // optimiseFor, scaling off: the handshake's scale choice on the native size
    kResize,      // width, height: a type 4 resize
    kZoomMode,    // mode (3: a value no menu offers), recentre
    kToggles,     // panel, keypad, lens, icons, cursor flags; the keypad key last hit
    kPan,         // viewX, viewY (16 bits: any origin an earlier geometry left)
    kMapInset,    // miniMapInsetX, miniMapInsetY (signed 16 bits)
    kPointer,     // pointerX, pointerY (signed 16 bits)
    kKeypad,      // keypadX, keypadY (signed 16 bits)
    kStylus,      // down / move / up, raw x (9 bits), raw y
    kTicks,       // milliseconds to move the clock on
    kEdgeScroll,  // one edge-scrolling step
    kPass,        // one redraw
    kDamage,      // x, y, width, height (a byte each, times 16 for x and y): the server
                  // writes that area, as a rectangle would, so the next pass draws it alone
    kStepCount
};

enum ToggleBit : uint8_t {
    kKeyboard = 1,
    kKeypadShown = 2,
    kVisibleOnly = 4,
    kMagnify = 8,
    kInvert = 16,
    kBusy = 32,
    kSlow = 64,
    kNoCursor = 128
};

// What ServerInit said, for the scale choice.
int nativeWidth, nativeHeight;
CursorKind decodedCursor;
// A pass between field writes when the step's mask says so.
uint8_t passMask;
int writeIndex;
int passes;

void pass() {
    session.viewerPage = ViewerPage::remoteScreen;
    session.screenState = ScreenState::viewer;
    dispatchPages(0);
}

// A pass a step asks for; the one after the last step is always drawn.
void askedPass() {
    if (passes >= kMaxPasses - 1) return;
    ++passes;
    pass();
}

void written() {
    if (passMask & (1 << writeIndex++)) askedPass();
}

int u16(const uint8_t* p) {
    return p[0] << 8 | p[1];
}
int16_t s16(const uint8_t* p) {
    return static_cast<int16_t>(u16(p));
}

void device(bool hiRes, bool colour565) {
    static int shown = -1;
    const int key = hiRes * 2 + colour565;
    const int w = hiRes ? 640 : 320, h = hiRes ? 480 : 240;
    if (key != shown) { // a new display costs more than the rest of an input
        fillColourTables(colour565);
        headlessSetDisplay(w, h, false, colour565);
        PlatDisplayProperties properties;
        platDisplayProperties(&properties);
        if (chooseDisplayLayout(properties, w, h) != 0) __builtin_trap();
        shown = key;
    }
    // chooseDisplayLayout's flags and steps survive the session's reset.
    session.hiRes = hiRes;
    session.deviceWidth = w;
    session.deviceHeight = h;
    session.panelHeight = hiRes ? 200 : 100; // as start-up sets it
}

// The RichCursor rectangle through its decoder, its bytes made from two seeds.
void decodeCursor(const uint8_t* header, bool eightBit) {
    static uint8_t stream[kCursorMaxPixels * 2 + kCursorMaskBytes];
    const uint32_t width = header[0], height = header[1];
    const uint32_t bpp = eightBit ? 1 : 2;
    const uint64_t wanted =
        static_cast<uint64_t>(width) * height * bpp + height * ((width + 7) / 8);
    const size_t count = wanted < sizeof stream ? static_cast<size_t>(wanted) : sizeof stream;
    const uint8_t pixelSeed = header[6], maskSeed = header[7];
    const size_t pixelBytes = static_cast<size_t>(width) * height * bpp;
    uint32_t x = pixelSeed;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        if (i < pixelBytes) {
            // Seeds below 0x80 give runs of zero pixels, which opaque cursors leave out.
            stream[i] = pixelSeed & 0x80 ? static_cast<uint8_t>(x >> 16)
                                         : (i / bpp % 3 == 0 ? 0 : pixelSeed);
        } else {
            const int turn = static_cast<int>(i % 8);
            stream[i] = static_cast<uint8_t>(maskSeed << turn | maskSeed >> (8 - turn));
        }
    }
    openFuzzConnection(stream, count, ConnectionState::handlingMessage);
    session.bytesPerPixel = static_cast<uint8_t>(bpp);
    rectHeader = {static_cast<int16_t>(u16(header + 2)), static_cast<int16_t>(u16(header + 4)),
                  static_cast<int16_t>(width), static_cast<int16_t>(height),
                  pseudoEncodingRichCursor};
    decodeRichCursor();
    decodedCursor = session.cursorKind();
    endConnectionSocket(true);
    takeLinkFailure();
}

// The handshake's writes after ServerInit, in the connection's order.
void scaleAndFit(const uint8_t* a) {
    const bool scalingOff = a[1] & 1;
    const int s = chooseScaleFactor(nativeWidth, nativeHeight, a[0] % 3, scalingOff);
    const int w = nativeWidth / s, h = nativeHeight / s;
    if (!remoteSizeAcceptable(w, h)) return; // the error page, drawn over this picture
    session.remoteWidth = static_cast<int16_t>(w);
    written();
    session.remoteHeight = static_cast<int16_t>(h);
    written();
    computeFitParameters(w, h);
    written();
    applyZoomResetRule();
}

// A type 4 resize's writes, in the message loop's order.
void resize(const uint8_t* a) {
    const int w = u16(a), h = u16(a + 2);
    if (!remoteSizeAcceptable(w, h)) return;
    session.viewX = 0;
    session.viewY = 0;
    computeFitParameters(w, h);
    written();
    session.remoteWidth = static_cast<int16_t>(w);
    written();
    session.remoteHeight = static_cast<int16_t>(h);
    written();
    applyZoomResetRule();
}

void toggles(const uint8_t* a) {
    session.settings.keyboardShown = (a[0] & kKeyboard) != 0;
    session.settings.keypadShown = (a[0] & kKeypadShown) != 0;
    session.settings.updateVisibleOnly = (a[0] & kVisibleOnly) != 0;
    session.settings.magnify = (a[0] & kMagnify) != 0;
    session.settings.invertScreen = (a[0] & kInvert) != 0;
    session.busyIconShown = (a[0] & kBusy) != 0;
    session.slowUpdate = (a[0] & kSlow) != 0;
    session.cursorKind = a[0] & kNoCursor ? CursorKind::none : decodedCursor;
    input.lastKeypadHit = a[1] % 16;
    input.lastKeypadHitTick = platTicks();
}

void damage(const uint8_t* a) {
    const int x = a[0] * 16, y = a[1] * 16, w = a[2], h = a[3];
    const int width = session.remoteWidth(), height = session.remoteHeight();
    for (int r = y; r < std::min(y + h, height); ++r)
        for (int c = x; c < std::min(x + w, width); ++c)
            FrameBuffer[r * width + c] = static_cast<uint16_t>(r * 31 + c);
    markFrameDamage(x, y, w, h);
}

void stylus(const uint8_t* a) {
    static constexpr int32_t kTypes[] = {kEventStylusDown, kEventStylusMove, kEventStylusUp};
    const int x = (a[1] | (a[2] & 1) << 8) % kRawWidth, y = a[3] % kRawHeight;
    windowProcedure(PlatEvent{kTypes[a[0] % 3], x, y, 0, 0, false, 0});
}

void runStep(uint8_t step, const uint8_t* a) {
    switch (step % kStepCount) {
    case kServerInit:
        // Only kept for the scale choice: the size is published once accepted.
        nativeWidth = u16(a);
        nativeHeight = u16(a + 2);
        break;
    case kScaleAndFit:
        scaleAndFit(a);
        break;
    case kResize:
        resize(a);
        break;
    case kZoomMode:
        session.settings.zoomMode = static_cast<ZoomMode>(a[0] % 4);
        if (a[1] & 1) recentreViewport();
        break;
    case kToggles:
        toggles(a);
        break;
    case kPan:
        session.viewX = u16(a);
        session.viewY = u16(a + 2);
        break;
    case kMapInset:
        input.miniMapInsetX = s16(a);
        input.miniMapInsetY = s16(a + 2);
        break;
    case kPointer:
        session.pointerX = s16(a);
        session.pointerY = s16(a + 2);
        break;
    case kKeypad:
        input.keypadX = s16(a);
        input.keypadY = s16(a + 2);
        break;
    case kStylus:
        stylus(a);
        break;
    case kTicks:
        headlessAdvanceTicks(static_cast<uint32_t>(u16(a)));
        break;
    case kEdgeScroll:
        edgeScroll();
        break;
    case kPass:
        askedPass();
        break;
    case kDamage:
        damage(a);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        if (loadPictures() != 0) __builtin_trap();
        headlessFreezeTicks(true); // the lens and the arrow by the steps' clock alone
        return true;
    }();
    (void)ready;
    if (size < kHeaderSize) return 0;
    decodeCursor(data + 1, data[0] & kCursor8Bit); // a fresh session record first
    device(data[0] & kHiRes, !(data[0] & kDisplay555));
    input = InputState{};
    keyState = KeyState{};
    miniMap = MiniMap{};
    nativeWidth = nativeHeight = 0;
    passes = 0;
    takeFrameDamage();
    takeCursorChanged();
    notePassInput(); // each input starts from a whole pass, whatever the last one left
    session.connectionState = ConnectionState::idle; // keys typed go nowhere
    session.appRunning = 0;
    for (uint32_t i = 0; i < kFrameBufferPixels; i += 97)
        FrameBuffer[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    for (size_t at = kHeaderSize; at + kStepSize <= size; at += kStepSize) {
        passMask = data[at] >> 4;
        writeIndex = 0;
        runStep(data[at] & 15, data + at + 1);
    }
    pass();
    return 0;
}
