// Netstats and the save-connection page: their texts and figures from the
// counters and the settings, the lines as the page draws them, their taps
// and keys through the window procedure, and the record the save page
// appends to connections.txt.
#include "display/screen_surface.h"
#include "input/input_state.h"
#include "input/keyboard_layout.h"
#include "input/keys.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "shell/page_dispatcher.h"
#include "shell/window_procedure.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "store/password_scramble.h"
#include "store/settings_block.h"
#include "store/settings_files.h"
#include "tests/display/view_setup.h"
#include "tests/support/harness.h"
#include "ui/fills.h"
#include "ui/menu_rows.h"
#include "ui/netstats_page.h"
#include "ui/pages.h"
#include "ui/panels.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
// One binary unit of the M texts; the G texts begin at kTrafficWrap, which is 1024 of these.
constexpr uint32_t kMega = 1u << 20;

// A count is a pair: the part below kTrafficWrap, then the number of whole wraps, so {512 * kMega,
// 1} is one and a half G. The hundredths are cut, not rounded: 1076 leaves 52 over 1024, and 52 x
// 100 / 1024 = 5 gives "1.05", while 1025 leaves 1, which cuts to nothing and prints as "1.0" with
// a single zero.
TEST(CountText, BytesAndPixelsInTheirUnitsWithHundredthsCutOff) {
    struct Case {
        TrafficPair count;
        const char *bytes, *pixels;
    } cases[] = {
        {{0, 0}, "0 bytes", "0 pixels"},
        {{1023, 0}, "1023 bytes", "1023 pixels"},
        {{1024, 0}, "1.0 KB", "1.0 KP"},
        {{1025, 0}, "1.0 KB", "1.0 KP"},
        {{1076, 0}, "1.05 KB", "1.05 KP"}, // one digit of hundredths keeps its zero
        {{1536, 0}, "1.50 KB", "1.50 KP"},
        {{kMega - 1, 0}, "1023.99 KB", "1023.99 KP"},
        {{kMega, 0}, "1.0 MB", "1.0 MP"},
        {{kTrafficWrap - 1, 0}, "1023.99 MB", "1023.99 MP"},
        {{0, 3}, "3.0 GB", "3.0 GP"},
        {{512 * kMega, 1}, "1.50 GB", "1.50 GP"},
        {{0, 20000}, "20000.0 GB", "20000.0 GP"}, // past four digits of whole units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        char out[kCountTextSize];
        // The returned length leaves out the terminating zero, so a caller can append at that
        // offset.
        EXPECT_EQ(formatBytes(c.count, out), static_cast<int>(strlen(c.bytes)));
        EXPECT_STREQ(out, c.bytes);
        formatPixels(c.count, out);
        EXPECT_STREQ(out, c.pixels);
    }
}

// The ratio is 100 x bytes / pixels in whole numbers, cut: 100 / 3 = 33 prints as "0.33". Once
// either side has wrapped, both are divided by 1024 first: {0, 4} becomes 4194304 and half a wrap
// becomes 524288, which gives "8.00". The last row shows the price of that: 1000 pixels become 0
// units, and the text is "-" as for no pixels at all.
TEST(CountText, BytesPerPixelWithTwoDecimalsAndNoDivisionByZero) {
    struct Case {
        TrafficPair bytes, pixels;
        const char* ratio;
    } cases[] = {
        {{50000000, 0}, {25000000, 0}, "2.00"}, // 100 x B is past 32 bits
        {{107, 0}, {100, 0}, "1.07"},
        {{1, 0}, {3, 0}, "0.33"},
        {{999, 0}, {1, 0}, "999.00"},
        {{0, 0}, {5, 0}, "0.00"},
        {{12345, 0}, {0, 0}, "-"},
        // A wrap on either side: both in units of 1024.
        {{0, 4}, {kTrafficWrap / 2, 0}, "8.00"},
        {{kTrafficWrap / 2, 0}, {0, 1}, "0.50"},
        {{0, 1}, {1000, 0}, "-"}, // under 1024 pixels: nothing left to divide by
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        char out[kCountTextSize];
        formatRatio(c.bytes, c.pixels, out);
        EXPECT_STREQ(out, c.ratio);
    }
}

// The counters stand in the order received, sent, pixels, file copies. In the second case the
// total is one wrap plus 50 and the snapshot one wrap less 100, so the connection has 150 bytes
// and, in the same way, 400 pixels; 150 / 400 = 0.375 is cut to "0.37". Its total ratio is "1.00"
// since both sides come to 1048576 units of 1024.
TEST(NetstatsLines, TheConnectionsFiguresCountFromTheSnapshotAcrossTheWrap) {
    struct Case {
        const char* what;
        TrafficCounters totals, snapshot;
        const char* lines[kNetstatsFigures];
    } cases[] = {
        {"right after start-up",
         {},
         {},
         {"Total bytes received: 0 bytes", "Total bytes transmitted: 0 bytes",
          "Bytes received on current connection: 0 bytes",
          "Bytes transmitted on current connection: 0 bytes", "Total pixels received: 0 pixels",
          "Pixels received on current connection: 0 pixels", "Bytes per pixel received (total): -",
          "Bytes per pixel received (current): -"}},
        {"the snapshot just below the wrap, the total just past it",
         {{50, 1}, {1536, 0}, {300, 1}, {}},
         {{kTrafficWrap - 100, 0}, {512, 0}, {kTrafficWrap - 100, 0}, {}},
         {"Total bytes received: 1.0 GB", "Total bytes transmitted: 1.50 KB",
          "Bytes received on current connection: 150 bytes",
          "Bytes transmitted on current connection: 1.0 KB", "Total pixels received: 1.0 GP",
          "Pixels received on current connection: 400 pixels",
          "Bytes per pixel received (total): 1.00", "Bytes per pixel received (current): 0.37"}},
        {"file copies are left out of bytes per pixel",
         {{3000000, 0}, {1000, 0}, {1000000, 0}, {1000000, 0}},
         {{1000000, 0}, {0, 0}, {500000, 0}, {200000, 0}},
         {"Total bytes received: 2.86 MB", "Total bytes transmitted: 1000 bytes",
          "Bytes received on current connection: 1.90 MB",
          "Bytes transmitted on current connection: 1000 bytes", "Total pixels received: 976.56 KP",
          "Pixels received on current connection: 488.28 KP",
          "Bytes per pixel received (total): 2.00", "Bytes per pixel received (current): 2.40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char lines[kNetstatsFigures][kNetstatsLineSize];
        // In the third case the fourth counter is taken off the bytes before dividing: (3000000 -
        // 1000000) / 1000000 = 2.00 in total. For the connection 2000000 bytes less 800000 of
        // files over 500000 pixels makes 2.40. The lines of bytes received still include the
        // files.
        netstatsLines(c.totals, c.snapshot, lines);
        for (int i = 0; i < kNetstatsFigures; ++i)
            EXPECT_STREQ(lines[i], c.lines[i]) << i;
    }
}

// The surface rows [y, y + 10) as they are now.
std::vector<uint16_t> rowsAt(int y) {
    // The two pointers build a vector of its own, so the rows stay as they were however the
    // surface is drawn on afterwards.
    return {ScreenSurface + y * 320, ScreenSurface + (y + 10) * 320};
}

// The rows of one text line equal the centred line `text` drawn there on
// `background`: the page drew exactly that text, in that ink and level.
testing::AssertionResult showsLine(int y, const char* text, uint32_t ink, int level,
                                   uint16_t background, const char* label = nullptr) {
    // The expected line is drawn on the same surface the page used, so the page's rows are kept
    // first. Without this copy there would be nothing left to compare with.
    const std::vector<uint16_t> drawn = rowsAt(y);
    // The background under the text only: a panel's line keeps the screen beside the panel.
    const int width = textWidth(label ? label : "") + textWidth(text);
    // This wipes the page's text where the expected one will stand, centred: a width of 100 starts
    // at x = 110. Pixels beside it are the page's own in both copies, so they don't decide the
    // result; callers that care about them look at the surface directly.
    fillRect(y, (320 - width) >> 1, 10, width, background);
    if (label) {
        drawLabelValueLine(label, text, y, ink, level);
    } else {
        drawCentredLine(text, y, ink, level);
    }
    const std::vector<uint16_t> want = rowsAt(y);
    // The page's rows go back before the result is returned, whatever it is, so that a later check
    // or tap in the same test meets the page as it was drawn.
    std::copy(drawn.begin(), drawn.end(), ScreenSurface + y * 320);
    if (drawn == want) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "row " << y << " does not read \"" << text << "\"";
}

// The pages, the window procedure and the store work on globals, so each test starts by resetting
// those it depends on. Tests then ask for a page through session.screenState, let dispatchPages
// draw it and send events straight to windowProcedure, with no window or thread in between.
class StatusPages : public testing::Test {
  protected:
    void SetUp() override {
        // Upright on a 5-6-5 display: page x, y arrive as they are.
        setUpView({.remoteWidth = 640, .remoteHeight = 480});
        login = LoginState{};
        keyState = KeyState{};
        selectedRow = 0;
        // A fatal failure in SetUp keeps the test body from running, so no page is drawn without
        // its pictures.
        ASSERT_EQ(loadPictures(), 0);
        dir = testing::TempDir() + "status-pages-" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
        // The directory is named after the test and is not removed at its end. A connections.txt
        // from an earlier run would add its records to the file that this run compares byte by
        // byte, hence the clearing first.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setenv("KESTREL_CONFIG_DIR", dir.c_str(), 1);
        // This is the copy in memory of connections.txt; it is emptied together with the directory
        // so that the two agree.
        connectionsData = ConnectionsData{};
    }
    // Both halves of a tap are sent at one point, and the checks that follow read the state at
    // once.
    static void tap(int x, int y) {
        windowProcedure(PlatEvent{kEventStylusDown, x, y, 0, 0, false, 0});
        windowProcedure(PlatEvent{kEventStylusUp, x, y, 0, 0, false, 0});
    }
    // A key of the desktop keyboard, as the SDL window delivers it.
    static void key(uint32_t keysym) {
        windowProcedure(PlatEvent{kEventTypedKey, 0, 0, 0, keysym, true, 0});
        windowProcedure(PlatEvent{kEventTypedKey, 0, 0, 0, keysym, false, 0});
    }
    // A printable character's keysym is its own code. The cast goes through uint8_t because a
    // plain char may be signed, and a byte above 127 would then turn into a huge keysym.
    static void type(const char* text) {
        for (const char* c = text; *c; ++c)
            key(static_cast<uint8_t>(*c));
    }
    // A file that does not exist reads as an empty string, so comparing with "" means that nothing
    // has been saved. Binary mode keeps CR LF and the closing zero byte as stored.
    std::string connections() const {
        std::ifstream in(dir + "/connections.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string dir;
};

// Red of the same brightness: the CANCEL row's mark.
bool isRed(uint16_t p) {
    // In 5-6-5 the mask 0x07FF covers green and blue. Any pixel with both at zero and some red
    // passes, such as 0xF800; black is excluded by the second test and white by the first.
    return (p & 0x07FF) == 0 && p != 0;
}

TEST_F(StatusPages, NetstatsIsAPanelOfSeventeenLinesWithCancelBelowTheGroove) {
    session.screenState = ScreenState::netstats;
    // Setting the plain state asks for the page; dispatchPages draws it and moves the state to
    // shown(...), which tells a drawn page from one still waiting.
    dispatchPages(0);
    EXPECT_EQ(session.screenState(), shown(ScreenState::netstats));
    // The panel is centred on 240 rows: (240 - 195) / 2 is cut to 22, so its face runs from row 22
    // to row 216. The seventeen lines are eight figures, an empty line after each, and CANCEL.
    EXPECT_EQ(menuTop, 22); // H = 11 x 17 + 8 = 195
    const uint16_t face = deviceColour(FaceGrey);
    EXPECT_EQ(ScreenSurface[22 * 320 + 30], face);
    EXPECT_EQ(ScreenSurface[216 * 320 + 30], face);
    EXPECT_EQ(ScreenSurface[217 * 320 + 30], deviceColour(EdgeShadow)); // the bottom edge
    // The groove is two rows, a dark one at 193 and a light one at 194, between the last figure
    // and CANCEL.
    EXPECT_EQ(ScreenSurface[(22 + 171) * 320 + 30], deviceColour(EdgeShadow));
    EXPECT_EQ(ScreenSurface[(22 + 172) * 320 + 30], deviceColour(EdgeLight));
    // CANCEL is the seventeenth line: 4 rows of margin and 16 lines of 11 rows put it 180 below
    // the panel's top.
    EXPECT_TRUE(showsLine(22 + 180, "CANCEL", 0, 200, face));
    // The figures as they stood, each on its line with an empty one after it.
    TrafficCounters totals, snapshot;
    // No traffic is counted between the drawing and this reading, so the same totals and snapshot
    // give the texts the page must have drawn.
    readTraffic(&totals, &snapshot);
    char lines[kNetstatsFigures][kNetstatsLineSize];
    netstatsLines(totals, snapshot, lines);
    // Figures are 22 rows apart from row 26 on. The eighth stands at 180, so of its empty line
    // just rows 191 and 192 are examined before the groove's first row at 193.
    for (int i = 0; i < kNetstatsFigures; ++i) {
        EXPECT_TRUE(showsLine(26 + 22 * i, lines[i], 0, 200, face));
        // The empty line after it is bare face (the groove lies in the last one).
        for (int y = 26 + 22 * i + 11; y < 26 + 22 * i + 21 && y < 22 + 171; ++y)
            for (int x = 24; x < 296; ++x)
                ASSERT_EQ(ScreenSurface[y * 320 + x], face) << x << ", " << y;
    }
}

TEST_F(StatusPages, NetstatsShowsTheConnectionsTrafficSinceItsSnapshot) {
    // The totals are shared by the whole process and may already hold traffic from other tests.
    // Taking the snapshot first makes the current connection's figures start from zero, which is
    // why the test looks at those lines and not at the totals.
    snapshotTraffic();
    addTraffic(&TrafficCounters::bytesReceived, 1536);
    addTraffic(&TrafficCounters::bytesSent, 100);
    addTraffic(&TrafficCounters::pixelsReceived, 768);
    session.screenState = ScreenState::netstats;
    dispatchPages(0);
    const uint16_t face = deviceColour(FaceGrey);
    EXPECT_TRUE(showsLine(26 + 44, "Bytes received on current connection: 1.50 KB", 0, 200, face));
    EXPECT_TRUE(
        showsLine(26 + 66, "Bytes transmitted on current connection: 100 bytes", 0, 200, face));
    EXPECT_TRUE(
        showsLine(26 + 110, "Pixels received on current connection: 768 pixels", 0, 200, face));
    EXPECT_TRUE(showsLine(26 + 154, "Bytes per pixel received (current): 2.00", 0, 200, face));
    // Counted later, not shown: the page keeps the moment it was drawn.
    addTraffic(&TrafficCounters::bytesReceived, 1024);
    // The state is already shown(...), so this call must not bring the line up to date. If it did,
    // 1536 + 1024 bytes would read "2.50 KB".
    dispatchPages(0);
    EXPECT_TRUE(showsLine(26 + 44, "Bytes received on current connection: 1.50 KB", 0, 200, face));
}

// The borders count as outside: x from 25 to 295 and rows 1 to 214 below menuTop are taken, and
// one pixel further is not. A tap need not hit CANCEL itself; one over the figures, such as (160,
// 10), marks it as well.
TEST_F(StatusPages, NetstatsTakesTapsOnItsPanelMarksCancelAndClosesOnTheSecond) {
    struct Tap {
        int x, dy; // page x, and y from menuTop
        bool counts;
    } taps[] = {
        {24, 100, false}, {296, 100, false}, {160, 0, false},  {160, 215, false},
        {25, 1, true},    {295, 214, true},  {160, 180, true}, {160, 10, true},
    };
    for (const Tap& t : taps) {
        SCOPED_TRACE(testing::Message() << t.x << ", " << t.dy);
        selectedRow = 0;
        // Asking for the page again has it redrawn, so that the red mark of the previous round
        // does not count for this one.
        session.screenState = ScreenState::netstats;
        dispatchPages(0);
        // Rows are numbered from 1, with 0 for none selected, while the table starts at index 0;
        // hence the - 1.
        const int cancelY = menuTop + settingsRows[kNetstatsCancelRow - 1].box.offset;
        tap(t.x, menuTop + t.dy);
        EXPECT_EQ(selectedRow, t.counts ? kNetstatsCancelRow : 0);
        // The mark is sampled near its upper left and lower right corners, then just above the
        // row, where it must not reach.
        EXPECT_EQ(isRed(ScreenSurface[(cancelY + 1) * 320 + 23]), t.counts);
        EXPECT_EQ(isRed(ScreenSurface[(cancelY + 21) * 320 + 296]), t.counts);
        EXPECT_FALSE(isRed(ScreenSurface[(cancelY - 2) * 320 + 160]));
        EXPECT_EQ(session.screenState(), shown(ScreenState::netstats));
        // The second tap closes the page because the first has selected CANCEL. After a miss
        // nothing is selected, and the second miss leaves the page open too.
        tap(t.x, menuTop + t.dy);
        EXPECT_EQ(session.screenState(),
                  t.counts ? ScreenState::viewer : shown(ScreenState::netstats));
    }
}

TEST_F(StatusPages, NetstatsClosesWithEscapeOrReturnFromADesktopKeyboard) {
    for (uint32_t closing : {uint32_t{kKeyEscape}, uint32_t{kKeyReturn}}) {
        session.screenState = ScreenState::netstats;
        dispatchPages(0);
        key('a'); // typed text is not for netstats
        EXPECT_EQ(session.screenState(), shown(ScreenState::netstats));
        key(closing);
        EXPECT_EQ(session.screenState(), ScreenState::viewer);
        // The closing key must be used up. Left pending, it could be taken as an answer by the
        // next page that reads typed keys.
        EXPECT_EQ(keyState.pendingTextKey, 0u);
    }
}

// This leaves login.saveName alone, so a test that calls it again sees the name as the earlier
// visit left it.
void showSavePage() {
    session.screenState = ScreenState::saveConnection;
    dispatchPages(0);
}

// The JPEG setting shows in the text with encoding 0 alone: the HEXTILE case has quality 4 and no
// mention of JPG. The refresh time is given in tenths of a second, so 1500 ms reads "1.5 s".
TEST_F(StatusPages, TheSavePageShowsTheCurrentSettingsNotThePendingOnes) {
    struct Case {
        int16_t encoding, jpeg;
        int32_t copyRect, colour16, optimise, visibleOnly;
        uint32_t refreshMs;
        const char *copyRectText, *encodingText, *colourText, *optimiseText, *updatingText,
            *refreshText;
    } cases[] = {
        {0, 0, 1, 0, 0, 1, 0, "Copy Rect Enabled", "TIGHT No JPG", "8 bit", "Speed",
         "Updating visible", "Min refresh 0.0 s"},
        {0, 2, 0, 1, 1, 0, 1500, "Copy Rect Disabled", "TIGHT + JPG Med. Quality", "16 bit",
         "Quality", "Updating all", "Min refresh 1.5 s"},
        {0, 4, 1, 1, 2, 1, 9900, "Copy Rect Enabled", "TIGHT + JPG Max. Speed", "16 bit",
         "High Quality", "Updating visible", "Min refresh 9.9 s"},
        {3, 4, 1, 0, 1, 1, 100, "Copy Rect Enabled", "HEXTILE", "8 bit", "Quality",
         "Updating visible", "Min refresh 0.1 s"},
        {6, 0, 1, 0, 1, 1, 200, "Copy Rect Enabled", "RAW", "8 bit", "Quality", "Updating visible",
         "Min refresh 0.2 s"},
    };
    const uint16_t grey = deviceColour(PageGrey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encodingText);
        Settings& s = session.settings;
        s.encodingIndex = c.encoding;
        s.jpegQuality = c.jpeg;
        s.copyRect = c.copyRect;
        s.colour16 = c.colour16;
        s.optimiseFor = c.optimise;
        s.updateVisibleOnly = c.visibleOnly;
        s.minRefreshMs = c.refreshMs;
        // The settings menu's copies differ: the page does not show them.
        session.pending.encodingIndex = 5;
        // The pending colour is the opposite of the current one, and the pending encoding is one
        // that no case uses, so a page reading the wrong copy would fail in every case.
        session.pending.colour16 = !c.colour16;
        strcpy(s.lastHost, "192.168.0.5:1");
        strcpy(login.saveName, "office");
        showSavePage();
        EXPECT_EQ(session.screenState(), shown(ScreenState::saveConnection));
        EXPECT_TRUE(showsLine(1, "192.168.0.5:1", kInkWhite, 144, grey, "Host: "));
        struct Line {
            int y;
            const char* text;
            uint32_t ink;
        } lines[] = {
            {12, c.copyRectText, kInkBlack},
            {23, "Current Encoding:", kInkWhite},
            {34, c.encodingText, kInkBlack},
            {45, "Colour setting:", kInkWhite},
            {56, c.colourText, kInkBlack},
            {67, "Optimised for:", kInkWhite},
            {78, c.optimiseText, kInkBlack},
            {89, c.updatingText, kInkWhite},
            {100, c.refreshText, kInkBlack},
            {111, "Save settings as:", kInkWhite},
            {133, "Press Escape to cancel", kInkWhite},
        };
        // Lines are 11 rows apart. The one at 122 is missing from the table because it holds the
        // name and its blinking cursor, which showsName checks.
        for (const Line& l : lines)
            EXPECT_TRUE(showsLine(l.y, l.text, l.ink, 144, grey));
        EXPECT_EQ(ScreenSurface[0], grey); // the whole page, not the remote screen
        EXPECT_EQ(ScreenSurface[143 * 320 + 319], grey);
    }
}

// The name line at 122 shows the name and the blinking cursor: the name with
// "_" or with the hidden cursor, which takes the same room.
bool showsName(const char* name) {
    // The test does not control the blink, so either phase is accepted. As both cursors are
    // equally wide, the centred name starts at the same x in both.
    const uint16_t grey = deviceColour(PageGrey);
    const std::string shown = std::string(name) + "_";
    const std::string hidden = std::string(name) + '\x7f';
    return showsLine(122, shown.c_str(), kInkBlack, 144, grey) ||
           showsLine(122, hidden.c_str(), kInkBlack, 144, grey);
}

TEST_F(StatusPages, TheNameTakesTypedKeysUpToThirtyAndReturnAsksAboutThePassword) {
    showSavePage();
    EXPECT_TRUE(showsName(""));
    // Return with an empty name must not move on to the password question, or a record could be
    // saved without a name.
    key(kKeyReturn); // no name yet: nothing happens
    EXPECT_EQ(login.saveConfirm, 0);
    type("abcdefghijklmnopqrstuvwxyz01234"); // 31 characters: the last is dropped
    EXPECT_STREQ(login.saveName, "abcdefghijklmnopqrstuvwxyz0123");
    // BackSpace takes one character at a time, while Delete, below, empties the name at once.
    key(kKeyBackSpace);
    key(kKeyBackSpace);
    EXPECT_STREQ(login.saveName, "abcdefghijklmnopqrstuvwxyz01");
    key(kKeyDelete);
    EXPECT_STREQ(login.saveName, "");
    type("home pc");
    key(0xE9); // outside 32..126: not for a record's name
    dispatchPages(0);
    EXPECT_TRUE(showsName("home pc"));
    // Set on purpose before Return: the question has to start with no as its answer, so that a yes
    // from an earlier save can't store a password unasked.
    login.savePassword = 1; // a stale answer is not kept
    key(kKeyReturn);
    EXPECT_EQ(login.saveConfirm, 1);
    EXPECT_EQ(login.savePassword, 0);
    dispatchPages(0);
    const uint16_t grey = deviceColour(PageGrey);
    EXPECT_TRUE(showsLine(122, "home pc'", kInkWhite, 144, grey, "Saving as '"));
    EXPECT_TRUE(showsLine(133, "Save (encrypted) password y/n ?", kInkBlack, 144, grey));
    // Only y and n answer: Escape, Return and other keys wait.
    for (uint32_t k :
         {uint32_t{kKeyEscape}, uint32_t{kKeyReturn}, uint32_t{'x'}, uint32_t{kKeyBackSpace}}) {
        // The name is compared after each key because in this step BackSpace must no longer edit
        // it and Escape must no longer leave the page.
        key(k);
        EXPECT_EQ(session.screenState(), shown(ScreenState::saveConnection));
        EXPECT_STREQ(login.saveName, "home pc");
    }
    EXPECT_EQ(connections(), "");
}

TEST_F(StatusPages, AKeyLeftFromBeforeThePageOpenedDoesNotAnswerForTheName) {
    // The name must not be empty here. With an empty one Return does nothing anyway, and the test
    // would pass even if the old key were still taken.
    strcpy(login.saveName, "kept");
    keyState.pendingTextKey = kKeyReturn; // the joypad's centre, pressed on netstats
    showSavePage();
    // A tap gives the window procedure a reason to look at the page's input, which is when a key
    // left pending would be answered.
    tap(160, 60); // on the page, away from the keyboard
    EXPECT_EQ(login.saveConfirm, 0);
    EXPECT_EQ(session.screenState(), shown(ScreenState::saveConnection));
}

TEST_F(StatusPages, EscapeLeavesWithoutSavingAndTheNameStaysForTheNextVisit) {
    showSavePage();
    type("work");
    key(kKeyEscape);
    EXPECT_EQ(session.screenState(), ScreenState::viewer);
    EXPECT_EQ(connections(), "");
    showSavePage();
    EXPECT_TRUE(showsName("work"));
}

// connections.txt's record for the current settings: name, 0x7F, the block, host, CR LF.
std::string block() {
    // The ten bytes carry no terminating zero, so the string is built with their length. They
    // describe the settings at the moment of the call, so a test must not change those between
    // saving and comparing.
    uint8_t b[10];
    encodeSettingsBlock(b);
    return {reinterpret_cast<const char*>(b), sizeof b};
}

TEST_F(StatusPages, TheAnswerDecidesWhetherThePasswordIsStoredAndTheFileStaysPrivate) {
    struct Case {
        uint32_t answer;
        bool withPassword;
    } cases[] = {{'n', false}, {'N', false}, {'y', true}, {'Y', true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.answer));
        // With the file gone each case expects exactly one record; otherwise the earlier cases'
        // records would follow it.
        std::filesystem::remove(dir + "/connections.txt");
        strcpy(session.settings.lastHost, "192.168.0.5");
        memset(login.passwordText, 0, sizeof login.passwordText);
        strcpy(login.passwordText, "pass");
        // The page keeps a name between visits, and typing would add to the "home" of the previous
        // case.
        login.saveName[0] = 0;
        keyState.shiftLeftHeld = 1;
        showSavePage();
        type("home");
        key(kKeyReturn);
        key(c.answer);
        EXPECT_EQ(session.screenState(), ScreenState::viewer);
        EXPECT_EQ(login.saveConfirm, 0);
        EXPECT_EQ(keyState.shiftLeftHeld, 0); // the modifiers are let go of
        // The record without a password ends after the host. With one, a second 0x7F and the
        // stored bytes follow, and then CR LF in both cases.
        std::string want = "home\x7f" + block() + "192.168.0.5";
        if (c.withPassword) {
            uint8_t stored[kStoredPasswordSize];
            // The expected bytes come from the same function that the save uses, so this test
            // settles whether and where they are stored; the mixing itself is checked by the
            // store's tests.
            scramblePassword("192.168.0.5", "pass", stored);
            want += '\x7f';
            want.append(reinterpret_cast<const char*>(stored), sizeof stored);
        }
        want += "\r\n";
        // Added as a character, since a string literal holding a zero would add nothing. The
        // closing zero is part of the file and of connectionsSize.
        want += '\0';
        EXPECT_EQ(connections(), want);
        struct stat st {};
        ASSERT_EQ(stat((dir + "/connections.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The password in use keeps its zero bytes; the store read the file back.
        EXPECT_STREQ(login.passwordText, "pass");
        EXPECT_EQ(connectionsData.connectionsSize, want.size());
    }
}

TEST_F(StatusPages, AnEleventhSaveDropsTheOldestAndAnOpenFileIsNarrowedToItsOwner) {
    std::string old;
    // The separator and the block are separate literals because a hex escape takes every hex digit
    // that follows: "\x7f0000000000" would be one escape that is out of range.
    for (int i = 0; i < 10; ++i)
        old += "old" + std::to_string(i) + "\x7f" + "0000000000" + "10.0.0." + std::to_string(i) +
               "\r\n";
    { std::ofstream(dir + "/connections.txt", std::ios::binary) << old << '\0'; }
    // Set explicitly so that the starting mode does not depend on the umask of whoever runs the
    // test.
    chmod((dir + "/connections.txt").c_str(), 0644);
    strcpy(session.settings.lastHost, "pc:2");
    showSavePage();
    type("new");
    key(kKeyReturn);
    key('n');
    // The newest record comes first, so the oldest is the last, old9. Cutting at its start leaves
    // the nine that follow the new record, ten in all.
    const std::string kept = old.substr(0, old.rfind("old9"));
    EXPECT_EQ(connections(), "new\x7f" + block() + "pc:2\r\n" + kept + '\0');
    struct stat st {};
    ASSERT_EQ(stat((dir + "/connections.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The list shows the new record first.
    EXPECT_EQ(connectionsData.bytes[0], 'n');
}

TEST_F(StatusPages, TheOnScreenKeyboardTypesTheName) {
    showSavePage();
    // The first key of the letters' row that types a letter.
    int typed = -1;
    for (int i = 0; i < kKeyboardKeys && typed < 0; ++i)
        if (keyboardKeys[i].keySymPlain >= 'a' && keyboardKeys[i].keySymPlain <= 'z') typed = i;
    // Stops here if no key types a letter, before -1 is used as an index.
    ASSERT_GE(typed, 0);
    const KeyboardKey& k = keyboardKeys[typed];
    // Aims at the middle of the key's width and a few rows below its top edge, so that the tap
    // does not depend on how borders between keys are settled.
    tap(kKeyboardOriginX + k.x + keyWidth(typed) / 2, kKeyboardOriginY + k.y + 5);
    EXPECT_EQ(login.saveName[0], static_cast<char>(k.keySymPlain));
    // One tap gives one character: the release must not type a second.
    EXPECT_EQ(login.saveName[1], 0);
}

} // namespace
