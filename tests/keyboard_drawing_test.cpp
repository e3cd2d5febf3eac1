// The on-screen keyboard as drawn from the program's own key-cap strip and
// font: every pixel is worked out here from the cap picture, the conversion
// of cap values for each look of a key, and the font's ink formula.
#include "display/screen_surface.h"
#include "input/input_state.h"
#include "input/keyboard_layout.h"
#include "input/keys.h"
#include "input/taps.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "state/session_state.h"
#include "tests/support/harness.h"
#include "ui/keyboard_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// drawKeyboard is given this page position, and the expectation adds it to each key's x and y. The
// Return rectangles further down are fixed page positions that fit only this origin.
constexpr int kOriginX = 22, kOriginY = 144;
constexpr uint16_t kUntouched = 0x0821; // a colour no key has

// The widths of the 39 cap pictures; each is followed by one separator column.
constexpr uint8_t kCapWidths[kKeyCapCount] = {16, 16, 22, 18, 18, 18, 24, 18, 18, 18, 22,  18, 18,
                                              18, 18, 25, 15, 18, 37, 18, 18, 18, 18, 100, 18, 18,
                                              18, 18, 16, 16, 16, 16, 16, 16, 16, 16, 16,  16, 16};
// Adds up the width plus separator of the caps before this one. Cap 0 starts at 0 and cap 2 at 16
// + 1 + 16 + 1 = 34.
int capStart(int cap) {
    int start = 0;
    for (int i = 0; i < cap; ++i)
        start += kCapWidths[i] + 1;
    return start;
}
// The strip holds the caps side by side, one byte per pixel, row by row; a column at or past the
// cap's width would read the separator or the next cap.
uint8_t capValue(int cap, int column, int row) {
    return KeyCapStrip[row * kKeyCapStripWidth + capStart(cap) + column];
}

enum class Look { Grey, GreyPressed, Red, DarkRed };

// The cap value v as the display shows it, per look and format.
uint16_t capColour(uint32_t v, Look look, bool is565) {
    switch (look) {
    case Look::Grey:
        // Green has six bits in 5-6-5 and so keeps one more bit of v: 200 gives 25, 50, 25 there
        // and 25, 25, 25 in 5-5-5.
        return static_cast<uint16_t>(is565 ? (v >> 3) << 11 | (v >> 2) << 5 | v >> 3
                                           : (v >> 3) << 10 | (v >> 3) << 5 | v >> 3);
    case Look::GreyPressed:
        // The value is halved before its low bits are dropped: 200 becomes 100, which gives 12,
        // 25, 12 in 5-6-5. In 5-5-5, v >> 4 does both in one shift.
        return static_cast<uint16_t>(is565 ? (v / 2 >> 3) << 11 | (v / 2 >> 2) << 5 | v / 2 >> 3
                                           : (v >> 4) << 10 | (v >> 4) << 5 | v >> 4);
    case Look::Red:
        return static_cast<uint16_t>(is565 ? (v & 0xF8) << 8 : (v & 0xF8) << 7);
    case Look::DarkRed:
        // One shift less than plain red halves the field. The mask also drops bit 3, which would
        // otherwise land in the top bit of green: 200 gives 0x6000 in 5-6-5, a red of 12.
        return static_cast<uint16_t>(is565 ? (v & 0xF0) << 7 : (v & 0xF0) << 6);
    }
    return 0;
}

// Font ink v blended toward grey `level`.
uint16_t inkColour(uint32_t v, uint32_t level, bool is565) {
    // The lightest ink drawn, 253 at level 200, gives 50600, which still fits 16 bits and leaves
    // 24 for red and blue and 49 for green in 5-6-5. Ink 0 gives black at either level.
    uint32_t p = level * v;
    if (is565) return static_cast<uint16_t>((p >> 11) << 11 | ((p >> 10) & 63) << 5 | p >> 11);
    uint32_t c = (p >> 11) & 31;
    return static_cast<uint16_t>(c << 10 | c << 5 | c);
}

// Shifting the whole word lets the lowest bit of red and of green fall into the top of the field
// below, and the mask clears those places. kUntouched, 0x0821, is 1 in each 5-6-5 field: it shifts
// to 0x0410 and the mask leaves 0.
uint16_t halved(uint16_t v, bool is565) {
    return static_cast<uint16_t>((v >> 1) & (is565 ? 0x7BEF : 0x3DEF));
}

// What a key shows: its character for Shift, Caps Lock and Meta.
uint32_t shownKeySym(const KeyboardKey& k, const KeyState& s) {
    bool shift = s.shiftLeftHeld || s.shiftRightHeld;
    bool meta = s.metaLeftLatched || s.metaRightLatched;
    // Letters are told by their plain character. Caps Lock and Shift cancel out for them: with
    // both on or both off the key shows its plain or Meta character.
    if (k.keySymPlain >= 'a' && k.keySymPlain <= 'z') {
        if (shift == (s.capsLockOn != 0)) return meta ? k.keySymMeta : k.keySymPlain;
        return meta ? k.keySymShiftMeta : k.keySymShift;
    }
    // Other keys ignore Caps Lock, so 1 stays 1 under it and Shift alone brings its Shift symbol.
    if (shift) return meta ? k.keySymShiftMeta : k.keySymShift;
    return meta ? k.keySymMeta : k.keySymPlain;
}

bool shownActive(uint32_t k, const KeyState& s) {
    switch (k) {
    case 0xFFE1:
        return s.shiftLeftHeld;
    case 0xFFE2:
        return s.shiftRightHeld;
    case 0xFFE3:
        return s.controlLeftHeld;
    case 0xFFE4:
        return s.controlRightHeld;
    case 0xFFE5:
        return s.capsLockOn;
    case 0xFFE7:
        return s.metaLeftLatched;
    case 0xFFE8:
        return s.metaRightLatched;
    case 0xFFE9:
        return s.altLeftHeld;
    case 0xFFEA:
        return s.altRightHeld;
    default:
        return false;
    }
}

int glyphOf(uint32_t k) {
    // The font's glyphs run without a gap over two character ranges: 32 to 126 give 0 to 94, and
    // 160 to 255 go on from 95 to 190.
    if (k >= 32 && k <= 126) return static_cast<int>(k) - 32;
    if (k >= 160 && k <= 255) return static_cast<int>(k) - 65;
    if (k >= 127 && k <= 159) return 0;
    return -1;
}

Look lookOf(int i, const KeyState& s) {
    bool active = shownActive(shownKeySym(keyboardKeys[i], s), s);
    // Records 46 and 63 are the two halves of Return. Neither takes the pressed look by itself;
    // expectedPage darkens the whole key at the end instead.
    bool pressed = i == s.lastKeyHit && i != 46 && i != 63;
    if (active) return pressed ? Look::DarkRed : Look::Red;
    return pressed ? Look::GreyPressed : Look::Grey;
}

// The whole page as it should look after drawing the keyboard over kUntouched.
std::vector<uint16_t> expectedPage(const KeyState& s, bool is565) {
    std::vector<uint16_t> page(320 * 240, kUntouched);
    // The order of the records matters. Neighbouring caps share a border column or row, and the
    // key painted later decides what is seen there.
    for (int i = 0; i < kKeyboardKeys; ++i) {
        const KeyboardKey& k = keyboardKeys[i];
        const int x = kOriginX + k.x, y = kOriginY + k.y;
        const Look look = lookOf(i, s);
        for (int row = 0; row < 15; ++row)
            for (int column = 0; column < kCapWidths[k.keyCapImage]; ++column)
                page[(y + row) * 320 + x + column] =
                    capColour(capValue(k.keyCapImage, column, row), look, is565);
        int glyph = glyphOf(shownKeySym(k, s));
        if (glyph < 0) continue;
        int width = glyphTable.glyphWidth[glyph];
        int level = look == Look::GreyPressed || look == Look::DarkRed ? 100 : 200;
        for (int row = 0; row < 10; ++row)
            for (int column = 0; column < width; ++column) {
                uint8_t v =
                    FontStrip[row * kFontStripWidth + glyphTable.glyphStart[glyph] + column];
                // Values 254 and 255 are no ink and leave the cap showing. The label is centred in
                // 15 columns whatever the cap's width and starts three rows down; a glyph 6 wide
                // begins at (15 - 6) >> 1 = 4.
                if (v < 254)
                    page[(y + 3 + row) * 320 + x + ((15 - width) >> 1) + column] =
                        inkColour(v, level, is565);
            }
    }
    // Done after the key loop, because it halves pixels already painted. The two rectangles meet
    // at row 194 without overlapping, so no pixel is halved twice.
    if (s.lastKeyHit == 46 || s.lastKeyHit == 63) {
        for (int y = 180; y < 194; ++y)
            for (int x = 224; x < 240; ++x)
                page[y * 320 + x] = halved(page[y * 320 + x], is565);
        for (int y = 194; y < 207; ++y)
            for (int x = 227; x < 240; ++x)
                page[y * 320 + x] = halved(page[y * 320 + x], is565);
    }
    return page;
}

struct Format {
    const char* name;
    uint16_t flags;
};
constexpr Format kFormats[] = {{"5-6-5", 1}, {"5-5-5", 0}};

class KeyboardDrawing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(loadPictures(), 0); }
    void SetUp() override {
        keyState = KeyState{};
        input = InputState{};
        useDevice(false, 1);
        // A standing clock keeps a pressed key pressed: its look ends by elapsed ticks, and a slow
        // run could otherwise pass that limit between the hit and the drawing.
        headlessFreezeTicks(true);
    }
    void TearDown() override {
        headlessFreezeTicks(false);
        useDevice(false, 1);
    }
    static void useDevice(bool hiRes, uint16_t flags) {
        session.hiRes = hiRes ? 1 : 0;
        session.deviceWidth = hiRes ? 640 : 320;
        session.deviceHeight = hiRes ? 480 : 240;
        display.displayFlags = flags;
    }
    static void draw() {
        std::fill(std::begin(ScreenSurface), std::end(ScreenSurface), kUntouched);
        drawKeyboard(kOriginX, kOriginY);
    }
    static int scale() { return session.hiRes() ? 2 : 1; }
    // Surface pixel (dx, dy) of page pixel (x, y)'s block.
    static uint16_t at(int x, int y, int dx = 0, int dy = 0) {
        // In hi-res each page pixel is a block of 2 by 2. Page pixel (3, 2) with dx = 1 is row 4,
        // column 7, at index 4 * 640 + 7 = 2567.
        return ScreenSurface[(y * scale() + dy) * session.deviceWidth() + x * scale() + dx];
    }
    // Every surface pixel of the page against the expected page; the number that differ.
    static int differences(const std::vector<uint16_t>& page, std::string* first) {
        // In hi-res d runs through a block as (0, 0), (1, 0), (0, 1), (1, 1); otherwise it is just
        // 0. The counter rises only on a mismatch, so `first` gets the first one and stays as it
        // was when the pages agree.
        int count = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                for (int d = 0; d < scale() * scale(); ++d)
                    if (at(x, y, d % scale(), d / scale()) != page[y * 320 + x] && count++ == 0)
                        *first = "page (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        return count;
    }
    // Key i's cap, away from the last column and row that its neighbours
    // overlap and from its label's ink, has the look; its label is `glyph`.
    static void expectKey(int i, Look look, int glyph, int level, const char* what) {
        const KeyboardKey& k = keyboardKeys[i];
        const int x = kOriginX + k.x, y = kOriginY + k.y;
        const bool is565 = display565();
        std::vector<bool> ink(15 * 112, false); // rows of 112, wider than any key
        int bad = 0;
        if (glyph >= 0) {
            int width = glyphTable.glyphWidth[glyph];
            for (int row = 0; row < 10; ++row)
                for (int column = 0; column < width; ++column) {
                    uint8_t v =
                        FontStrip[row * kFontStripWidth + glyphTable.glyphStart[glyph] + column];
                    if (v >= 254) continue;
                    int cx = ((15 - width) >> 1) + column, cy = 3 + row;
                    // Marks the pixel so that the cap comparison below skips it, for it shows ink
                    // and not the cap.
                    ink[cy * 112 + cx] = true;
                    bad += at(x + cx, y + cy) != inkColour(v, level, is565);
                }
        }
        for (int row = 0; row < 14; ++row)
            for (int column = 0; column + 1 < kCapWidths[k.keyCapImage]; ++column)
                if (!ink[row * 112 + column])
                    bad += at(x + column, y + row) !=
                           capColour(capValue(k.keyCapImage, column, row), look, is565);
        EXPECT_EQ(bad, 0) << what << ": key " << i;
    }
};

TEST_F(KeyboardDrawing, EveryPixelInEveryStateFormatAndResolution) {
    struct Case {
        const char* what;
        std::function<void(KeyState&)> set;
    } cases[] = {
        {"nothing held", [](KeyState&) {}},
        {"Shift_L", [](KeyState& s) { s.shiftLeftHeld = 1; }},
        {"Caps Lock", [](KeyState& s) { s.capsLockOn = 1; }},
        {"Caps Lock and Shift_R",
         [](KeyState& s) {
             s.capsLockOn = 1;
             s.shiftRightHeld = 1;
         }},
        {"Meta_L", [](KeyState& s) { s.metaLeftLatched = 1; }},
        {"Meta_R and Shift_L",
         [](KeyState& s) {
             s.metaRightLatched = 1;
             s.shiftLeftHeld = 1;
         }},
        {"every modifier on",
         [](KeyState& s) {
             s.shiftLeftHeld = s.shiftRightHeld = s.controlLeftHeld = s.controlRightHeld = 1;
             s.altLeftHeld = s.altRightHeld = s.capsLockOn = 1;
             s.metaLeftLatched = s.metaRightLatched = 1;
         }},
        {"q pressed", [](KeyState& s) { s.lastKeyHit = 34; }},
        {"held Shift_L pressed",
         [](KeyState& s) {
             s.shiftLeftHeld = 1;
             s.lastKeyHit = 64;
         }},
        {"space pressed", [](KeyState& s) { s.lastKeyHit = 81; }},
        {"Return pressed at the top", [](KeyState& s) { s.lastKeyHit = 46; }},
        {"Return pressed at the foot", [](KeyState& s) { s.lastKeyHit = 63; }},
    };
    for (bool hiRes : {false, true})
        for (const Format& f : kFormats)
            for (const Case& c : cases) {
                useDevice(hiRes, f.flags);
                keyState = KeyState{};
                c.set(keyState);
                keyState.lastKeyHitTick = platTicks();
                // Copied first because drawing may itself change keyState: it sets lastKeyHit to
                // -1 once the time is up.
                KeyState before = keyState;
                draw();
                std::string first;
                EXPECT_EQ(differences(expectedPage(before, f.flags & 1), &first), 0)
                    << c.what << ", " << f.name << (hiRes ? ", hi-res" : "") << ", first at "
                    << first;
            }
}

TEST_F(KeyboardDrawing, CapsLockAndShiftShowLowerCaseWithBothKeysRed) {
    for (const Format& f : kFormats) {
        useDevice(false, f.flags);
        keyState.capsLockOn = 1;
        keyState.shiftLeftHeld = 1;
        draw();
        expectKey(51, Look::Grey, 'a' - 32, 200, "a shows a");
        expectKey(72, Look::Grey, 'm' - 32, 200, "m shows m");
        expectKey(17, Look::Grey, '!' - 32, 200, "1 shows its Shift symbol");
        expectKey(50, Look::Red, -1, 0, "Caps_Lock");
        expectKey(64, Look::Red, -1, 0, "Shift_L, held");
        // Shift is in effect, yet this key stays grey: each side follows its own flag.
        expectKey(76, Look::Grey, -1, 0, "Shift_R, not held");
    }
}

TEST_F(KeyboardDrawing, MetaShowsTheAccentedLetters) {
    keyState.metaLeftLatched = 1;
    draw();
    // 0xE0 is 224, in the font's second range, so its glyph is 224 - 65 = 159.
    expectKey(34, Look::Grey, 0xE0 - 65, 200, "q shows a grave");
    expectKey(79, Look::Red, -1, 0, "Meta_L");
    expectKey(83, Look::Grey, -1, 0, "Meta_R");
    keyState.shiftRightHeld = 1;
    draw();
    expectKey(34, Look::Grey, 0xC0 - 65, 200, "Shift+Meta: q shows A grave");
    expectKey(60, Look::Grey, 0xD7 - 65, 200, "Shift+Meta: semicolon shows the times sign");
}

TEST_F(KeyboardDrawing, ATappedKeyLooksPressedFor100Milliseconds) {
    session.viewerPage = ViewerPage::password; // the tap is not sent anywhere
    input.pageX = kOriginX + 28;
    input.pageY = kOriginY + 42;
    keyboardTap();
    ASSERT_EQ(keyState.lastKeyHit, 34);
    draw();
    expectKey(34, Look::GreyPressed, 'q' - 32, 100, "just tapped");
    expectKey(35, Look::Grey, 'w' - 32, 200, "its neighbour");
    headlessAdvanceTicks(100);
    draw();
    EXPECT_EQ(keyState.lastKeyHit, 34);
    expectKey(34, Look::GreyPressed, 'q' - 32, 100, "100 ms on");
    headlessAdvanceTicks(1);
    draw(); // this pass still shows it, then lets it go
    // The drawing itself clears the hit, so the grey look is first due on the next pass.
    EXPECT_EQ(keyState.lastKeyHit, -1);
    draw();
    expectKey(34, Look::Grey, 'q' - 32, 200, "101 ms on");
}

TEST_F(KeyboardDrawing, EitherHalfOfReturnDarkensTheWholeL) {
    auto inArea = [](int x, int y) {
        return (x >= 224 && x < 240 && y >= 180 && y < 194) ||
               (x >= 227 && x < 240 && y >= 194 && y < 207);
    };
    // The page rectangles of records 46 and 63.
    auto inReturn = [](int x, int y) {
        return (x >= 223 && x < 241 && y >= 179 && y < 194) ||
               (x >= 226 && x < 241 && y >= 193 && y < 208);
    };
    for (int half : {46, 63}) {
        for (const Format& f : kFormats) {
            useDevice(false, f.flags);
            const bool is565 = f.flags & 1;
            // A state without a hit gives the page before any darkening, so the halves are worked
            // out here without expectedPage's own Return step.
            const std::vector<uint16_t> plain = expectedPage(KeyState{}, is565);
            keyState.lastKeyHit = half;
            keyState.lastKeyHitTick = platTicks();
            draw();
            int darkened = 0, ordinary = 0;
            for (int y = 179; y < 208; ++y)
                for (int x = 223; x < 241; ++x) {
                    if (inArea(x, y))
                        darkened += at(x, y) == halved(plain[y * 320 + x], is565);
                    else if (inReturn(x, y))
                        ordinary += at(x, y) == plain[y * 320 + x];
                }
            // One pixel inside each record the fixed areas are halved; the
            // records' own edges keep the ordinary look: neither half is pressed.
            EXPECT_EQ(darkened, 16 * 14 + 13 * 13) << "Return half " << half << ", " << f.name;
            // The records cover 18 * 15 and 15 * 15 pixels and share 15 of them in row 193, which
            // makes 480; less the 393 darkened ones, 87 remain.
            EXPECT_EQ(ordinary, 18 * 15 + 15 * 15 - 15 - 16 * 14 - 13 * 13)
                << "Return half " << half << ", " << f.name;
            // The pictures' values really change there: the check is not idle.
            EXPECT_NE(plain[185 * 320 + 230], halved(plain[185 * 320 + 230], is565));
        }
    }
}

TEST_F(KeyboardDrawing, HiResDrawsEveryPagePixelAsABlock) {
    useDevice(true, 1);
    keyState.capsLockOn = 1;
    keyState.lastKeyHit = 36;
    keyState.lastKeyHitTick = platTicks();
    draw();
    int uneven = 0, drawn = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            uint16_t v = at(x, y);
            uneven += at(x, y, 1, 0) != v || at(x, y, 0, 1) != v || at(x, y, 1, 1) != v;
            drawn += v != kUntouched;
        }
    EXPECT_EQ(uneven, 0);
    // Needed because an empty surface would also be even. The floor is 18690 page pixels, counted
    // once per block.
    EXPECT_GT(drawn, 89 * 15 * 14); // the keys are there, in their blocks
    expectKey(36, Look::GreyPressed, 'E' - 32, 100, "hi-res e pressed, Caps Lock on");
}

} // namespace
