// Keys as the server receives them: the KeyEvents the on-screen keyboard and
// keypad send through the in-memory peer, the modifiers, the Alt codes, the
// Control+Alt+Delete rule, and the keys handed to a page instead; and the
// mouse wheel's PointerEvents.
#include "input/input_state.h"
#include "input/keyboard_layout.h"
#include "input/keys.h"
#include "input/pointer.h"
#include "input/taps.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "rfb/client_messages.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace {

struct KeyEvent {
    bool down;
    uint32_t keysym;
    bool operator==(const KeyEvent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const KeyEvent& k) {
    return out << (k.down ? '+' : '-') << std::hex << k.keysym << std::dec;
}

// The expected KeyEvents, written press by press.
struct Keys {
    std::vector<KeyEvent> events;
    Keys& down(uint32_t k) {
        events.push_back({true, k});
        return *this;
    }
    Keys& up(uint32_t k) {
        events.push_back({false, k});
        return *this;
    }
    Keys& type(uint32_t k) { return down(k).up(k); }
    // Alt held over KP_0 and the three digits of code.
    Keys& digits(uint32_t code) {
        return type(0xFFB0)
            .type(0xFFB0 + code / 100)
            .type(0xFFB0 + code / 10 % 10)
            .type(0xFFB0 + code % 10);
    }
};

constexpr uint32_t ShiftL = 0xFFE1, ShiftR = 0xFFE2, ControlL = 0xFFE3, ControlR = 0xFFE4,
                   CapsLock = 0xFFE5, AltL = 0xFFE9, AltR = 0xFFEA, Delete = 0xFFFF;

// The KeyEvents among bytes [from, to) of what was sent (to 0: all of it).
std::vector<KeyEvent> sentKeys(size_t from = 0, size_t to = 0) {
    std::vector<KeyEvent> keys;
    const uint8_t* m = headlessSentBytes();
    size_t n = to ? to : headlessSentCount();
    EXPECT_EQ((n - from) % 8, 0u);
    for (size_t at = from; at + 8 <= n; at += 8) {
        EXPECT_EQ(m[at], 4);
        EXPECT_EQ(m[at + 2], 0);
        EXPECT_EQ(m[at + 3], 0);
        uint32_t k =
            static_cast<uint32_t>(m[at + 4]) << 24 | m[at + 5] << 16 | m[at + 6] << 8 | m[at + 7];
        keys.push_back({m[at + 1] == 1, k});
    }
    return keys;
}

// Keys by their place on the keyboard: x, y and width relative to its origin.
struct Place {
    int x, y, width;
};
constexpr Place kEscape{0, 0, 22}, kF1{30, 0, 16}, kOne{15, 21, 16}, kTwo{30, 21, 16},
    kGrave{0, 21, 16}, kQ{21, 35, 16}, kE{51, 35, 16}, kReturnTop{201, 35, 18},
    kDelete{224, 35, 18}, kCapsLock{0, 49, 25}, kA{24, 49, 16}, kReturnFoot{204, 49, 15},
    kShiftL{0, 63, 18}, kB{92, 63, 16}, kShiftR{182, 63, 37}, kControlL{0, 77, 18},
    kMetaL{17, 77, 18}, kAltL{34, 77, 18}, kSpace{51, 77, 100}, kAltR{150, 77, 18},
    kMetaR{167, 77, 18}, kOdd{184, 77, 18}, kControlR{201, 77, 18};

void tapAt(int pageX, int pageY) {
    input.pageX = pageX;
    input.pageY = pageY;
    keyboardTap();
}
void tap(const Place& p) {
    tapAt(22 + p.x + p.width / 2, 144 + p.y + 7);
}

// The nine modifier flags, for comparing all of them at once.
using Flag = int32_t KeyState::*;
constexpr Flag kAllFlags[] = {
    &KeyState::shiftLeftHeld,    &KeyState::shiftRightHeld,  &KeyState::controlLeftHeld,
    &KeyState::controlRightHeld, &KeyState::altLeftHeld,     &KeyState::altRightHeld,
    &KeyState::capsLockOn,       &KeyState::metaLeftLatched, &KeyState::metaRightLatched,
};
std::vector<int> flagsSet() {
    std::vector<int> set;
    for (int i = 0; i < 9; ++i)
        if (keyState.*kAllFlags[i]) set.push_back(i);
    return set;
}
std::vector<int> flagsOf(std::initializer_list<Flag> flags) {
    std::vector<int> set;
    for (int i = 0; i < 9; ++i)
        for (Flag f : flags)
            if (f == kAllFlags[i]) set.push_back(i);
    return set;
}

class KeySending : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(loadPictures(), 0); }
    void SetUp() override {
        keyState = KeyState{};
        input = InputState{};
        // Connected and on the remote screen: keys go to the server.
        headlessUseMemoryPeer(nullptr, 0, 0, true);
        session.connectionSocket = platSocketOpen();
        session.viewerPage = ViewerPage::remoteScreen;
        session.connectionState = ConnectionState::ready;
        session.appRunning = 1;
    }
    Harness h;
};

TEST_F(KeySending, TapSequences) {
    struct Case {
        const char* what;
        std::vector<Place> taps;
        Keys expect;
        std::vector<int> flagsAfter;
    } cases[] = {
        {"Shift stays held over a and b until tapped again",
         {kShiftL, kA, kB, kShiftL},
         Keys().down(ShiftL).type('A').type('B').up(ShiftL),
         {}},
        {"Shift alone stays held",
         {kShiftR, kA},
         Keys().down(ShiftR).type('A'),
         flagsOf({&KeyState::shiftRightHeld})},
        {"Caps Lock and Shift: letters lower case, digits shifted",
         {kCapsLock, kShiftL, kA, kTwo},
         Keys().type(CapsLock).down(ShiftL).type('a').type('"'),
         flagsOf({&KeyState::capsLockOn, &KeyState::shiftLeftHeld})},
        {"Caps Lock alone: capitals, plain digits",
         {kCapsLock, kA, kOne},
         Keys().type(CapsLock).type('A').type('1'),
         flagsOf({&KeyState::capsLockOn})},
        {"Caps Lock off again is pressed and released too",
         {kCapsLock, kCapsLock, kA},
         Keys().type(CapsLock).type(CapsLock).type('a'),
         {}},
        {"Meta then e: Alt_L around KP 0 2 2 6",
         {kMetaL, kE},
         Keys().down(AltL).digits(226).up(AltL),
         flagsOf({&KeyState::metaLeftLatched})},
        {"Meta with Alt_L already held: no Alt press or release",
         {kAltL, kMetaR, kE},
         Keys().down(AltL).digits(226),
         flagsOf({&KeyState::altLeftHeld, &KeyState::metaRightLatched})},
        {"Meta and Shift, then 1: 0xBF with Shift lifted around the digits",
         {kMetaL, kShiftL, kOne},
         Keys().down(ShiftL).up(ShiftL).down(AltL).digits(0xBF).up(AltL).down(ShiftL),
         flagsOf({&KeyState::metaLeftLatched, &KeyState::shiftLeftHeld})},
        {"Meta lifts every held modifier but Alt_L, in order",
         {kShiftL, kShiftR, kAltR, kControlL, kControlR, kMetaL, kQ},
         Keys()
             .down(ShiftL)
             .down(ShiftR)
             .down(AltR)
             .down(ControlL)
             .down(ControlR)
             .up(ShiftL)
             .up(ShiftR)
             .up(AltR)
             .up(ControlL)
             .up(ControlR)
             .down(AltL)
             .digits(0xC0) // Shift and Meta on q
             .up(AltL)
             .down(ShiftL)
             .down(ShiftR)
             .down(AltR)
             .down(ControlL)
             .down(ControlR),
         flagsOf({&KeyState::shiftLeftHeld, &KeyState::shiftRightHeld, &KeyState::altRightHeld,
                  &KeyState::controlLeftHeld, &KeyState::controlRightHeld,
                  &KeyState::metaLeftLatched})},
        {"Meta on grave gives 0xAE",
         {kMetaL, kGrave},
         Keys().down(AltL).digits(0xAE).up(AltL),
         flagsOf({&KeyState::metaLeftLatched})},
        {"Meta on a key beyond Latin-1 types it plainly",
         {kMetaL, kEscape, kF1, kSpace},
         Keys().type(0xFF1B).type(0xFFBE).type(' '),
         flagsOf({&KeyState::metaLeftLatched})},
        {"Both Meta latches toggle and send nothing",
         {kMetaL, kMetaR, kMetaL},
         Keys(),
         flagsOf({&KeyState::metaRightLatched})},
        {"Control+Alt+Delete on the left keys clears their flags",
         {kControlL, kAltL, kDelete},
         Keys().down(ControlL).down(AltL).down(ControlL).down(AltL).type(Delete).up(AltL).up(
             ControlL),
         {}},
        {"Control+Alt+Delete from the right keys goes out on the left ones",
         {kControlR, kAltR, kDelete},
         Keys().down(ControlR).down(AltR).down(ControlL).down(AltL).type(Delete).up(AltL).up(
             ControlL),
         flagsOf({&KeyState::controlRightHeld, &KeyState::altRightHeld})},
        {"Delete with Control alone is an ordinary key",
         {kControlL, kDelete},
         Keys().down(ControlL).type(Delete),
         flagsOf({&KeyState::controlLeftHeld})},
        {"Both halves of Return type Return",
         {kReturnTop, kReturnFoot},
         Keys().type(0xFF0D).type(0xFF0D),
         {}},
        {"Key 84 sends 0x00FFFFFF unchanged", {kOdd}, Keys().type(0x00FFFFFF), {}},
    };
    for (const Case& c : cases) {
        SetUp();
        size_t before = headlessSentCount();
        for (const Place& p : c.taps)
            tap(p);
        EXPECT_EQ(sentKeys(before), c.expect.events) << c.what;
        EXPECT_EQ(flagsSet(), c.flagsAfter) << c.what;
    }
}

// Page positions, as a person taps them where the keys are drawn, and what
// they type: the keyboard's origin is page (22, 144) and its rows 14 high.
TEST_F(KeySending, TapsAtPagePositionsTypeTheirKeys) {
    struct Case {
        int pageX, pageY;
        Keys expect;
    } cases[] = {
        {33, 151, Keys().type(0xFF1B)},                                   // Escape
        {60, 151, Keys().type(0xFFBE)},                                   // F1
        {232, 151, Keys().type(0xFFC9)},                                  // F12
        {30, 172, Keys().type('`')},                                      // the key left of 1
        {96, 186, Keys().type('r')},     {232, 186, Keys().type(0xFF0D)}, // Return, upper part
        {232, 200, Keys().type(0xFF0D)},                                  // and its foot
        {54, 200, Keys().type('a')},     {203, 200, Keys().type('\'')},
        {46, 214, Keys().type('\\')},    {197, 214, Keys().type('/')},
        {101, 228, Keys().type(' ')},    {288, 228, Keys().type(0xFF53)}, // Right
        {271, 214, Keys().type(0xFF52)},                                  // Up
    };
    for (const Case& c : cases) {
        SetUp();
        tapAt(c.pageX, c.pageY);
        EXPECT_EQ(sentKeys(), c.expect.events) << c.pageX << ", " << c.pageY;
    }
}

TEST_F(KeySending, APageTakesTheDesktopsKeypadAsTheMainKeys) {
    struct Case {
        uint32_t keysym, forPage;
    } cases[] = {
        {0xFFB0, '0'},    {0xFFB5, '5'},    {0xFFB9, '9'},    {0xFFAE, '.'},
        {0xFFAB, '+'},    {0xFFAD, '-'},    {0xFFAA, '*'},    {0xFFAF, '/'},
        {0xFF8D, 0xFF0D}, {0xFF96, 0xFF51}, {0xFF98, 0xFF53}, {0xFF97, 0xFF52},
        {0xFF99, 0xFF54}, {0xFF9F, 0xFFFF}, {0xFE20, 0xFF09}, {'q', 'q'},
        {0xFF0D, 0xFF0D}, {0xFFBE, 0xFFBE}, {0xFFE1, 0xFFE1}, {0x010020AC, 0x010020AC},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageKeySym(c.keysym), c.forPage) << std::hex << c.keysym;
}

// The PointerEvents among bytes [from, to) of what was sent: mask, x, y.
struct PointerMessage {
    int mask, x, y;
    bool operator==(const PointerMessage&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PointerMessage& p) {
    return out << "mask " << p.mask << " at " << p.x << "," << p.y;
}
std::vector<PointerMessage> sentPointer(size_t from) {
    std::vector<PointerMessage> messages;
    const uint8_t* m = headlessSentBytes();
    for (size_t at = from; at + 6 <= headlessSentCount(); at += 6) {
        EXPECT_EQ(m[at], 5);
        messages.push_back({m[at + 1], m[at + 2] << 8 | m[at + 3], m[at + 4] << 8 | m[at + 5]});
    }
    return messages;
}

class Wheel : public KeySending {
  protected:
    void SetUp() override {
        KeySending::SetUp();
        resetClientMessages();
        session.refreshPhase = RefreshPhase::normal;
        session.firstPointerPending = 0;
        session.pointerX = 300;
        session.pointerY = 200;
        sendPointer(); // the pointer's place is known; only the wheel is news
        from = headlessSentCount();
    }
    size_t from = 0;
};

// Each notch is a press and a release of its button at the pointer, with the
// buttons held kept held, all sent in the one pass.
TEST_F(Wheel, NotchesAreClicksOfButtonsFourToSeven) {
    struct Case {
        const char* what;
        int dx, dy;
        uint8_t held;
        std::vector<PointerMessage> expect;
    } cases[] = {
        {"up", 0, 1, 0, {{8, 300, 200}, {0, 300, 200}}},
        {"down, twice", 0, -2, 0, {{16, 300, 200}, {0, 300, 200}, {16, 300, 200}, {0, 300, 200}}},
        {"left", -1, 0, 0, {{32, 300, 200}, {0, 300, 200}}},
        {"right", 1, 0, 0, {{64, 300, 200}, {0, 300, 200}}},
        {"up and right", 1, 1, 0, {{8, 300, 200}, {0, 300, 200}, {64, 300, 200}, {0, 300, 200}}},
        {"with the left button held", 0, 1, 1, {{9, 300, 200}, {1, 300, 200}}},
    };
    for (const Case& c : cases) {
        SetUp();
        session.buttonMask = c.held;
        sendPointer(); // the button's press, as the pass sends it
        from = headlessSentCount();
        queueWheel(c.dx, c.dy);
        sendPointer();
        EXPECT_EQ(sentPointer(from), c.expect) << c.what;
        from = headlessSentCount();
        sendPointer(); // nothing left over for the next pass
        EXPECT_EQ(headlessSentCount(), from) << c.what;
    }
}

// Turns within one pass all go out, both ways, up to sixteen notches a
// direction.
TEST_F(Wheel, TurnsWithinAPassAreAllSent) {
    queueWheel(0, 2);
    queueWheel(0, -1);
    sendPointer();
    EXPECT_EQ(sentPointer(from), (std::vector<PointerMessage>{{8, 300, 200},
                                                              {0, 300, 200},
                                                              {8, 300, 200},
                                                              {0, 300, 200},
                                                              {16, 300, 200},
                                                              {0, 300, 200}}));
    SetUp();
    for (int i = 0; i < 100; ++i)
        queueWheel(1, 0);
    sendPointer();
    EXPECT_EQ(sentPointer(from).size(), 32u);
}

TEST_F(Wheel, OnlyTheRemoteScreenIsScrolled) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"a menu is open", [] { session.screenState = shown(ScreenState::optionsMenu); }},
        {"the connecting page", [] { session.viewerPage = ViewerPage::connecting; }},
        {"a file copy", [] { session.transferState = TransferState::downloading; }},
        {"still connecting", [] { session.connectionState = ConnectionState::serverInit; }},
        {"the first update not in yet", [] { session.refreshPhase = RefreshPhase::fullRequested; }},
        {"the window hidden", [] { session.suspended = 1; }},
    };
    for (const Case& c : cases) {
        SetUp();
        queueWheel(0, 1);
        c.arrange();
        sendPointer();
        EXPECT_EQ(headlessSentCount(), from) << c.what;
    }
}

TEST_F(KeySending, TapRemembersTheKeyAndWhen) {
    uint32_t before = platTicks();
    tap(kQ);
    EXPECT_EQ(keyState.lastKeyHit, 34);
    EXPECT_LE(platTicks() - keyState.lastKeyHitTick, platTicks() - before);
    tap(kReturnFoot);
    EXPECT_EQ(keyState.lastKeyHit, 63);
}

TEST_F(KeySending, EveryKeyIsHitAtItsCentre) {
    for (int i = 0; i < kKeyboardKeys; ++i) {
        keyState = KeyState{};
        const KeyboardKey& k = keyboardKeys[i];
        tapAt(22 + k.x + keyWidth(i) / 2, 144 + k.y + 7);
        EXPECT_EQ(keyState.lastKeyHit, i) << "key " << i;
    }
    // Widths come from the cap pictures.
    EXPECT_EQ(keyWidth(0), 22);
    EXPECT_EQ(keyWidth(50), 25);
    EXPECT_EQ(keyWidth(63), 15);
    EXPECT_EQ(keyWidth(76), 37);
    EXPECT_EQ(keyWidth(81), 100);
}

TEST_F(KeySending, TapsOffTheKeysDoNothing) {
    struct Case {
        const char* what;
        int pageX, pageY;
    } cases[] = {
        {"border column between q and w", 22 + 36, 144 + 42},
        {"first column inside w", 22 + 37, 144 + 42},
        {"second column of q", 22 + 22, 144 + 42},
        {"border row between the digits and q", 22 + 28, 144 + 35},
        {"top row of q", 22 + 28, 144 + 36},
        {"top edge of the keyboard", 22 + 10, 144 + 1},
        {"below the last row", 22 + 100, 144 + 91},
        {"further below", 22 + 100, 144 + 95},
        {"left of the keyboard", 21, 144 + 42},
        {"above the keyboard", 22 + 28, 143},
        {"right of the last column", 22 + 280, 144 + 42},
        {"gap between Escape and F1", 22 + 25, 144 + 7},
    };
    for (const Case& c : cases) {
        SetUp();
        keyState.shiftLeftHeld = 1;
        tapAt(c.pageX, c.pageY);
        EXPECT_EQ(headlessSentCount(), 0u) << c.what;
        EXPECT_EQ(keyState.lastKeyHit, -1) << c.what;
        EXPECT_EQ(flagsSet(), flagsOf({&KeyState::shiftLeftHeld})) << c.what;
    }
}

TEST_F(KeySending, PasswordPageTakesTheCharacterAndNothingIsSent) {
    session.viewerPage = ViewerPage::password;
    tap(kQ);
    EXPECT_EQ(keyState.pendingTextKey, static_cast<uint32_t>('q'));
    EXPECT_EQ(keyState.lastKeySym, static_cast<uint32_t>('q'));
    EXPECT_EQ(keyState.lastKeyHit, 34);
    EXPECT_EQ(headlessSentCount(), 0u);
}

TEST_F(KeySending, ControlAltDeleteOnTheHostPageIsDeleteForThePage) {
    session.viewerPage = ViewerPage::chooser;
    tap(kControlL);
    tap(kAltL);
    EXPECT_EQ(keyState.lastKeySym, AltL); // the modifiers reach the page only as lastKeySym
    EXPECT_EQ(keyState.pendingTextKey, 0u);
    tap(kDelete);
    EXPECT_EQ(keyState.pendingTextKey, Delete);
    EXPECT_EQ(keyState.lastKeySym, Delete);
    EXPECT_EQ(headlessSentCount(), 0u);
    EXPECT_EQ(flagsSet(), flagsOf({&KeyState::controlLeftHeld, &KeyState::altLeftHeld}));
}

TEST_F(KeySending, ControlAltDeleteNeedsTheRemoteScreen) {
    struct Case {
        const char* what;
        int32_t viewerPage, screenState, transferState;
        Keys expect;
        uint32_t handedToPage;
    } cases[] = {
        {"connecting page: an ordinary Delete", 1, 0, 0, Keys().type(Delete), 0},
        {"options menu open", 2, -2, 0, Keys(), Delete},
        {"file transfer under way", 2, 0, 3, Keys(), Delete},
    };
    for (const Case& c : cases) {
        SetUp();
        keyState.controlLeftHeld = keyState.altRightHeld = 1;
        session.viewerPage = static_cast<ViewerPage>(c.viewerPage);
        session.screenState = static_cast<ScreenState>(c.screenState);
        session.transferState = static_cast<TransferState>(c.transferState);
        tap(kDelete);
        EXPECT_EQ(sentKeys(), c.expect.events) << c.what;
        EXPECT_EQ(keyState.pendingTextKey, c.handedToPage) << c.what;
        EXPECT_EQ(flagsSet(), flagsOf({&KeyState::controlLeftHeld, &KeyState::altRightHeld}))
            << c.what;
    }
}

TEST_F(KeySending, KeysForAPage) {
    struct Case {
        uint32_t keysym;
        int32_t viewerPage;
        bool pending; // handed over as text, not only as lastKeySym
    } cases[] = {
        {'q', -1, true},       {0xE0, -1, true},        {0x20, -2, true},    {0xFF0D, -1, true},
        {0xFF08, -1, true},    {0xFFFF, -1, true},      {0xFF1B, -1, true},  {0xFF09, -1, true},
        {0xFFBE, -2, true},    {0xFFBE, -1, false},     {0xFF51, -2, false}, {0xFFE1, -1, false},
        {0xFFFFFF, -1, false}, {0x01000100, -1, false},
    };
    for (const Case& c : cases) {
        for (bool down : {true, false}) {
            SetUp();
            session.viewerPage = static_cast<ViewerPage>(c.viewerPage);
            sendKeySym(c.keysym, down);
            EXPECT_EQ(keyState.lastKeySym, c.keysym) << std::hex << c.keysym;
            EXPECT_EQ(keyState.pendingTextKey, c.pending ? c.keysym : 0u) << std::hex << c.keysym;
            EXPECT_EQ(headlessSentCount(), 0u);
        }
    }
}

TEST_F(KeySending, WhereKeyEventsGoOut) {
    struct Case {
        const char* what;
        int32_t viewerPage, screenState, transferState;
        int16_t connectionState;
        int32_t appRunning;
        bool sent, handedToPage;
    } cases[] = {
        {"remote screen", 2, 0, 0, 10, 1, true, false},
        {"remote screen while an update arrives", 2, 0, 0, 12, 1, true, false},
        {"connecting page, connected", 1, 0, 0, 10, 1, true, false},
        {"not yet connected", 1, 0, 0, 9, 1, false, false},
        {"shutting down", 2, 0, 0, 10, 0, false, false},
        {"settings menu open", 2, -3, 0, 10, 1, false, true},
        {"error page raised", 2, 1, 0, 10, 1, false, true},
        {"transfer under way", 2, 0, 1, 10, 1, false, true},
        {"connection chooser", -2, 0, 0, 10, 1, false, true},
    };
    for (const Case& c : cases) {
        SetUp();
        session.viewerPage = static_cast<ViewerPage>(c.viewerPage);
        session.screenState = static_cast<ScreenState>(c.screenState);
        session.transferState = static_cast<TransferState>(c.transferState);
        session.connectionState = static_cast<ConnectionState>(c.connectionState);
        session.appRunning = c.appRunning;
        sendKeySym('x', true);
        EXPECT_EQ(sentKeys(), c.sent ? Keys().down('x').events : Keys().events) << c.what;
        EXPECT_EQ(keyState.pendingTextKey, c.handedToPage ? 'x' : 0u) << c.what;
    }
}

TEST_F(KeySending, KeyEventLayout) {
    sendKeySym(0x00FFFFFF, true);
    sendKeySym(0xFFE1, false);
    const uint8_t* m = headlessSentBytes();
    ASSERT_EQ(headlessSentCount(), 16u);
    EXPECT_EQ(
        std::vector<uint8_t>(m, m + 16),
        (std::vector<uint8_t>{4, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0, 0, 0xFF, 0xE1}));
}

TEST_F(KeySending, TypingOnAPageHandsOverTheKeyOnce) {
    session.viewerPage = ViewerPage::password;
    keyState.metaLeftLatched = 1; // no Alt code for a page
    typeKeySym(0xE9);
    EXPECT_EQ(keyState.pendingTextKey, 0xE9u);
    EXPECT_EQ(keyState.lastKeySym, 0xE9u);
    EXPECT_EQ(headlessSentCount(), 0u);
}

TEST_F(KeySending, ReleaseModifiersSendsSixReleasesAndClearsEverything) {
    for (Flag f : kAllFlags)
        keyState.*f = 1;
    keyState.lastKeyHit = 12;
    releaseModifiers();
    EXPECT_EQ(sentKeys(),
              Keys().up(ShiftL).up(ShiftR).up(AltL).up(AltR).up(ControlL).up(ControlR).events);
    EXPECT_EQ(flagsSet(), std::vector<int>{});
    EXPECT_EQ(keyState.lastKeyHit, -1);

    releaseModifiers(); // nothing held: the releases go out all the same
    EXPECT_EQ(headlessSentCount(), 96u);
}

TEST_F(KeySending, FirstPointerEventOfAConnectionReleasesTheModifiers) {
    resetClientMessages();
    session.refreshPhase = RefreshPhase::normal;
    session.firstPointerPending = 1;
    keyState.shiftLeftHeld = keyState.metaRightLatched = 1;
    session.pointerX = 100;
    session.pointerY = 50;
    sendPointer();
    ASSERT_EQ(headlessSentCount(), 54u);
    EXPECT_EQ(sentKeys(0, 48),
              Keys().up(ShiftL).up(ShiftR).up(AltL).up(AltR).up(ControlL).up(ControlR).events);
    const uint8_t* m = headlessSentBytes();
    EXPECT_EQ(std::vector<uint8_t>(m + 48, m + 54), (std::vector<uint8_t>{5, 0, 0, 100, 0, 50}));
    EXPECT_EQ(flagsSet(), std::vector<int>{});
    EXPECT_EQ(session.firstPointerPending(), 0);

    session.buttonMask = 1;
    sendPointer(); // later events release nothing
    EXPECT_EQ(headlessSentCount(), 60u);
}

TEST_F(KeySending, KeypadTaps) {
    struct Case {
        const char* what;
        int rx, ry;
        Keys expect;
        int32_t dragging, stylusDown, lastHit;
    } cases[] = {
        {"left handle starts a drag", 4, 6, Keys(), 1, 0, 0},
        {"right handle starts a drag", 182, 11, Keys(), 1, 0, 0},
        {"gap at 9 only ends edge scrolling", 9, 6, Keys(), 0, 0, 0},
        {"gap at 21", 21, 0, Keys(), 0, 0, 0},
        {"Escape", 10, 6, Keys().type(0xFF1B), 0, 0, 1},
        {"KP_0", 32, 6, Keys().type(0xFFB0), 0, 0, 2},
        {"KP_5", 85, 6, Keys().type(0xFFB5), 0, 0, 7},
        {"KP_Subtract", 154, 6, Keys().type(0xFFAD), 0, 0, 13},
        {"Return", 176, 6, Keys().type(0xFF0D), 0, 0, 14},
        {"below the strip: scrolling goes on", 50, 12, Keys(), 0, 1, 0},
        {"above the strip", 50, -1, Keys(), 0, 1, 0},
        {"left of the strip", -1, 6, Keys(), 0, 1, 0},
        {"right of the strip", 186, 6, Keys(), 0, 1, 0},
    };
    for (int keypadX : {40, -20}) {
        for (const Case& c : cases) {
            SetUp();
            input.keypadX = keypadX;
            input.keypadY = 100;
            input.keypadDragging = 1; // from an earlier press
            input.stylusDown = 1;
            input.pageX = keypadX + c.rx;
            input.pageY = 100 + c.ry;
            uint32_t before = platTicks();
            keypadTap();
            EXPECT_EQ(sentKeys(), c.expect.events) << c.what;
            EXPECT_EQ(input.keypadDragging, c.dragging) << c.what;
            EXPECT_EQ(input.stylusDown, c.stylusDown) << c.what;
            EXPECT_EQ(input.lastKeypadHit, c.lastHit) << c.what;
            if (c.lastHit) {
                EXPECT_LE(input.lastKeypadHitTick - before, platTicks() - before) << c.what;
            }
            if (c.dragging) {
                EXPECT_EQ(input.dragAnchorX, input.pageX) << c.what;
                EXPECT_EQ(input.dragAnchorY, input.pageY) << c.what;
            }
        }
    }
}

} // namespace
