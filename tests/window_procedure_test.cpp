// The window procedure on its own: stylus positions, the miniature map's tap
// and drag, the keypad's drag, focus, and what leaving the viewer clears.
#include "display/screen_surface.h"
#include "display/view.h"
#include "input/button_map.h"
#include "input/input_state.h"
#include "input/keys.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/window_procedure.h"
#include "state/session_state.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

namespace {
// Each test feeds platform events straight into windowProcedure and then checks the globals it
// works on: session, input, wizard, miniMap and display. SetUp therefore puts those globals back
// to a known state first, and the stylus helper lets the tests speak in page coordinates. Time
// stands still unless a test advances it, so the length of a press is exact.
class WindowProcedure : public testing::Test {
  protected:
    void SetUp() override {
        // The reset comes first because the session fields set further down would be lost under
        // it.
        resetSession();
        input = InputState{};
        wizard = WizardState{};
        // With -1 the wizard is not running, so keys act normally; the last test sets 2 to have
        // them captured.
        wizard.wizardStep = -1;
        keyList = headlessKeyList;
        miniMap = MiniMap{};
        display.displayFlags =
            1; // 5-6-5, portrait memory, upright: raw (x, y) is page (319 - y, x)
        session.viewerPage = ViewerPage::remoteScreen;
        // Larger than the 320 x 240 page both ways, so at no zoom the view has room to move on
        // either axis.
        session.remoteWidth = 1280;
        session.remoteHeight = 1024;
        session.settings.zoomMode = ZoomMode::noZoom;
        headlessFreezeTicks(true);
    }
    void TearDown() override { headlessFreezeTicks(false); }
    // Inverts the display mapping: page (50, 100) goes in as raw (100, 269), and 319 - 269 gives
    // 50 back.
    void stylus(int32_t type, int pageX, int pageY) {
        windowProcedure(PlatEvent{type, pageY, 319 - pageX, 0, 0, false, 0});
    }
    void showMiniMap() { miniMap = {200, 150, 77, 62, 1}; }
};

TEST_F(WindowProcedure, MovesOverTheKeyboardPanelLeaveThePointerAlone) {
    session.settings.keyboardShown = 1;
    stylus(kEventStylusMove, 50, 100);
    EXPECT_EQ(session.pointerX(), 50);
    EXPECT_EQ(session.pointerY(), 100);
    stylus(kEventStylusMove, 60, 150); // the panel covers rows 140 and below
    EXPECT_EQ(session.pointerX(), 50);
    EXPECT_EQ(session.pointerY(), 100);
    // The tap position still follows the stylus, so the move was handled and only the pointer was
    // held back.
    EXPECT_EQ(input.tapY, 150);
}

TEST_F(WindowProcedure, AQuickTapOnTheMiniatureMapCentresTheView) {
    showMiniMap();
    stylus(kEventStylusDown, 238, 181); // 38, 31 inside the map
    headlessAdvanceTicks(200);
    stylus(kEventStylusUp, 238, 181);
    // 48640 / 77 is 631 in whole numbers; less half the page width, the view starts at 471. The
    // row below gives 512 - 120 = 392.
    EXPECT_EQ(session.viewX(), 38 * 1280 / 77 - 160);
    EXPECT_EQ(session.viewY(), 31 * 1024 / 62 - 120);
    EXPECT_EQ(session.viewportMoved(), 1);
    EXPECT_EQ(input.miniMapPress, 0);
    EXPECT_EQ(input.stylusDown, 0);
}

TEST_F(WindowProcedure, APressHeldOnTheMiniatureMapDragsItInstead) {
    showMiniMap();
    // Starts at zero so that the closing check shows the drag moved no view.
    session.viewportMoved = 0;
    stylus(kEventStylusDown, 238, 181);
    // 501 ticks count as a hold, where the 200 of the test above still made a tap.
    headlessAdvanceTicks(501);
    stylus(kEventStylusMove, 228, 171);
    stylus(kEventStylusMove, 218, 161);
    stylus(kEventStylusUp, 218, 161);
    EXPECT_EQ(input.miniMapInsetX, 20); // the insets count from the right and bottom edges
    EXPECT_EQ(input.miniMapInsetY, 20);
    EXPECT_EQ(session.viewX(), 0);
    EXPECT_EQ(session.viewportMoved(), 0);
}

TEST_F(WindowProcedure, TheKeypadIsDraggedByItsHandleWithinItsLimits) {
    session.settings.keypadShown = 1;
    input.keypadX = 10;
    input.keypadY = 100;
    stylus(kEventStylusDown, 13, 105); // the left handle
    EXPECT_EQ(input.keypadDragging, 1);
    // The grip stays 3 right of and 5 below the keypad's corner, so (3, 100) puts the corner at
    // (0, 95).
    stylus(kEventStylusMove, 3, 100);
    EXPECT_EQ(input.keypadX, 0);
    EXPECT_EQ(input.keypadY, 95);
    stylus(kEventStylusMove, 0, 0); // far past the top
    EXPECT_EQ(input.keypadY, 0);
    stylus(kEventStylusUp, 0, 0);
    EXPECT_EQ(input.keypadDragging, 0);
}

// Only a window out of sight is suspended; losing the focus lets go of what
// is held, since the releases would go to another window.
TEST_F(WindowProcedure, AHiddenWindowIsSuspendedAndTheFocusLetsGoOfButtons) {
    display.displayOpened = 1;
    buttonMap.leftButtonKey = headlessKeyList.vkA;
    windowProcedure(PlatEvent{kEventKeyDown, 0, 0, headlessKeyList.vkA, 0, true, 0});
    keyState.shiftLeftHeld = 1;
    windowProcedure(PlatEvent{kEventFocusLost, 0, 0, 0, 0, false, 0});
    EXPECT_EQ(session.buttonMask(), 0);
    EXPECT_EQ(keyState.shiftLeftHeld, 0);
    EXPECT_EQ(session.suspended(), 0);
    EXPECT_NE(platBeginDraw(), nullptr);
    platEndDraw(PlatArea{});
    windowProcedure(PlatEvent{kEventHidden, 0, 0, 0, 0, false, 0});
    EXPECT_EQ(session.suspended(), 1);
    EXPECT_EQ(platBeginDraw(), nullptr);
    windowProcedure(PlatEvent{kEventFocusGained, 0, 0, 0, 0, false, 0});
    EXPECT_EQ(session.suspended(), 1);
    windowProcedure(PlatEvent{kEventShown, 0, 0, 0, 0, false, 0});
    EXPECT_EQ(session.suspended(), 0);
    EXPECT_NE(platBeginDraw(), nullptr);
    platEndDraw(PlatArea{});
}

TEST_F(WindowProcedure, TappingAPageClearsTheMouseButtons) {
    buttonMap.leftButtonKey = headlessKeyList.vkA;
    windowProcedure(PlatEvent{kEventKeyDown, 0, 0, headlessKeyList.vkA, 0, true, 0});
    EXPECT_EQ(session.buttonMask(), 1);
    session.screenState = shown(ScreenState::optionsMenu); // the options menu is up
    stylus(kEventStylusDown, 10, 10);
    EXPECT_EQ(session.buttonMask(), 0);
    // The key is released after the tap has already cleared its button. Toggling the bit here
    // would press the button again.
    windowProcedure(PlatEvent{kEventKeyUp, 0, 0, headlessKeyList.vkA, 0, false, 0});
    EXPECT_EQ(session.buttonMask(), 0); // a bit that is already clear
}

TEST_F(WindowProcedure, WhileTheWizardRunsButtonsAreCapturedNotUsed) {
    wizard.wizardStep = 2;
    windowProcedure(PlatEvent{kEventKeyDown, 0, 0, keyList.vkStart, 0, true, 0});
    EXPECT_EQ(keyState.lastKeySym, 0u);
    windowProcedure(PlatEvent{kEventKeyUp, 0, 0, keyList.vkStart, 0, false, 0});
    EXPECT_EQ(wizard.capturedKey, keyList.vkStart);
    // Emptied so that the next check sees only what the joypad key does.
    wizard.capturedKey = 0;
    windowProcedure(PlatEvent{kEventKeyUp, 0, 0, keyList.vkUp, 0, false, 0});
    EXPECT_EQ(wizard.capturedKey, 0); // the joypad is never captured
}
} // namespace
