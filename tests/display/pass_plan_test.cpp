// Passes that draw only what changed: a pass after the server changed an area
// must leave the surface and display memory exactly as a whole pass would,
// in every mode and overlay arrangement, and a pass with nothing changed must
// draw and show nothing.
#include "decode/cursor_shape.h"
#include "decode/frame_buffer.h"
#include "display/display_layout.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "input/button_map.h"
#include "input/input_state.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "shell/page_dispatcher.h"
#include "shell/pass_plan.h"
#include "state/frame_damage.h"
#include "state/session_state.h"
#include "tests/display/view_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
struct Scene {
    const char* what;
    ViewSetup view;
    int viewX = 0, viewY = 0;
    bool keypad = false;
    bool serverCursor = false;
    int pointerX = 0, pointerY = 0;
    bool slowIcon = false;
};

// The screen as a whole pass leaves it, with the plan's record of it.
void showScene(const Scene& s) {
    setUpView(s.view);
    const int w = session.deviceWidth(), h = session.deviceHeight();
    headlessSetDisplay(w, h, true, s.view.colour565);
    PlatDisplayProperties properties;
    platDisplayProperties(&properties);
    ASSERT_EQ(chooseDisplayLayout(properties, w, h), 0);
    wizard.wizardStep = kWizardOff;
    session.screenState = ScreenState::viewer;
    session.viewX = s.viewX;
    session.viewY = s.viewY;
    session.settings.keypadShown = s.keypad ? 1 : 0;
    input.keypadX = 40;
    input.keypadY = 150;
    session.pointerX = static_cast<int16_t>(s.pointerX);
    session.pointerY = static_cast<int16_t>(s.pointerY);
    session.slowUpdate = s.slowIcon ? 1 : 0;
    if (s.serverCursor) {
        cursorShape.cursorWidth = cursorShape.cursorHeight = 16;
        cursorShape.cursorHotX = cursorShape.cursorHotY = 3;
        for (int i = 0; i < 16 * 16; ++i)
            cursorShape.cursorPixels[i] = static_cast<uint16_t>(i * 37);
        std::fill_n(cursorShape.cursorMask, 2 * 16, 0xF0);
        session.cursorKind = CursorKind::opaque;
    }
    fillNoise(7);
    takeFrameDamage();
    takeCursorChanged();
    notePassInput();
    dispatchPages(0);
}

// Remote pixels of the area to new noise, marked as the rectangle loop marks them.
void serverChanges(FrameArea a, uint32_t seed) {
    const int width = session.remoteWidth(), height = session.remoteHeight();
    a = {std::max(a.left, 0), std::max(a.top, 0), std::min(a.right, width),
         std::min(a.bottom, height)};
    uint32_t x = seed;
    for (int r = a.top; r < a.bottom; ++r)
        for (int c = a.left; c < a.right; ++c) {
            x = x * 1664525u + 1013904223u;
            FrameBuffer[r * width + c] = static_cast<uint16_t>((x >> 16) & 0x7BEF);
        }
    markFrameDamage(a.left, a.top, a.right - a.left, a.bottom - a.top);
}

std::vector<uint16_t> surface() {
    return {ScreenSurface, ScreenSurface + session.deviceWidth() * session.deviceHeight()};
}

std::vector<uint16_t> memory() {
    return {headlessDisplayMemory(),
            headlessDisplayMemory() + session.deviceWidth() * session.deviceHeight()};
}

// Where they differ, as "x,y" of the first and the count.
int differences(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && count++ == 0)
            ADD_FAILURE() << "first at " << i % session.deviceWidth() << ","
                          << i / session.deviceWidth();
    return count;
}

const Scene kScenes[] = {
    {"FULL SCREEN, 1024 x 768 on lo-res", {.remoteWidth = 1024, .remoteHeight = 768}},
    {"FULL SCREEN, 1280 x 1024 on hi-res, 5-5-5, slow icon",
     {.remoteWidth = 1280, .remoteHeight = 1024, .hiRes = true, .colour565 = false},
     0,
     0,
     false,
     false,
     0,
     0,
     true},
    {"FULL SCREEN, 800 x 600 with the keyboard panel",
     {.remoteWidth = 800, .remoteHeight = 600, .keyboardShown = true},
     0,
     40},
    {"FULL SCREEN, 1920 x 1080 on lo-res: boxes of 6 x 4.5",
     {.remoteWidth = 1920, .remoteHeight = 1080}},
    {"FULL SCREEN, 3840 x 2160 on hi-res, 5-5-5",
     {.remoteWidth = 3840, .remoteHeight = 2160, .hiRes = true, .colour565 = false}},
    {"FULL SCREEN, 3840 x 2160 with the keyboard panel",
     {.remoteWidth = 3840, .remoteHeight = 2160, .keyboardShown = true},
     0,
     700},
    {"FULL SCREEN, 1920 x 1080 on hi-res with the keyboard panel",
     {.remoteWidth = 1920, .remoteHeight = 1080, .hiRes = true, .keyboardShown = true},
     0,
     333},
    {"FULL SCREEN, a quarter-size screen doubled on hi-res",
     {.remoteWidth = 320, .remoteHeight = 240, .hiRes = true}},
    {"FULL SCREEN, the exact size under the keyboard panel",
     {.remoteWidth = 320, .remoteHeight = 240, .keyboardShown = true},
     0,
     60},
    {"NO ZOOM, 1280 x 1024 panned, map, keypad, server cursor",
     {.remoteWidth = 1280, .remoteHeight = 1024, .zoomMode = ZoomMode::noZoom},
     200,
     100,
     true,
     true,
     260,
     150},
    {"NO ZOOM, 300 x 200 on hi-res: black beyond the screen",
     {.remoteWidth = 300, .remoteHeight = 200, .hiRes = true, .zoomMode = ZoomMode::noZoom}},
    {"ZOOM, the half view of 1280 x 1024 panned, server cursor",
     {.remoteWidth = 1280, .remoteHeight = 1024, .zoomMode = ZoomMode::zoom},
     300,
     200,
     false,
     true,
     700,
     500},
    {"ZOOM, the double view of 201 x 150 on hi-res, map",
     {.remoteWidth = 201, .remoteHeight = 150, .hiRes = true, .zoomMode = ZoomMode::zoom},
     41,
     13},
};

TEST(PartialPasses, LeaveTheScreenAsAWholePassWould) {
    for (const Scene& s : kScenes) {
        SCOPED_TRACE(s.what);
        showScene(s);
        const int W = s.view.remoteWidth, H = s.view.remoteHeight;
        const FrameArea changes[] = {
            {0, 0, std::min(64, W), std::min(64, H)},                         // a corner
            {W / 2 - 20, H / 2 - 20, W / 2 + 44, H / 2 + 44},                 // the middle
            {W - 1, H - 1, W, H},                                             // the last pixel
            {s.pointerX - 2, s.pointerY - 2, s.pointerX + 2, s.pointerY + 2}, // under the cursor
            {s.viewX + 1, s.viewY + 1, s.viewX + 9, s.viewY + 3},             // the view's edge
        };
        uint32_t seed = 1;
        for (const FrameArea& change : changes) {
            serverChanges(change, ++seed);
            const int shownBefore = headlessDisplayShowings();
            dispatchPages(0);
            const std::vector<uint16_t> partialSurface = surface(), partialMemory = memory();
            const int shownByPartial = headlessDisplayShowings() - shownBefore;
            notePassInput(); // the same screen drawn whole
            dispatchPages(0);
            EXPECT_EQ(differences(partialSurface, surface()), 0)
                << "change at " << change.left << "," << change.top;
            EXPECT_EQ(differences(partialMemory, memory()), 0);
            EXPECT_LE(shownByPartial, 1);
        }
    }
}

TEST(PartialPasses, ShowOnlyWhatChanged) {
    showScene({"FULL SCREEN, 1280 x 1024 on hi-res",
               {.remoteWidth = 1280, .remoteHeight = 1024, .hiRes = true}});
    for (int i = 0; i < 5; ++i)
        dispatchPages(0);
    const int shown = headlessDisplayShowings();
    EXPECT_EQ(headlessDisplayShowings(), shown);
    serverChanges({600, 500, 664, 564}, 3); // 64 x 64, a fiftieth of the screen's width
    dispatchPages(0);
    ASSERT_EQ(headlessDisplayShowings(), shown + 1);
    const PlatArea a = headlessLastShownArea();
    EXPECT_GE(a.left, 600 / 2 - 4);
    EXPECT_LE(a.left + a.width, 664 / 2 + 4);
    EXPECT_LE(a.width * a.height, 40 * 40);
}

TEST(IdlePasses, DrawAndShowNothing) {
    ASSERT_EQ(loadPictures(), 0); // the chooser pages' backdrop
    struct Case {
        const char* what;
        ViewerPage page;
    } cases[] = {{"the remote screen", ViewerPage::remoteScreen},
                 {"the saved connections", ViewerPage::savedList}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showScene({"", {.remoteWidth = 640, .remoteHeight = 480}});
        session.viewerPage = c.page;
        notePassInput();
        dispatchPages(0);
        const int shown = headlessDisplayShowings();
        std::fill_n(ScreenSurface, kSurfacePixels, 0x0F0F); // a pass that draws would show it
        for (int i = 0; i < 20; ++i) {
            headlessAdvanceTicks(40);
            dispatchPages(0);
        }
        EXPECT_EQ(headlessDisplayShowings(), shown);
        EXPECT_EQ(ScreenSurface[0], 0x0F0F);
        // Input, or a change of page the other thread makes, draws again.
        session.screenState = ScreenState::errorPage;
        session.screenState = ScreenState::viewer;
        session.busyIconShown = 1;
        dispatchPages(0);
        EXPECT_NE(ScreenSurface[0], 0x0F0F);
    }
}
} // namespace
