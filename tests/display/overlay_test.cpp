// What RefreshView draws over the view, and presenting to display memory in
// every orientation the handheld's memory may have.
#include "decode/cursor_shape.h"
#include "decode/frame_buffer.h"
#include "display/display_layout.h"
#include "display/overlays.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "input/input_state.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "shell/refresh_view.h"
#include "shell/window_procedure.h"
#include "state/session_state.h"
#include "tests/display/view_setup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
uint16_t surfaceAt(int x, int y) {
    return ScreenSurface[y * session.deviceWidth() + x];
}

TEST(MiniMap, SizeShapeAndClampedInset) {
    setUpView({.remoteWidth = 1280, .remoteHeight = 1024, .zoomMode = ZoomMode::noZoom});
    fillNoise(1);
    input.miniMapInsetX = 1000; // more than the screen allows
    input.miniMapInsetY = 10;
    RefreshView();
    EXPECT_EQ(miniMap.miniMapWidth, 77);  // sqrt(96,000) rounds to 310
    EXPECT_EQ(miniMap.miniMapHeight, 62); // sqrt(61,440) rounds to 248
    EXPECT_EQ(miniMap.miniMapLeft, 0);
    EXPECT_EQ(input.miniMapInsetX, 320 - 77);
    EXPECT_EQ(miniMap.miniMapTop, 240 - 10 - 62);
    EXPECT_EQ(miniMap.miniMapVisible, 1);
    EXPECT_EQ(surfaceAt(0, 168), 0); // the frame
    EXPECT_EQ(surfaceAt(76, 229), 0);
    EXPECT_EQ(surfaceAt(1, 169), FrameBuffer[0]); // the inside starts at remote (0, 0)
}

TEST(MiniMap, ShownOnlyWhenTheViewIsWellLargerThanTheScreen) {
    struct Case {
        const char* what;
        int width, height;
        ZoomMode mode;
        bool shown;
    } cases[] = {
        {"full screen: never", 1280, 1024, ZoomMode::fullScreen, false},
        {"NO ZOOM, 401 x 300: 5w < 4W", 401, 300, ZoomMode::noZoom, true},
        {"NO ZOOM, 400 x 300: 5w = 4W", 400, 300, ZoomMode::noZoom, false},
        {"half view of 1280 x 1024", 1280, 1024, ZoomMode::zoom, true},
        {"double view of 200 x 150: 5w = 8W", 200, 150, ZoomMode::zoom, false},
        {"double view of 201 x 150", 201, 150, ZoomMode::zoom, true},
    };
    for (const Case& c : cases) {
        setUpView({.remoteWidth = c.width, .remoteHeight = c.height, .zoomMode = c.mode});
        RefreshView();
        EXPECT_EQ(miniMap.miniMapVisible != 0, c.shown) << c.what;
    }
}

// The remote shapes at the frame buffer's limits, on both devices, in every
// mode and with the map dragged to each corner: the map stays on the screen,
// is drawn where the stylus finds it, and nothing past the device's rows is
// written (the lo-res device leaves most of the surface as a guard).
TEST(MiniMap, StaysOnTheScreenForEveryShapeTheFrameBufferHolds) {
    struct Size {
        int width, height;
    };
    struct Case {
        const char* what;
        int width, height;
        Size loRes, hiRes;    // the map's size
        bool everyPannedMode; // else only where the view is well larger than the screen
    } cases[] = {
        {"widest", 16384, 240, {320, 8}, {640, 16}, true},
        {"tallest", 320, 16384, {9, 240}, {19, 480}, true},
        {"largest", 3840, 2160, {92, 52}, {184, 104}, true},
        {"wide, fits on hi-res", 4096, 320, {247, 19}, {495, 38}, true},
        {"square", 2880, 2880, {69, 69}, {138, 138}, true},
        {"smallest", 320, 240, {80, 60}, {160, 120}, false},
    };
    constexpr int32_t kFar = 1 << 20;
    const struct { int32_t x, y; } insets[] = {{0, 0}, {kFar, kFar}, {-kFar, kFar}, {kFar, -kFar}};
    constexpr uint16_t kGuard = 0x1234; // what setUpView fills the surface with
    for (const Case& c : cases)
        for (bool hiRes : {false, true})
            for (ZoomMode mode : {ZoomMode::fullScreen, ZoomMode::noZoom, ZoomMode::zoom})
                for (const auto& inset : insets) {
                    SCOPED_TRACE(testing::Message() << c.what << (hiRes ? ", hi-res" : ", lo-res")
                                                    << ", mode " << static_cast<int>(mode)
                                                    << ", inset " << inset.x << ", " << inset.y);
                    setUpView({.remoteWidth = c.width,
                               .remoteHeight = c.height,
                               .hiRes = hiRes,
                               .zoomMode = mode});
                    fillNoise(3);
                    input.miniMapInsetX = inset.x;
                    input.miniMapInsetY = inset.y;
                    RefreshView();
                    const int dw = session.deviceWidth(), dh = session.deviceHeight();
                    int written = 0;
                    for (int i = dw * dh; i < kSurfacePixels; ++i)
                        written += ScreenSurface[i] != kGuard;
                    EXPECT_EQ(written, 0);
                    const MiniMap m = miniMap;
                    if (mode == ZoomMode::fullScreen) {
                        EXPECT_EQ(m.miniMapVisible, 0);
                        continue;
                    }
                    if (!c.everyPannedMode && !m.miniMapVisible) continue;
                    ASSERT_EQ(m.miniMapVisible, 1);
                    const Size want = hiRes ? c.hiRes : c.loRes;
                    EXPECT_EQ(m.miniMapWidth, want.width);
                    EXPECT_EQ(m.miniMapHeight, want.height);
                    ASSERT_GE(m.miniMapLeft, 0);
                    ASSERT_GE(m.miniMapTop, 0);
                    ASSERT_LE(m.miniMapLeft + m.miniMapWidth, dw);
                    ASSERT_LE(m.miniMapTop + m.miniMapHeight, dh);
                    EXPECT_EQ(surfaceAt(m.miniMapLeft, m.miniMapTop), 0); // the frame's corners
                    EXPECT_EQ(surfaceAt(m.miniMapLeft + m.miniMapWidth - 1,
                                        m.miniMapTop + m.miniMapHeight - 1),
                              0);
                    EXPECT_EQ(dw - input.miniMapInsetX - m.miniMapWidth, m.miniMapLeft);
                    // A press on the middle of the map as drawn is a press on the map.
                    const int scale = hiRes ? 2 : 1;
                    const int pageX = (m.miniMapLeft + m.miniMapWidth / 2) / scale;
                    const int pageY = (m.miniMapTop + m.miniMapHeight / 2) / scale;
                    windowProcedure(PlatEvent{kEventStylusDown, pageX, pageY, 0, 0, false, 0});
                    EXPECT_EQ(input.miniMapPress, 1);
                }
}

TEST(KeyboardPanel, CoversTheMapAndTheKeypad) {
    for (bool colour565 : {true, false}) {
        setUpView({.remoteWidth = 1280,
                   .remoteHeight = 1024,
                   .colour565 = colour565,
                   .zoomMode = ZoomMode::noZoom,
                   .keyboardShown = true});
        session.settings.keypadShown = 1;
        RefreshView();
        EXPECT_EQ(miniMap.miniMapVisible, 0);
        EXPECT_EQ(surfaceAt(0, 140), colour565 ? 0xE71C : 0x739C);
        EXPECT_EQ(surfaceAt(319, 239), colour565 ? 0xE71C : 0x739C);
        EXPECT_NE(surfaceAt(0, 139), colour565 ? 0xE71C : 0x739C);
    }
}

// A keypad picture whose every pixel says where it is: red column, green row.
std::vector<uint8_t> keypadPicture() {
    std::vector<uint8_t> rgb(186 * 12 * 3);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 186; ++x) {
            uint8_t* p = &rgb[(y * 186 + x) * 3];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = 200;
        }
    return rgb;
}

TEST(KeypadStrip, ClippedAtEveryEdgeAndDoubledOnHiRes) {
    std::vector<uint8_t> picture = keypadPicture();
    KeypadStrip = picture.data();
    struct Case {
        const char* what;
        bool hiRes;
        int keypadX, keypadY;
        int probeX, probeY; // a device pixel on the strip, and its strip pixel
        int stripX, stripY;
    } cases[] = {
        {"whole", false, 50, 100, 60, 105, 10, 5},
        {"off the left edge", false, -178, 0, 0, 0, 178, 0},
        {"off the right edge", false, 300, 228, 319, 239, 19, 11},
        {"hi-res: 2 x 2 blocks", true, 10, 20, 41, 45, 10, 2},
        {"hi-res, dragged past the right and bottom edges", true, 300, 230, 639, 479, 19, 9},
    };
    for (const Case& c : cases) {
        setUpView({.remoteWidth = 800,
                   .remoteHeight = 600,
                   .hiRes = c.hiRes,
                   .zoomMode = ZoomMode::noZoom});
        session.settings.keypadShown = 1;
        input.keypadX = c.keypadX;
        input.keypadY = c.keypadY;
        RefreshView();
        const uint8_t* p = &picture[(c.stripY * 186 + c.stripX) * 3];
        EXPECT_EQ(surfaceAt(c.probeX, c.probeY), (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3))
            << c.what;
    }
    KeypadStrip = nullptr;
}

TEST(KeypadStrip, TappedKeyIsShadedForATenthOfASecond) {
    std::vector<uint8_t> picture(186 * 12 * 3, 0xFF);
    KeypadStrip = picture.data();
    setUpView({.remoteWidth = 800, .remoteHeight = 600, .zoomMode = ZoomMode::noZoom});
    session.settings.keypadShown = 1;
    input.keypadX = 20;
    input.keypadY = 50;
    input.lastKeypadHit = 3; // KP_1, x 34..44
    input.lastKeypadHitTick = platTicks();
    RefreshView();
    EXPECT_EQ(surfaceAt(20 + 34, 51), 0x7BEF); // halved white
    EXPECT_EQ(surfaceAt(20 + 43, 60), 0x7BEF); // the 10 x 10 block's far corner
    EXPECT_EQ(surfaceAt(20 + 44, 51), 0xFFFF); // just outside it
    EXPECT_EQ(surfaceAt(20 + 34, 50), 0xFFFF);
    EXPECT_EQ(input.lastKeypadHit, 3);
    input.lastKeypadHitTick = platTicks() - 101;
    RefreshView();
    EXPECT_EQ(input.lastKeypadHit, 0);
    input.lastKeypadHit = 15; // a drag handle: never shaded
    RefreshView();
    EXPECT_EQ(surfaceAt(20 + 178, 51), 0xFFFF);
    KeypadStrip = nullptr;
}

TEST(StatusIcons, TransparentColoursAreExact) {
    std::vector<uint8_t> link(70 * 35 * 3, 0), busy(192 * 25 * 3, 0);
    auto put = [](std::vector<uint8_t>& picture, int width, int x, int y, uint8_t r, uint8_t g,
                  uint8_t b) {
        uint8_t* p = &picture[(y * width + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    for (int frame = 0; frame < 2; ++frame) {
        put(link, 70, frame * 35, 0, 0, 255, 1);     // transparent
        put(link, 70, frame * 35 + 1, 0, 1, 255, 0); // drawn
    }
    put(busy, 192, 0, 0, 128, 128, 0); // drawn
    put(busy, 192, 1, 0, 129, 128, 0); // transparent
    LinkIcon = link.data();
    BusyAnimation = busy.data();
    setUpView({.remoteWidth = 800, .remoteHeight = 600, .zoomMode = ZoomMode::noZoom});
    fillNoise(2);
    RefreshView();
    std::vector<uint16_t> view(ScreenSurface, ScreenSurface + kSurfacePixels);
    auto under = [&](int x, int y) { return view[y * 320 + x]; };

    session.busyIconShown = 1;
    session.slowUpdate = 1; // the waiting icon wins
    const uint8_t frameBefore = waitingFrame;
    RefreshView();
    EXPECT_EQ(surfaceAt(282, 3), under(282, 3));
    EXPECT_EQ(surfaceAt(283, 3), (1 >> 3) << 11 | (255 >> 2) << 5);
    EXPECT_EQ(static_cast<uint8_t>(waitingFrame - frameBefore), 1);

    session.busyIconShown = 0;
    busyFrame = 0;
    RefreshView();
    EXPECT_EQ(surfaceAt(295, 1), 0x8400); // grey (128, 128, 0)
    EXPECT_EQ(surfaceAt(296, 1), under(296, 1));
    EXPECT_EQ(busyFrame, 1);
    LinkIcon = BusyAnimation = nullptr;
}

// A server cursor of one row: which pixels it draws and outlines in black.
TEST(Cursor, ServerPicturesAreOutlinedByKind) {
    struct Case {
        const char* what;
        int kind;
        uint8_t mask;
        int x;            // screen column of the hot spot, 0
        const char* want; // per screen column 0..9: '.' unchanged, '0' black, 'P' the picture
    } cases[] = {
        {"opaque: black before and after every run", 2, 0xFF, 1, ".0PP0P0..."},
        {"masked: black before the first run only", 1, 0x6C, 1, ".0PP.PP..."},
        {"clipped at the left edge: no outline left of it", 2, 0xFF, -1, "PP0P0....."},
    };
    const uint16_t pixels[8] = {0, 0x1111, 0x2222, 0, 0x3333, 0, 0, 0};
    for (const Case& c : cases) {
        setUpView({.remoteWidth = 800, .remoteHeight = 600, .zoomMode = ZoomMode::noZoom});
        cursorShape.cursorWidth = 8;
        cursorShape.cursorHeight = 1;
        cursorShape.cursorHotX = cursorShape.cursorHotY = 0;
        memcpy(cursorShape.cursorPixels, pixels, sizeof pixels);
        uint16_t masked[8] = {0, 0x1111, 0x2222, 0x4444, 0x3333, 0x5555, 0, 0};
        if (c.kind == 1) memcpy(cursorShape.cursorPixels, masked, sizeof masked);
        cursorShape.cursorMask[0] = c.mask;
        session.cursorKind = static_cast<CursorKind>(c.kind);
        std::fill_n(ScreenSurface, 320, 0x7777);
        DrawCursor(c.x, 0);
        std::string got;
        for (int x = 0; x < 10; ++x) {
            uint16_t v = ScreenSurface[x];
            got += v == 0x7777 ? '.' : v == 0 ? '0' : 'P';
        }
        EXPECT_EQ(got, c.want) << c.what;
    }
    session.cursorKind = CursorKind::none;
}

TEST(Cursor, BuiltInArrowOnlyJustAfterInput) {
    std::vector<uint8_t> arrow(12 * 21, 0);
    arrow[0] = 255;
    arrow[1] = 32;
    PointerArrow = arrow.data();
    setUpView({.remoteWidth = 800, .remoteHeight = 600, .zoomMode = ZoomMode::noZoom});
    session.cursorKind = CursorKind::none;
    std::fill_n(ScreenSurface, 320, 0x7777);
    input.lastInputTick = platTicks() - 600;
    DrawCursor(5, 0);
    EXPECT_EQ(ScreenSurface[5], 0x7777);
    inputJustNow();
    DrawCursor(5, 0);
    EXPECT_EQ(ScreenSurface[5], 0xFFE0);
    EXPECT_EQ(ScreenSurface[6], 0);
    EXPECT_EQ(ScreenSurface[7], 0x7777);
    PointerArrow = nullptr;
}

TEST(Cursor, HiddenUnderTheKeyboardPanelWhenOnlyTheVisibleAreaIsUpdated) {
    std::vector<uint8_t> arrow(12 * 21, 255);
    PointerArrow = arrow.data();
    for (int updateVisibleOnly : {1, 0}) {
        setUpView({.remoteWidth = 320,
                   .remoteHeight = 240,
                   .zoomMode = ZoomMode::noZoom,
                   .keyboardShown = true});
        std::fill_n(FrameBuffer, 320 * 240, 0x0101);
        session.settings.updateVisibleOnly = updateVisibleOnly;
        session.pointerX = 10;
        session.pointerY = 140; // the panel's top row
        inputJustNow();
        ComposeView();
        EXPECT_EQ(surfaceAt(10, 140) == 0xFFE0, updateVisibleOnly == 0) << updateVisibleOnly;
    }
    PointerArrow = nullptr;
}

// Display memory shaped as on a handheld held upright (portrait) or on its
// side (landscape); where logical pixel (x, y) must land in it.
struct Orientation {
    const char* what;
    bool hiRes, portrait, inverted;
};
int64_t memoryIndex(const Orientation& o, int x, int y) {
    const int w = o.hiRes ? 640 : 320, h = o.hiRes ? 480 : 240;
    if (o.inverted) {
        x = w - 1 - x;
        y = h - 1 - y;
    }
    // Portrait memory is h pixels wide; the picture's x runs up from its bottom row.
    return o.portrait ? static_cast<int64_t>(w - 1 - x) * h + y : static_cast<int64_t>(y) * w + x;
}

TEST(Present, SurfaceLandsTurnedAndOnlyChangesAreWritten) {
    const Orientation cases[] = {
        {"lo-res landscape", false, false, false},
        {"lo-res portrait", false, true, false},
        {"lo-res portrait, inverted", false, true, true},
        {"hi-res portrait", true, true, false},
        {"hi-res portrait, inverted", true, true, true},
        {"hi-res landscape, inverted", true, false, true},
    };
    for (const Orientation& o : cases) {
        SCOPED_TRACE(o.what);
        setUpView({.hiRes = o.hiRes});
        const int w = session.deviceWidth(), h = session.deviceHeight();
        headlessSetDisplay(w, h, o.portrait, true);
        PlatDisplayProperties properties;
        platDisplayProperties(&properties);
        ASSERT_EQ(chooseDisplayLayout(properties, w, h), 0);
        EXPECT_EQ((display.displayFlags & 2) != 0, !o.portrait);
        if (o.inverted) turnDisplayLayout(w, h);
        std::fill_n(display.shadowPicture, kSurfacePixels, 0x8000);
        // Never 0x8000, which the shadow starts as and so is taken as written.
        for (int i = 0; i < w * h; ++i)
            ScreenSurface[i] = static_cast<uint16_t>((static_cast<uint32_t>(i) * 7919u) & 0x7FFF);
        PresentSurface();
        const uint16_t* memory = headlessDisplayMemory();
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += memory[memoryIndex(o, x, y)] != ScreenSurface[y * w + x];
        EXPECT_EQ(wrong, 0);
        // A second present of the same surface writes nothing; one change, one pixel.
        uint16_t* writable = headlessDisplayMemory();
        std::fill_n(writable, w * h, 0x5A5A);
        ScreenSurface[3 * w + 2] ^= 1;
        PresentSurface();
        int written = 0;
        for (int i = 0; i < w * h; ++i)
            written += memory[i] != 0x5A5A;
        EXPECT_EQ(written, 1);
        EXPECT_EQ(memory[memoryIndex(o, 2, 3)], ScreenSurface[3 * w + 2]);
    }
}

TEST(Present, NothingIsWrittenWhileTheDisplayIsUnavailable) {
    setUpView({});
    headlessSetDisplay(320, 240, true, true);
    PlatDisplayProperties properties;
    platDisplayProperties(&properties);
    ASSERT_EQ(chooseDisplayLayout(properties, 320, 240), 0);
    std::fill_n(display.shadowPicture, kSurfacePixels, 0x8000);
    headlessSetDisplayAvailable(false);
    PresentSurface();
    headlessSetDisplayAvailable(true);
    EXPECT_EQ(display.shadowPicture[0], 0x8000); // so the next present writes everything
}

TEST(DisplayLayout, SizesThePictureCannotLieOnAreRefused) {
    struct Case {
        const char* what;
        PlatDisplayProperties properties;
        int result;
    } cases[] = {
        {"portrait 240 x 320", {240, 320, 2, 480, 0x80}, 0},
        {"landscape 5-5-5", {320, 240, 2, 640, 0x40}, 0},
        {"a 400 x 300 display", {400, 300, 2, 800, 0x80}, -1},
        {"no direct format bit", {240, 320, 2, 480, 0x00}, -1},
    };
    for (const Case& c : cases) {
        display.displayFlags = 0xFFFF;
        EXPECT_EQ(chooseDisplayLayout(c.properties, 320, 240), c.result) << c.what;
    }
}
} // namespace
