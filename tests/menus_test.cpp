// The options menu, the settings menu and the chooser's settings overlay,
// driven through the window procedure as the stylus and the desktop keys
// drive them: the rows' bands, which rows act while not connected, what a
// second tap does, the zoom row's and TOGGLE MAGNIFY's rules, the encoding
// row's steps, the spinner's limits and the keys that move the red mark.
#include "display/screen_surface.h"
#include "input/button_map.h"
#include "input/keys.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "shell/window_procedure.h"
#include "state/session_state.h"
#include "tests/support/harness.h"
#include "transfer/transfer_steps.h"
#include "ui/error_page.h"
#include "ui/menu_rows.h"
#include "ui/pages.h"
#include "ui/panels.h"
#include "ui/ui_colours.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

constexpr int kMenuTop = 11;         // both full menus: 217 rows high
constexpr int kOverlayTop = 71;      // the overlay: 97 rows high
constexpr int16_t kVkUpKey = 0x25;   // headless vkLeft: the Up keysym, nominal
constexpr int16_t kVkDownKey = 0x27; // headless vkRight: Down
constexpr int16_t kVkStart = 0x86;   // Return
constexpr int kRowX = 160;           // a column inside every row

// A stylus press and release at page (x, y), upright memory.
void pressAt(int x, int y) {
    windowProcedure(PlatEvent{kEventStylusDown, y, 319 - x, 0, 0, false, 0});
    windowProcedure(PlatEvent{kEventStylusUp, y, 319 - x, 0, 0, false, 0});
}

void typed(uint32_t keysym) {
    windowProcedure(PlatEvent{kEventTypedKey, 0, 0, 0, keysym, true, 0});
    windowProcedure(PlatEvent{kEventTypedKey, 0, 0, 0, keysym, false, 0});
}

void joypad(int16_t vk) {
    windowProcedure(PlatEvent{kEventKeyDown, 0, 0, vk, 0, true, 0});
    windowProcedure(PlatEvent{kEventKeyUp, 0, 0, vk, 0, false, 0});
}

uint16_t pixelAt(int x, int y) {
    return ScreenSurface[y * session.deviceWidth() + x];
}

// The row's highlight box is red: the panel's face at its left end.
bool rowMarked(const MenuRowTarget* rows, int row, int top) {
    const MenuRow& b = rows[row - 1].box;
    const uint16_t p = pixelAt(b.left + 3, top + b.offset + b.height / 2);
    return (p >> 11) > (p & 31);
}

// Page y of the middle of a row's band.
int bandMiddle(const MenuRowTarget* rows, int row, int top) {
    return top + (rows[row - 1].bandTop + rows[row - 1].bandBottom) / 2;
}

class Menus : public testing::Test {
  protected:
    void SetUp() override {
        resetSession();
        keyState = KeyState{};
        wizard = WizardState{};
        wizard.wizardStep = kWizardOff;
        buttonMap = ButtonMap{};
        keyList = headlessKeyList;
        display.displayFlags = kDisplay565;
        display.pixelStart = 0;
        display.pixelStepX = 1;
        display.pixelStepY = 320;
        ASSERT_EQ(loadPictures(), 0);
        selectedRow = 0;
        settingsOverlay = 0;
        session.viewerPage = ViewerPage::remoteScreen;
        closeServer();
        // The key releases that some rows send go to a server that takes them.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, server_), 0);
        session.connectionSocket = server_[0];
        connect(800, 600);
    }
    void TearDown() override { closeServer(); }
    void closeServer() {
        for (int& fd : server_) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }
    int server_[2] = {-1, -1};
    static void connect(int width, int height) {
        session.connectionState = ConnectionState::ready;
        session.remoteWidth = static_cast<int16_t>(width);
        session.remoteHeight = static_cast<int16_t>(height);
    }
    static void showOptions() {
        drawOptionsMenu();
        session.screenState = shown(ScreenState::optionsMenu);
    }
    static void showSettings() {
        drawSettingsMenu();
        session.screenState = shown(ScreenState::settingsMenu);
    }
    // Draws the menu again when a handler asked for it, as the dispatcher does.
    static void redrawIfAsked() {
        const ScreenState screen = session.screenState();
        if (screen != ScreenState::optionsMenu && screen != ScreenState::settingsMenu) return;
        std::fill_n(ScreenSurface, kSurfacePixels, 0); // the remote screen, drawn first
        if (screen == ScreenState::optionsMenu) showOptions();
        if (screen == ScreenState::settingsMenu) showSettings();
    }
    static void tapOptions(int row, int times = 1) {
        for (int i = 0; i < times; ++i) {
            pressAt(kRowX, bandMiddle(optionsRows, row, kMenuTop));
            redrawIfAsked();
        }
    }
    static void tapSettings(int row, int times = 1, int x = kRowX) {
        for (int i = 0; i < times; ++i) {
            pressAt(x, bandMiddle(settingsRows, row, kMenuTop));
            redrawIfAsked();
        }
    }
};

TEST_F(Menus, BothMenusSitWhereTheirRowsSay) {
    showOptions();
    EXPECT_EQ(menuTop, kMenuTop);
    showSettings();
    EXPECT_EQ(menuTop, kMenuTop);
    session.viewerPage = ViewerPage::chooser;
    drawChooserOverlay();
    EXPECT_EQ(menuTop, kOverlayTop);
}

// A first tap marks only; while not connected the rows that work on the
// remote screen cannot even be marked; the gaps and the side columns take nothing.
TEST_F(Menus, OptionsRowsMarkOnFirstTapOnlyWhenTheyAct) {
    struct Case {
        int row;
        bool connected;
        bool marks;
    } cases[] = {
        {kRedefineButtonsRow, false, true},
        {kInvertScreenRow, false, true},
        {kToggleMagnifyRow, false, true},
        {kToggleKeyboardRow, false, false},
        {kToggleKeyboardRow, true, true},
        {kToggleKeypadRow, false, false},
        {kToggleKeypadRow, true, true},
        {kZoomRow, false, false},
        {kZoomRow, true, true},
        {kUpdatingRow, false, true},
        {kConnectionRow, false, false},
        {kConnectionRow, true, true},
        {kNetstatsRow, false, true},
        {kSaveConnectionRow, false, true},
        {kExitProgramRow, false, true},
        {kExitOptionsRow, false, true},
    };
    for (const Case& c : cases) {
        SetUp();
        if (!c.connected) session.connectionState = ConnectionState::idle;
        showOptions();
        const int zoomBefore = static_cast<int>(session.settings.zoomMode());
        tapOptions(c.row);
        EXPECT_EQ(selectedRow, c.marks ? c.row : 0) << c.row;
        EXPECT_EQ(rowMarked(optionsRows, c.row, kMenuTop), c.marks) << c.row;
        EXPECT_EQ(session.screenState(), shown(ScreenState::optionsMenu)) << c.row;
        EXPECT_EQ(static_cast<int>(session.settings.zoomMode()), zoomBefore);
        EXPECT_EQ(session.exitRequested(), 0);
    }
    // A second row moves the mark.
    SetUp();
    showOptions();
    tapOptions(kNetstatsRow);
    tapOptions(kInvertScreenRow);
    EXPECT_FALSE(rowMarked(optionsRows, kNetstatsRow, kMenuTop));
    EXPECT_TRUE(rowMarked(optionsRows, kInvertScreenRow, kMenuTop));
    // Gaps between bands and the columns outside 83..237.
    for (int y : {kMenuTop + 15, kMenuTop + 16, kMenuTop + 33, kMenuTop + 34, kMenuTop + 216}) {
        pressAt(kRowX, y);
        EXPECT_EQ(selectedRow, kInvertScreenRow) << y;
    }
    pressAt(82, bandMiddle(optionsRows, kNetstatsRow, kMenuTop));
    pressAt(238, bandMiddle(optionsRows, kNetstatsRow, kMenuTop));
    EXPECT_EQ(selectedRow, kInvertScreenRow);
    pressAt(83, kMenuTop + 143);
    EXPECT_EQ(selectedRow, kNetstatsRow);
    pressAt(237, kMenuTop + 215);
    EXPECT_EQ(selectedRow, kExitOptionsRow);
}

TEST_F(Menus, OptionsSecondTaps) {
    struct Case {
        int row;
        ScreenState screen; // after the second tap
        int selectedAfter;
    } cases[] = {
        {kRedefineButtonsRow, ScreenState::viewer, kRedefineButtonsRow},
        {kInvertScreenRow, ScreenState::viewer, kInvertScreenRow},
        {kToggleKeyboardRow, ScreenState::viewer, kToggleKeyboardRow},
        {kUpdatingRow, ScreenState::optionsMenu, kUpdatingRow},
        {kConnectionRow, ScreenState::settingsMenu, 0},
        {kNetstatsRow, ScreenState::netstats, 0},
        {kSaveConnectionRow, ScreenState::saveConnection, 0},
        {kExitOptionsRow, ScreenState::viewer, kExitOptionsRow},
    };
    for (const Case& c : cases) {
        SetUp();
        session.settingsSaved = 1;
        session.pending.encodingIndex = 5;
        showOptions();
        pressAt(kRowX, bandMiddle(optionsRows, c.row, kMenuTop));
        pressAt(kRowX, bandMiddle(optionsRows, c.row, kMenuTop));
        EXPECT_EQ(session.screenState(), c.screen) << c.row;
        EXPECT_EQ(selectedRow, c.selectedAfter) << c.row;
        switch (c.row) {
        case kRedefineButtonsRow:
            EXPECT_EQ(session.viewerPage(), ViewerPage::startConnecting);
            EXPECT_EQ(wizard.wizardStep, kWizardDue);
            break;
        case kInvertScreenRow:
            EXPECT_EQ(session.settings.invertScreen(), 1);
            EXPECT_EQ(display.pixelStepX, -1);
            EXPECT_EQ(display.pixelStepY, -320);
            EXPECT_EQ(display.pixelStart, 320 * 239 + 319);
            EXPECT_EQ(session.settingsSaved(), 0);
            break;
        case kToggleKeyboardRow:
            EXPECT_EQ(session.settings.keyboardShown(), 1);
            break;
        case kUpdatingRow:
            EXPECT_EQ(session.settings.updateVisibleOnly(), 0);
            EXPECT_EQ(session.settingsSaved(), 0);
            break;
        case kConnectionRow:
            EXPECT_EQ(session.pending.encodingIndex(), session.settings.encodingIndex());
            break;
        default:
            break;
        }
    }
    // EXIT PROGRAM asks the main loop to end.
    SetUp();
    showOptions();
    tapOptions(kExitProgramRow, 2);
    EXPECT_EQ(session.exitRequested(), 1);
}

// Back from UPDATING ALL to UPDATING VISIBLE asks nothing at once; the other
// way asks for the whole screen.
TEST_F(Menus, UpdatingRowAsksForTheRestOnlyWhenAllIsChosen) {
    showOptions();
    session.requestDue = 0;
    tapOptions(kUpdatingRow, 2);
    EXPECT_EQ(session.settings.updateVisibleOnly(), 0);
    EXPECT_EQ(session.requestDue(), 1);
    EXPECT_TRUE(rowMarked(optionsRows, kUpdatingRow, kMenuTop)); // still marked after the redraw
    session.requestDue = 0;
    tapOptions(kUpdatingRow);
    EXPECT_EQ(session.settings.updateVisibleOnly(), 1);
    EXPECT_EQ(session.requestDue(), 0);
}

TEST_F(Menus, ZoomRowFollowsTheRemoteScreensSize) {
    struct Case {
        int width, height;
        std::vector<ZoomMode> modes; // after each second tap, from FULL SCREEN
    } cases[] = {
        {320, 240, {ZoomMode::fullScreen, ZoomMode::fullScreen, ZoomMode::fullScreen}},
        {200, 600, {ZoomMode::fullScreen, ZoomMode::fullScreen}},
        {800, 600, {ZoomMode::noZoom, ZoomMode::zoom, ZoomMode::fullScreen, ZoomMode::noZoom}},
        {640, 480, {ZoomMode::zoom, ZoomMode::fullScreen, ZoomMode::zoom}},
        {1024, 400, {ZoomMode::zoom, ZoomMode::fullScreen}},
        {1280, 1024, {ZoomMode::noZoom, ZoomMode::zoom, ZoomMode::fullScreen}},
    };
    for (const Case& c : cases) {
        SetUp();
        connect(c.width, c.height);
        showOptions();
        tapOptions(kZoomRow); // marks
        for (ZoomMode m : c.modes) {
            tapOptions(kZoomRow);
            EXPECT_EQ(session.settings.zoomMode(), m) << c.width << "x" << c.height;
            EXPECT_EQ(session.screenState(), shown(ScreenState::optionsMenu));
            EXPECT_TRUE(rowMarked(optionsRows, kZoomRow, kMenuTop));
        }
    }
}

TEST_F(Menus, ToggleMagnifyFollowsItsTable) {
    struct Case {
        bool magnify;
        ZoomMode zoom;
        bool large;
        bool magnifyAfter;
        ZoomMode zoomAfter;
    } cases[] = {
        {false, ZoomMode::fullScreen, false, true, ZoomMode::fullScreen},
        {false, ZoomMode::fullScreen, true, true, ZoomMode::fullScreen},
        {false, ZoomMode::noZoom, true, true, ZoomMode::noZoom},
        {false, ZoomMode::noZoom, false, true, ZoomMode::zoom},
        {false, ZoomMode::zoom, true, true, ZoomMode::zoom},
        {false, ZoomMode::zoom, false, true, ZoomMode::noZoom},
        {true, ZoomMode::fullScreen, false, false, ZoomMode::fullScreen},
        {true, ZoomMode::fullScreen, true, false, ZoomMode::fullScreen},
        {true, ZoomMode::noZoom, true, true, ZoomMode::noZoom},
        {true, ZoomMode::noZoom, false, false, ZoomMode::noZoom},
        {true, ZoomMode::zoom, true, false, ZoomMode::zoom},
        {true, ZoomMode::zoom, false, true, ZoomMode::noZoom},
    };
    for (const Case& c : cases) {
        SetUp();
        connect(c.large ? 1280 : 800, c.large ? 1024 : 480);
        session.settings.magnify = c.magnify;
        session.settings.zoomMode = c.zoom;
        session.settingsSaved = 1;
        showOptions();
        tapOptions(kToggleMagnifyRow, 2);
        EXPECT_EQ(session.settings.magnify() != 0, c.magnifyAfter) << &c - cases;
        EXPECT_EQ(session.settings.zoomMode(), c.zoomAfter) << &c - cases;
        EXPECT_EQ(session.settingsSaved(), 0);
        EXPECT_EQ(session.screenState(), ScreenState::viewer);
    }
    // A VGA-or-smaller screen leaves ZOOM for FULL SCREEN, not NO ZOOM.
    for (bool magnify : {false, true}) {
        SetUp();
        connect(640, 480);
        session.settings.magnify = magnify;
        session.settings.zoomMode = ZoomMode::zoom;
        showOptions();
        tapOptions(kToggleMagnifyRow, 2);
        EXPECT_EQ(session.settings.zoomMode(), ZoomMode::fullScreen);
        EXPECT_EQ(session.settings.magnify(), 1);
    }
}

TEST_F(Menus, KeyboardAndKeypadRowsShowOneAtATime) {
    struct Case {
        int row;
        bool keyboard, keypad;
        bool keyboardAfter, keypadAfter;
    } cases[] = {
        {kToggleKeyboardRow, false, false, true, false},
        {kToggleKeyboardRow, true, false, false, false},
        {kToggleKeyboardRow, false, true, true, false},
        {kToggleKeypadRow, false, false, false, true},
        {kToggleKeypadRow, false, true, false, false},
        {kToggleKeypadRow, true, false, false, true},
    };
    for (const Case& c : cases) {
        SetUp();
        session.settings.keyboardShown = c.keyboard;
        session.settings.keypadShown = c.keypad;
        showOptions();
        tapOptions(c.row, 2);
        EXPECT_EQ(session.settings.keyboardShown() != 0, c.keyboardAfter) << &c - cases;
        EXPECT_EQ(session.settings.keypadShown() != 0, c.keypadAfter) << &c - cases;
    }
}

// The options button from the options menu opens the settings menu on the
// settings in use, as the CONNECTION row does: a RECONNECT from there keeps them.
TEST_F(Menus, TheOptionsButtonOpensTheSettingsOnTheSettingsInUse) {
    buttonMap.optionsKey = 0xC3;
    session.settings.encodingIndex = 1; // ZLIB, from config.txt
    session.settings.colour16 = 1;
    windowProcedure(PlatEvent{kEventKeyDown, 0, 0, 0xC3, 0, true, 0});
    ASSERT_EQ(session.screenState(), ScreenState::optionsMenu);
    showOptions();
    windowProcedure(PlatEvent{kEventKeyDown, 0, 0, 0xC3, 0, true, 0});
    ASSERT_EQ(session.screenState(), ScreenState::settingsMenu);
    EXPECT_EQ(session.pending.encodingIndex(), 1);
    EXPECT_EQ(session.pending.colour16(), 1);
    showSettings();
    windowProcedure(PlatEvent{kEventKeyDown, 0, 0, 0xC3, 0, true, 0});
    EXPECT_EQ(session.screenState(), ScreenState::viewer);
}

// Tight with each JPEG quality, then the other six encodings and back.
TEST_F(Menus, EncodingRowStepsThroughEveryChoice) {
    const char* expected[] = {
        "TIGHT + JPG High Quality",
        "TIGHT + JPG Med. Quality",
        "TIGHT + JPG Low Quality",
        "TIGHT + JPG Max. Speed",
        "ZLIB",
        "ZLIB HEXTILE",
        "HEXTILE",
        "CORRE",
        "RRE",
        "RAW",
        "TIGHT No JPG",
    };
    char label[48];
    pendingSettingLabel(kEncodingRow, label, sizeof label);
    EXPECT_STREQ(label, "TIGHT No JPG");
    showSettings();
    tapSettings(kEncodingRow);
    for (const char* e : expected) {
        tapSettings(kEncodingRow);
        pendingSettingLabel(kEncodingRow, label, sizeof label);
        EXPECT_STREQ(label, e);
        EXPECT_EQ(session.screenState(), shown(ScreenState::settingsMenu));
    }
    EXPECT_EQ(session.pending.jpegQuality(), 0);
    // The current settings are not touched until they are applied.
    EXPECT_EQ(session.settings.encodingIndex(), 0);
}

TEST_F(Menus, SettingsRowsAndTheirSecondTaps) {
    struct Case {
        int row;
        bool connected;
        bool acts;
        ScreenState screen;
        SessionCommand command;
    } cases[] = {
        {kCopyRectRow, false, true, ScreenState::settingsMenu, SessionCommand::none},
        {kColourDepthRow, false, true, ScreenState::settingsMenu, SessionCommand::none},
        {kOptimiseRow, false, true, ScreenState::settingsMenu, SessionCommand::none},
        {kApplyChangesRow, true, true, ScreenState::viewer, SessionCommand::applyChanges},
        {kReconnectRow, true, true, ScreenState::viewer, SessionCommand::reconnect},
        {kNewConnectionRow, true, true, ScreenState::viewer, SessionCommand::reconnect},
        {kCopyFromServerRow, false, false, shown(ScreenState::settingsMenu), SessionCommand::none},
        {kCopyToServerRow, false, false, shown(ScreenState::settingsMenu), SessionCommand::none},
        {kCopyFromServerRow, true, true, ScreenState::viewer, SessionCommand::none},
        {kCopyToServerRow, true, true, ScreenState::viewer, SessionCommand::none},
        {kExitSettingsRow, false, true, ScreenState::viewer, SessionCommand::none},
    };
    for (const Case& c : cases) {
        SetUp();
        if (!c.connected) session.connectionState = ConnectionState::idle;
        showSettings();
        pressAt(kRowX, bandMiddle(settingsRows, c.row, kMenuTop));
        EXPECT_EQ(selectedRow, c.acts ? c.row : 0) << c.row;
        EXPECT_EQ(rowMarked(settingsRows, c.row, kMenuTop), c.acts) << c.row;
        pressAt(kRowX, bandMiddle(settingsRows, c.row, kMenuTop));
        EXPECT_EQ(session.screenState(), c.screen) << c.row;
        EXPECT_EQ(session.sessionCommand(), c.command) << c.row;
        EXPECT_EQ(session.newConnectionRequested(), c.row == kNewConnectionRow ? 1 : 0);
    }
    SetUp();
    showSettings();
    tapSettings(kCopyRectRow, 2);
    EXPECT_EQ(session.pending.copyRect(), 0);
    tapSettings(kColourDepthRow, 2);
    EXPECT_EQ(session.pending.colour16(), 1);
    tapSettings(kOptimiseRow, 3);
    EXPECT_EQ(session.pending.optimiseFor(), 0); // 1, 2, back to 0
}

// A copy row asks for the access check and leaves the menu; a refusal stops
// on the error page, whose RETRY ends the copy and goes back to the options
// menu: the connection is left alone.
TEST_F(Menus, CopyRowsAskForAccessAndARefusalEndsOnRetry) {
    for (int row : {kCopyFromServerRow, kCopyToServerRow}) {
        SetUp();
        showSettings();
        tapSettings(row, 2);
        EXPECT_EQ(session.screenState(), ScreenState::viewer);
        EXPECT_EQ(session.transferState(), TransferState::accessDue); // the main loop sends it
        EXPECT_EQ(row == kCopyFromServerRow ? session.transfer.copyFromServer()
                                            : session.transfer.copyToServer(),
                  1);
        session.transfer.accessGranted = 0;
        session.transferState = TransferState::accessAnswered;
        transferFollowUps();
        ASSERT_EQ(session.screenState(), ScreenState::errorPage);
        EXPECT_STREQ(session.errorMessage, "No file access to server");
        EXPECT_EQ(session.connectionState(), ConnectionState::ready);
        drawErrorPage();
        session.screenState = shown(ScreenState::errorPage);
        pressAt(110, menuTop + 7); // RETRY
        EXPECT_EQ(session.screenState(), ScreenState::optionsMenu);
        EXPECT_EQ(selectedRow, 0); // a single tap on CONNECTION only marks it
        EXPECT_EQ(session.transferState(), TransferState::none);
        EXPECT_EQ(session.transfer.copyFromServer() + session.transfer.copyToServer(), 0);
    }
}

TEST_F(Menus, SpinnerComesWithRowTenAndStopsAtItsLimits) {
    showSettings();
    tapSettings(kCopyRectRow);
    EXPECT_EQ(session.screenState(), shown(ScreenState::settingsMenu)); // marked in place
    tapSettings(kMinRefreshRow);
    EXPECT_EQ(selectedRow, kMinRefreshRow);
    // The spinner shows right of the panel, over the remote screen.
    EXPECT_EQ(pixelAt(299, kMenuTop + 185), deviceColour(EdgeShadow));
    struct Step {
        int x;
        uint32_t from, to;
    } steps[] = {
        {253, 0, 0},       {83, 100, 0},      {200, 1500, 1400},
        {283, 1500, 1600}, {319, 9800, 9900}, {283, 9900, 9900},
        {254, 1500, 1500}, {282, 1500, 1500}, {240, 50, 0},
    };
    for (const Step& s : steps) {
        session.settings.minRefreshMs = s.from;
        session.settingsSaved = 1;
        tapSettings(kMinRefreshRow, 1, s.x);
        EXPECT_EQ(session.settings.minRefreshMs(), s.to) << s.x << " from " << s.from;
        EXPECT_EQ(session.settingsSaved(), s.to == s.from ? 1 : 0);
        EXPECT_EQ(selectedRow, kMinRefreshRow);
    }
    // Right of the panel counts only while the spinner shows.
    tapSettings(kCopyRectRow);
    EXPECT_EQ(selectedRow, kCopyRectRow);
    EXPECT_NE(pixelAt(299, kMenuTop + 185), deviceColour(EdgeShadow)); // drawn without it
    pressAt(250, bandMiddle(settingsRows, kColourDepthRow, kMenuTop));
    EXPECT_EQ(selectedRow, kCopyRectRow);
}

TEST_F(Menus, ChooserOverlayCommitsOnlyWhatChanged) {
    session.viewerPage = ViewerPage::chooser;
    session.connectionState = ConnectionState::idle;
    keyState.pendingTextKey = kKeyF1;
    chooserKeys();
    ASSERT_EQ(settingsOverlay, 1);
    session.screenState = ScreenState::viewer;
    drawChooserOverlay();
    auto tap = [](int row) {
        pressAt(kRowX, bandMiddle(settingsRows, row, kOverlayTop));
        drawChooserOverlay();
    };
    // EXIT SETTINGS with nothing changed keeps settingsSaved.
    session.settingsSaved = 1;
    tap(kApplyChangesRow); // the band of row 5 is EXIT SETTINGS, number 13
    EXPECT_EQ(selectedRow, kOverlayExitRow);
    EXPECT_TRUE(rowMarked(settingsRows, kOverlayExitRow, kOverlayTop));
    tap(kApplyChangesRow);
    EXPECT_EQ(settingsOverlay, 0);
    EXPECT_EQ(session.settingsSaved(), 1);
    EXPECT_EQ(selectedRow, 0);
    // A change is made current and left for config.txt.
    keyState.pendingTextKey = kKeyF1;
    chooserKeys();
    drawChooserOverlay();
    tap(kColourDepthRow);
    tap(kColourDepthRow);
    EXPECT_EQ(session.pending.colour16(), 1);
    EXPECT_EQ(session.settings.colour16(), 0);
    EXPECT_EQ(session.screenState(), ScreenState::viewer);
    tap(kEncodingRow);
    tap(kEncodingRow);
    tap(kApplyChangesRow);
    tap(kApplyChangesRow);
    EXPECT_EQ(settingsOverlay, 0);
    EXPECT_EQ(session.settings.colour16(), 1);
    EXPECT_EQ(session.settings.jpegQuality(), 1);
    EXPECT_EQ(session.settingsSaved(), 0);
    // Rows beyond the fifth and the columns outside take nothing.
    keyState.pendingTextKey = kKeyF1;
    chooserKeys();
    drawChooserOverlay();
    pressAt(kRowX, kOverlayTop + 100);
    pressAt(82, bandMiddle(settingsRows, kCopyRectRow, kOverlayTop));
    pressAt(238, bandMiddle(settingsRows, kCopyRectRow, kOverlayTop));
    EXPECT_EQ(selectedRow, 0);
    EXPECT_EQ(settingsOverlay, 1);
}

// Up and Down move the mark over the rows that act, Return acts as the
// second tap, Escape closes the menu as its exit row does.
TEST_F(Menus, DesktopKeysDriveTheMenus) {
    session.connectionState = ConnectionState::idle;
    showOptions();
    std::vector<int> visited;
    for (int i = 0; i < 9; ++i) {
        joypad(kVkDownKey);
        visited.push_back(selectedRow);
    }
    // Not connected: rows 4, 5, 6 and 8 are skipped, and the walk wraps.
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 7, 9, 10, 11, 12, 1}));
    EXPECT_TRUE(rowMarked(optionsRows, 1, kMenuTop));
    EXPECT_FALSE(rowMarked(optionsRows, 12, kMenuTop));
    joypad(kVkUpKey);
    EXPECT_EQ(selectedRow, kExitOptionsRow);
    joypad(kVkUpKey);
    joypad(kVkUpKey);
    EXPECT_EQ(selectedRow, kSaveConnectionRow);
    typed(kKeyReturn);
    EXPECT_EQ(session.screenState(), ScreenState::saveConnection);
    EXPECT_EQ(keyState.pendingTextKey, 0u); // nothing left over for the next page

    // Return from the keypad's Enter (the start button) on the zoom row, connected.
    SetUp();
    showOptions();
    for (int i = 0; i < kZoomRow; ++i)
        joypad(kVkDownKey);
    ASSERT_EQ(selectedRow, kZoomRow);
    joypad(kVkStart);
    EXPECT_EQ(session.settings.zoomMode(), ZoomMode::noZoom);
    redrawIfAsked();
    EXPECT_TRUE(rowMarked(optionsRows, kZoomRow, kMenuTop));
    typed(kKeyEscape);
    EXPECT_EQ(session.screenState(), ScreenState::viewer);

    // The settings menu: the spinner by Left and Right, Escape keeps the pending copies.
    SetUp();
    showSettings();
    joypad(kVkUpKey);
    EXPECT_EQ(selectedRow, kExitSettingsRow);
    joypad(kVkUpKey);
    redrawIfAsked();
    ASSERT_EQ(selectedRow, kMinRefreshRow);
    EXPECT_EQ(pixelAt(299, kMenuTop + 185), deviceColour(EdgeShadow));
    windowProcedure(PlatEvent{kEventKeyDown, 0, 0, 0x26 /* vkUp: Right */, 0, true, 0});
    EXPECT_EQ(session.settings.minRefreshMs(), 100u);
    redrawIfAsked();
    typed(kKeyReturn);
    EXPECT_EQ(session.settings.minRefreshMs(), 100u);
    typed('x'); // any other key is the menu's and does nothing
    EXPECT_EQ(session.screenState(), shown(ScreenState::settingsMenu));
    typed(kKeyEscape);
    EXPECT_EQ(session.screenState(), ScreenState::viewer);

    // The overlay: Return on EXIT SETTINGS, and Escape likewise.
    SetUp();
    session.viewerPage = ViewerPage::chooser;
    session.connectionState = ConnectionState::idle;
    openSettingsOverlay();
    const int32_t link = session.settings.localLink();
    joypad(kVkDownKey);
    EXPECT_EQ(session.settings.localLink(), link); // the link choice is not the menu's
    typed(kKeyReturn);
    EXPECT_EQ(session.pending.copyRect(), 0);
    joypad(kVkUpKey);
    EXPECT_EQ(selectedRow, kOverlayExitRow);
    joypad(kVkStart);
    EXPECT_EQ(settingsOverlay, 0);
    EXPECT_EQ(session.settings.copyRect(), 0);
    EXPECT_EQ(keyState.pendingTextKey,
              0u); // the start button's release is not the chooser's Return
    openSettingsOverlay();
    typed(kKeyEscape);
    EXPECT_EQ(settingsOverlay, 0);
    EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
}

} // namespace
