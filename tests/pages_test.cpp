// The connection pages, the error page and the button wizard, one routine at
// a time: host entry, typed text, the saved-connection list's taps, the error
// panel's layout, the tap targets of the pages as drawn, and the wizard's
// refused buttons and 250 ms rule.
#include "display/screen_surface.h"
#include "display/view.h"
#include "input/button_map.h"
#include "input/keys.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "rfb/server_target.h"
#include "shell/window_procedure.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "store/settings_files.h"
#include "tests/support/harness.h"
#include "ui/connecting_page.h"
#include "ui/connection_list.h"
#include "ui/error_page.h"
#include "ui/exit_strip.h"
#include "ui/host_entry.h"
#include "ui/pages.h"
#include "ui/text_entry.h"
#include "ui/text_lines.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The pages work on global state, so this fixture puts the session, login, keys, wizard, button
// map, target and saved connections back to their starting values before each test. The helpers
// then drive a page as the program does: they leave a key in the shared state and run that page's
// key routine.
class Pages : public testing::Test {
  protected:
    void SetUp() override {
        resetSession();
        login = LoginState{};
        keyState = KeyState{};
        wizard = WizardState{};
        buttonMap = ButtonMap{};
        keyList = headlessKeyList;
        serverTarget = ServerTarget{};
        connectionsData = ConnectionsData{};
        display.displayFlags = 1;
        ASSERT_EQ(loadPictures(), 0);
        // This comes after resetSession(), which would otherwise undo it. Tests of other pages set
        // their own page afterwards.
        session.viewerPage = ViewerPage::chooser;
    }
    // Passes one typed key to the chooser: the key waits in pendingTextKey until chooserKeys()
    // takes it up.
    void chooserKey(uint32_t keysym) {
        keyState.pendingTextKey = keysym;
        chooserKeys();
    }
    // Replaces the host by typing it, so the text goes through the same length and character
    // checks as a user's keys. It does not press Return.
    void typeHost(const char* text) {
        session.settings.lastHost[0] = 0;
        // The cast keeps a character above 127 from being sign-extended into a huge key value.
        for (const char* c = text; *c; ++c)
            chooserKey(static_cast<uint8_t>(*c));
    }
};

// A single digit after the colon is a display number added to 5900, so "Fred:3" gives 5903, while
// "server:10" is taken as port 10 itself. No port, or nothing after the colon, gives 5900. The
// range check must hold before the value is narrowed: 65536 cut to 16 bits would be 0, and
// 99999999999 would come out as the plausible port 59391.
TEST_F(Pages, HostEntryTakesThePortOrADisplayNumberAndRefusesTheRest) {
    struct Case {
        const char* typed;
        HostMessage message;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"192.168.0.1:0", kHostPrompt, "192.168.0.1", 5900},
        {"Fred:3", kHostPrompt, "Fred", 5903},
        {"192.168.0.5", kHostPrompt, "192.168.0.5", 5900},
        {"server:5901", kHostPrompt, "server", 5901},
        {"server:10", kHostPrompt, "server", 10},
        {"server:", kHostPrompt, "server", 5900},
        {"server:65535", kHostPrompt, "server", 65535},
        {"server:65536", kBadPort, "", 0},
        {"server:99999999999", kBadPort, "", 0},
        {"server:x", kBadPort, "", 0},
        {"server:1:2", kBadPort, "", 0},
        {":5900", kBadHost, "", 0},
        {"", kBadHost, "", 0},
        {":x", kBadPort, "", 0}, // the port is read first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char host[33] = {};
        uint16_t port = 0;
        EXPECT_EQ(parseHostPort(c.typed, host, sizeof host, &port), c.message);
        // For a refused text only the message is checked. The empty host and zero port in those
        // rows are not compared.
        if (c.message == kHostPrompt) {
            EXPECT_STREQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

// Return on the chooser parses the text, resolves the host and only then changes the page. A
// failure at either step stays on the chooser with its message. The password page's prompt shows
// the typed text with the address in brackets when a name was looked up, and the address alone
// when one was typed.
TEST_F(Pages, ReturnOnTheChooserLooksTheHostUpAndGoesToThePasswordPage) {
    struct Case {
        const char* typed;
        int16_t message;
        ViewerPage page;
        int32_t byName;
        const char* prompt; // the password page's value
    } cases[] = {
        {"127.0.0.1:1", kHostPrompt, ViewerPage::password, 0, "127.0.0.1 and tap Enter"},
        {"localhost:3", kHostPrompt, ViewerPage::password, 1,
         "localhost:3 (127.0.0.1) and tap Enter"},
        {"no-such-host.invalid", kHostNotFound, ViewerPage::chooser, 0, nullptr},
        {"255.255.255.255", kHostNotFound, ViewerPage::chooser, 0, nullptr},
        {"pc:x", kBadPort, ViewerPage::chooser, 0, nullptr},
        {":1", kBadHost, ViewerPage::chooser, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        session.viewerPage = ViewerPage::chooser;
        // All of this is set again for each row, so that the checks below see the effect of one
        // Return and not what an earlier row left behind.
        session.connectionState = ConnectionState::dropped;
        serverTarget = ServerTarget{};
        // The text is not marked as coming from a saved connection, so a successful Return must
        // clear it. The next test covers the marked case.
        strcpy(login.passwordText, "*kestrel*");
        typeHost(c.typed);
        chooserKey(kKeyReturn);
        EXPECT_EQ(login.hostMessage, c.message);
        EXPECT_EQ(session.viewerPage(), c.page);
        EXPECT_EQ(session.connectionState(),
                  ConnectionState::dropped); // nothing is tried before the password
        if (c.page != ViewerPage::password) {
            EXPECT_EQ(serverTarget.addressNet, 0u); // the last target stays whole
            EXPECT_EQ(serverTarget.port, 5900);
            continue;
        }
        EXPECT_EQ(login.hostByName, c.byName);
        EXPECT_EQ(serverTarget.addressNet, htonl(INADDR_LOOPBACK));
        // The expected port follows from the last character typed: the accepted rows end in
        // display 1 or 3, giving 5901 or 5903.
        EXPECT_EQ(serverTarget.port, c.typed[strlen(c.typed) - 1] == '1' ? 5901 : 5903);
        EXPECT_STREQ(login.passwordText, ""); // the placeholder is gone
        char prompt[320];
        passwordTargetText(prompt, sizeof prompt);
        EXPECT_STREQ(prompt, c.prompt);
    }
}

// passwordFromRecord decides whether the chooser's Return clears the password. With it set, the
// text filled in from the record must reach the password page unchanged.
TEST_F(Pages, APasswordFromASavedConnectionSurvivesTheChooser) {
    strcpy(login.passwordText, "secret");
    login.passwordFromRecord = 1;
    typeHost("127.0.0.1");
    chooserKey(kKeyReturn);
    EXPECT_EQ(session.viewerPage(), ViewerPage::password);
    EXPECT_STREQ(login.passwordText, "secret");
}

// Both text fields hold 32 characters, and a further key is dropped without disturbing those
// before it. BackSpace removes one character and Delete empties the field. On an empty field
// BackSpace must do nothing.
TEST_F(Pages, TypedTextStopsAtItsLengthAndEditsMarkTheSettingsUnsaved) {
    typeHost("123456789012345678901234567890123"); // 33 characters
    EXPECT_EQ(std::string(session.settings.lastHost), "12345678901234567890123456789012");
    // Set to saved first, so that the check after BackSpace shows that the edit cleared it.
    session.settingsSaved = 1;
    chooserKey(kKeyBackSpace);
    EXPECT_EQ(strlen(session.settings.lastHost), 31u);
    EXPECT_EQ(session.settingsSaved(), 0);
    chooserKey(kKeyDelete);
    EXPECT_STREQ(session.settings.lastHost, "");
    chooserKey(kKeyBackSpace); // nothing to remove
    chooserKey(0x1B5);         // outside 32..126: dropped
    EXPECT_STREQ(session.settings.lastHost, "");

    session.viewerPage = ViewerPage::password;
    login.passwordText[0] = 0;
    for (int i = 0; i < 33; ++i) {
        keyState.pendingTextKey = 'a' + i % 26;
        passwordKeys();
    }
    EXPECT_EQ(strlen(login.passwordText), 32u);
}

// Return and Escape both leave the password page and both drop the saved-record mark, but only
// Return copies the password to the server target. Escape keeps the text for the next visit.
TEST_F(Pages, PasswordReturnPadsTheKeyAndEscapeKeepsThePassword) {
    session.viewerPage = ViewerPage::password;
    memset(login.passwordText, 'x', sizeof login.passwordText - 1);
    login.passwordText[sizeof login.passwordText - 1] = 0;
    // Ending the text early leaves 'x' bytes behind the terminator. A string comparison would not
    // see them, so the loop after Return looks at bytes 3 to 9 one by one and needs them all zero.
    login.passwordText[3] = 0; // "xxx", with stale bytes behind it
    login.passwordFromRecord = 1;
    keyState.pendingTextKey = kKeyReturn;
    passwordKeys();
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(login.passwordText[i], 0) << i;
    EXPECT_STREQ(serverTarget.password, "xxx");
    EXPECT_EQ(login.passwordFromRecord, 0);
    EXPECT_EQ(session.viewerPage(), ViewerPage::startConnecting);

    session.viewerPage = ViewerPage::password;
    login.passwordFromRecord = 1;
    keyState.pendingTextKey = kKeyEscape;
    passwordKeys();
    EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
    EXPECT_STREQ(login.passwordText, "xxx");
    EXPECT_EQ(login.passwordFromRecord, 0);
}

// The same four keys serve two settings: localLink on the chooser and scalingOff on the password
// page. The expected values alternate 1, 0, 1, 0, so from the second row on each key has to change
// what the previous one chose.
TEST_F(Pages, TheJoypadChoosesTheLinkAndTheScaling) {
    struct Case {
        uint32_t keysym;
        int32_t chosen;
    } cases[] = {{0xFF53, 1}, {0xFF51, 0}, {0xFF54, 1}, {0xFF52, 0}};
    for (const Case& c : cases) {
        session.settingsSaved = 1;
        keyState.lastKeySym = c.keysym;
        chooserKeys();
        EXPECT_EQ(session.settings.localLink(), c.chosen);
        EXPECT_EQ(keyState.lastKeySym, 0u);
        // chooserKeys() has used up the key and set it to 0, so it is put back for the second
        // page.
        keyState.lastKeySym = c.keysym;
        passwordKeys();
        EXPECT_EQ(session.settings.scalingOff(), c.chosen);
        EXPECT_EQ(session.settingsSaved(), 0); // config.txt is to keep the choice
    }
}

// updateSeen separates the two cases. While it is 0 Escape leaves the chooser where it is, and
// once it is set Escape starts connecting and replaces the old error message with the prompt.
TEST_F(Pages, EscapeRetriesOnlyAfterAConnectionHasWorked) {
    login.hostMessage = kBadPort;
    chooserKey(kKeyEscape);
    EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
    session.updateSeen = 1;
    chooserKey(kKeyEscape);
    EXPECT_EQ(session.viewerPage(), ViewerPage::startConnecting);
    EXPECT_EQ(login.hostMessage, kHostPrompt);
}

// Records as connections.txt holds them: name, 0x7F, the settings block, host, CR LF.
std::string record(const std::string& name, const std::string& host) {
    // The separator is a literal of its own because a hex escape takes in every hex digit that
    // follows: joined to the zeros it would be read as one oversized number. The settings block is
    // ten '0' characters.
    return name + "\x7f" + "0000000000" + host + "\r\n";
}

// Puts the records straight into memory, as if the file had been loaded. The size counts the
// terminating zero, and the records must leave room for it in the buffer.
void holdConnections(const std::string& bytes) {
    memcpy(connectionsData.bytes, bytes.data(), bytes.size());
    connectionsData.bytes[bytes.size()] = 0;
    connectionsData.connectionsSize = static_cast<uint32_t>(bytes.size() + 1);
}

// Rows start at y 112 and are 12 pixels apart, of which the upper 10 are searched, so row 1 covers
// 124 to 133. One pixel is enough: in 5-6-5 form it needs red above 20 of 31, green below 8 of 63
// and blue below 4 of 31.
bool rowIsRed(int row) {
    const int y = 112 + 12 * row;
    for (int yy = y; yy < y + 10; ++yy)
        for (int x = 0; x < 320; ++x) {
            const uint16_t v = ScreenSurface[yy * 320 + x];
            if ((v >> 11) > 20 && ((v >> 5) & 63) < 8 && (v & 31) < 4) return true;
        }
    return false;
}

// The first tap on a row selects it, a tap on another row moves the selection, and a second tap on
// the selected row applies it. A tap in a gap changes nothing.
TEST_F(Pages, TheListTakesTwoTapsOnARowAndIgnoresTheGaps) {
    holdConnections(record("home", "192.168.0.5") + record("work", "pc:1"));
    session.viewerPage = ViewerPage::savedList;
    drawConnectionList();
    EXPECT_EQ(login.listRowCount, 2);
    struct Tap {
        int y;
        int16_t selection; // after the tap
    } taps[] = {{108, -1}, {110, -1}, {112, 0}, {122, 0}, {124, 1}, {121, 0}};
    // The tap at 122 falls in the gap below row 0, which is already selected. If it counted as
    // that row it would be a second tap and leave the list, which the page check would show. The
    // tap at 121 is back in row 0 but moves the selection from row 1, so it only selects.
    for (const Tap& t : taps) {
        SCOPED_TRACE(t.y);
        connectionListTap(t.y);
        EXPECT_EQ(login.listSelection, t.selection);
        EXPECT_EQ(session.viewerPage(), ViewerPage::savedList);
    }
    // The red marking is painted by the drawing routine, so the list is drawn again before the
    // pixels are examined.
    drawConnectionList();
    EXPECT_TRUE(rowIsRed(0));
    EXPECT_FALSE(rowIsRed(1));
    connectionListTap(113); // the second tap on the red row applies it
    EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
    EXPECT_STREQ(session.settings.lastHost, "192.168.0.5");
}

// A record that cannot be shown ends the list, so "three" is missing although it is well formed
// itself.
TEST_F(Pages, TheListStopsAtAMalformedRecordAndEmptyRowsDoNothing) {
    holdConnections(record("one", "a") + record(std::string(31, 'n'), "b") + record("three", "c"));
    session.viewerPage = ViewerPage::savedList;
    drawConnectionList();
    EXPECT_EQ(login.listRowCount, 1); // the 31-character name hides itself and what follows
    connectionListTap(136);           // row 2: no record there
    // The list is drawn between the taps and the row tapped twice, since two taps are what would
    // apply a real row. With no record there the page must stay.
    drawConnectionList();
    connectionListTap(136);
    EXPECT_EQ(session.viewerPage(), ViewerPage::savedList);
    connectionListTap(100); // the heading cancels
    EXPECT_EQ(session.viewerPage(), ViewerPage::chooser);
}

// Nothing is drawn beside the panel (x 95 to 224, its edges) however long the text.
TEST_F(Pages, TheErrorPanelGrowsWithItsTextAndRetryFollows) {
    const std::string refused = "Authentication refused.\n";
    struct Case {
        std::string message;
        int menuTop;
    } cases[] = {
        {"Authentication failed.", 140},
        // Three lines at 120 pixels: the panel 22 pixels taller, RETRY 11 lower.
        {"Unable to connect to server, it is not answering at all.", 151},
        {"", 134}, // an empty text adds no line
        // The server's reason on lines of its own under the message: two here.
        {refused + "No supported security type for 3.3 client", 151},
        // A word too wide for a line is broken; five lines at most, the last cut
        // short: the panel 55 pixels taller.
        {refused + std::string(200, 'W'), 167},
        {refused + std::string(30, 'r') + " " + std::string(160, 'r'), 167},
        {refused + "   ", 140}, // nothing but spaces adds no line
    };
    constexpr uint16_t kBackground = 0x07E0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::fill_n(ScreenSurface, 320 * 240, kBackground);
        setErrorText(session.errorHeading, "Pocket PC error");
        setErrorText(session.errorMessage, c.message.c_str());
        setErrorText(session.errorFootnote, "Connection failed");
        drawErrorPage();
        EXPECT_EQ(menuTop, c.menuTop);
        int beside = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                beside += (x < 95 || x > 224) && ScreenSurface[y * 320 + x] != kBackground;
        EXPECT_EQ(beside, 0);
    }
}

// A dark pixel strictly inside the target: something is drawn there.
bool inkWithin(const PageTarget& t) {
    // The loops start one pixel inside each edge, matching the rule that a tap on the edge is
    // outside. They are clipped to the 320 by 240 page because a target may reach beyond it and
    // the surface must not be read there.
    for (int y = std::max(t.top + 1, 0); y < std::min(t.bottom, 240); ++y)
        for (int x = std::max(t.left + 1, 0); x < std::min(t.right, 320); ++x) {
            // Dark means that each 5-6-5 component is in the lowest quarter of its range.
            const uint16_t v = ScreenSurface[y * 320 + x];
            if ((v >> 11) < 8 && ((v >> 5) & 63) < 16 && (v & 31) < 8) return true;
        }
    return false;
}

// A stylus press at page (x, y) through the window procedure, upright 5-6-5 memory.
void pressAt(int x, int y) {
    // Page coordinates are turned into the memory's sideways ones: y becomes the first coordinate
    // and 319 - x the second, so page point (10, 20) is sent as (20, 309).
    windowProcedure(PlatEvent{kEventStylusDown, y, 319 - x, 0, 0, false, 0});
    windowProcedure(PlatEvent{kEventStylusUp, y, 319 - x, 0, 0, false, 0});
}

// The page is set to remoteScreen because RETRY is recognised by a change to the chooser, which is
// where SetUp() leaves the session. screenState is set by hand, since the page is drawn here
// directly.
void showErrorPage() {
    setErrorText(session.errorHeading, "Pocket PC error");
    setErrorText(session.errorMessage, "Authentication failed.");
    setErrorText(session.errorFootnote, "Connection failed");
    session.viewerPage = ViewerPage::remoteScreen;
    drawErrorPage();
    session.screenState = shown(ScreenState::errorPage);
}

// Each page's targets as the page's own table places them: something is drawn
// inside each one (the connecting page's corner is the backdrop picture's), a
// tap in its middle does what the target is for, and a tap on its top edge
// (outside it) does not.
TEST_F(Pages, EveryTargetDrawnIsTheOneTapped) {
    struct Case {
        const char* what;
        void (*show)();
        PageTarget (*where)(); // asked after show(): the error page's rows follow its text
        bool (*acted)();
        bool drawn = true;
    } cases[] = {
        {"error page RETRY", showErrorPage,
         [] { return lowerBy(errorChoiceTargets[kErrorRetry], menuTop); },
         [] { return session.viewerPage() == ViewerPage::chooser; }},
        {"error page EXIT", showErrorPage,
         [] { return lowerBy(errorChoiceTargets[kErrorExit], menuTop); },
         [] { return session.exitRequested() != 0; }},
        {"chooser's exit corner", [] { drawChooser(); }, [] { return exitCornerTarget; },
         [] { return session.exitRequested() != 0; }},
        {"password page's exit corner",
         [] {
             session.viewerPage = ViewerPage::password;
             drawPasswordPage();
         },
         [] { return exitCornerTarget; }, [] { return session.exitRequested() != 0; }},
        {"saved list's heading cancels",
         [] {
             holdConnections(record("home", "192.168.0.5") + record("work", "pc:1"));
             session.viewerPage = ViewerPage::savedList;
             drawConnectionList();
         },
         [] { return listHeadingTarget; },
         [] { return session.viewerPage() == ViewerPage::chooser; }},
        {"saved list's second row",
         [] {
             holdConnections(record("home", "192.168.0.5") + record("work", "pc:1"));
             session.viewerPage = ViewerPage::savedList;
             // With no row selected, the one tap can only select row 1. The check then cannot pass
             // on an earlier selection.
             login.listSelection = -1;
             drawConnectionList();
         },
         [] { return listRowTarget(1); }, [] { return login.listSelection == 1; }},
        {"connecting page's cancel corner",
         [] {
             session.viewerPage = ViewerPage::startConnecting;
             startConnectingPage();
             drawConnectingPage();
         },
         [] { return cancelCornerTarget; },
         [] { return session.viewerPage() == ViewerPage::chooser; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool inside : {true, false}) {
            // Each tap starts from fresh state. An exit request or page change left by the middle
            // tap would otherwise make the edge tap look as if it had acted.
            SetUp();
            // Clears the previous page's pixels, which could otherwise pass for something drawn
            // inside this target.
            ClearSurface();
            c.show();
            // Asked for only now, because menuTop gets its value while the error page is drawn.
            const PageTarget t = c.where();
            if (c.drawn) {
                EXPECT_TRUE(inkWithin(t));
            }
            // The middle is taken of the part that lies on the page, so a target reaching past the
            // side still gets a valid x. Both taps use the same x and differ only in y.
            const int x = (std::max(t.left, 0) + std::min(t.right, 319)) / 2;
            pressAt(x, inside ? (t.top + t.bottom) / 2 : t.top);
            EXPECT_EQ(c.acted(), inside) << (inside ? "middle" : "top edge");
        }
    }
}

// Runs the button wizard on a frozen clock, so that its 250 ms rule can be tested to the
// millisecond without real waiting.
class Wizard : public Pages {
  protected:
    // The base set-up comes first because it resets the wizard and the page that are prepared
    // here. The clock is frozen before the first pass, and that pass moves the wizard from step 0
    // to step 1, where it waits for the left button.
    void SetUp() override {
        Pages::SetUp();
        headlessFreezeTicks(true);
        session.viewerPage = ViewerPage::startConnecting;
        setenv("KESTREL_CONFIG_DIR", testing::TempDir().c_str(), 1);
        runWizard(); // step 0: the opening prompt
        ASSERT_EQ(wizard.wizardStep, 1);
    }
    // The clock is shared by the whole test process, so it must run again before tests outside
    // this fixture.
    void TearDown() override { headlessFreezeTicks(false); }
    // A button let go of, and the passes of the 250 ms after it.
    void release(int16_t key, uint32_t waitMs = 251) {
        // Stores the key and its time as a release would, then runs one pass at 0 ms and one after
        // the wait. The default of 251 is the shortest wait that exceeds 250, so by default the
        // second pass is the one that judges the button.
        wizard.capturedKey = key;
        wizard.capturedKeyTick = platTicks();
        runWizard();
        headlessAdvanceTicks(waitMs);
        runWizard();
    }
};

// Steps 1 to 4 ask for the left, right, options and quick-exit buttons, and -1 means finished. A
// refused button leaves the step unchanged, which is why several releases are followed by a check
// of the same number. vkStart is refused in the first three steps, and in step 4 it ends the
// wizard with quickExitKey at -1.
TEST_F(Wizard, TakesFourButtonsOnceEachAndTheCentreOnlyAsTheQuickExit) {
    EXPECT_EQ(buttonMap.leftButtonKey, -1);
    release(keyList.vkStart); // refused for a mouse button
    release(keyList.vkUp);    // the joypad is reserved
    EXPECT_EQ(wizard.wizardStep, 1);
    release(keyList.vkA);
    EXPECT_EQ(buttonMap.leftButtonKey, keyList.vkA);
    release(keyList.vkA); // the same button twice: refused
    EXPECT_EQ(wizard.wizardStep, 2);
    release(keyList.vkB);
    release(keyList.vkStart);
    release(keyList.vkB);
    EXPECT_EQ(wizard.wizardStep, 3);
    release(keyList.vkC);
    release(keyList.vkLeft);
    EXPECT_EQ(wizard.wizardStep, 4);
    release(keyList.vkStart); // no quick-exit button
    EXPECT_EQ(wizard.wizardStep, -1);
    EXPECT_EQ(buttonMap.rightButtonKey, keyList.vkB);
    EXPECT_EQ(buttonMap.optionsKey, keyList.vkC);
    EXPECT_EQ(buttonMap.quickExitKey, -1);
    EXPECT_EQ(session.viewerPage(),
              ViewerPage::startConnecting); // not connected: the next pass connects
}

// At exactly 250 ms vkA is not yet taken. The release of vkB then replaces both the key and its
// time: the pass 100 ms later is too early, and with 151 more the wait is 251 and vkB becomes the
// left button.
TEST_F(Wizard, AButtonCountsAfter250MsAndALaterReleaseReplacesIt) {
    release(keyList.vkA, 250);
    EXPECT_EQ(wizard.wizardStep, 1); // 250 ms is not yet more than 250
    release(keyList.vkB, 100);       // let go of another button meanwhile
    headlessAdvanceTicks(151);
    runWizard();
    EXPECT_EQ(buttonMap.leftButtonKey, keyList.vkB);
}

// The wizard's last step looks at the connection to choose the next page. With one in place it
// goes to the remote screen, where the unconnected run above stays at startConnecting.
TEST_F(Wizard, RedefiningWhileConnectedReturnsToTheRemoteScreen) {
    session.connectionState = ConnectionState::renegotiated;
    session.refreshPhase = RefreshPhase::normal;
    // The braces give the constant the type int16_t, since all the elements of such a list must
    // have one type. 0xC4 shows that the quick exit also takes a key other than the three already
    // used.
    for (int16_t key : {keyList.vkA, keyList.vkB, keyList.vkC, int16_t{0xC4}})
        release(key);
    EXPECT_EQ(buttonMap.quickExitKey, 0xC4);
    EXPECT_EQ(session.viewerPage(), ViewerPage::remoteScreen);
}

} // namespace
