/*
 * Paints the keyboard from the key table and keyState: for each key the cap, tinted by its
 * modifier flag and tap state, then the label on top. Return consists of two records, so its
 * pressed look is added after the loop, over the finished caps. The last tap is forgotten here
 * too, once its time is up.
 */
#include "ui/keyboard_drawing.h"

#include "display/pixel_mix.h"
#include "input/keyboard_layout.h"
#include "input/keys.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "ui/glyphs.h"
#include "ui/page_pixels.h"

namespace {

constexpr uint32_t kPressedMs = 100;
constexpr int kLabelLevel = 200, kPressedLabelLevel = 100;
constexpr int kLabelFace = 15; // columns the label is centred in
constexpr int kLabelTop = 3;

// Each modifier key with the flag that makes it show red.
struct ActiveKey {
    uint32_t keysym;
    // A pointer to member: the table names the flag, and isActive reads it from keyState, so the
    // current value is seen on every call.
    int32_t KeyState::*flag;
};
constexpr ActiveKey kActiveKeys[] = {
    {kKeyShiftL, &KeyState::shiftLeftHeld},     {kKeyShiftR, &KeyState::shiftRightHeld},
    {kKeyControlL, &KeyState::controlLeftHeld}, {kKeyControlR, &KeyState::controlRightHeld},
    {kKeyCapsLock, &KeyState::capsLockOn},      {kKeyMetaL, &KeyState::metaLeftLatched},
    {kKeyMetaR, &KeyState::metaRightLatched},   {kKeyAltL, &KeyState::altLeftHeld},
    {kKeyAltR, &KeyState::altRightHeld},
};

bool isActive(uint32_t keysym) {
    for (const ActiveKey& a : kActiveKeys)
        if (a.keysym == keysym) return keyState.*a.flag != 0;
    return false;
}

// The cap's 8-bit value v as a device pixel: grey, or red only for an active
// modifier, at half brightness when pressed.
uint16_t capPixel(uint32_t v, bool active, bool pressed, bool is565) {
    if (active) {
        // Masking before the shift keeps stray low bits out of green: v 255 gives red 15 of 31
        // here, and 31 when not pressed.
        if (pressed) return static_cast<uint16_t>(is565 ? (v & 0xF0) << 7 : (v & 0xF0) << 6);
        return static_cast<uint16_t>(is565 ? (v & 0xF8) << 8 : (v & 0xF8) << 7);
    }
    if (is565) {
        uint32_t g = pressed ? v >> 1 : v;
        return static_cast<uint16_t>((g >> 3) << 11 | (g >> 2) << 5 | (g >> 3));
    }
    uint32_t c = pressed ? v >> 4 : v >> 3;
    return static_cast<uint16_t>(c << 10 | c << 5 | c);
}

void drawCap(const PageSurface& s, int cap, int x, int y, bool active, bool pressed) {
    const uint8_t* column = KeyCapStrip + keyCapTable.keyCapStart[cap];
    const int width = keyCapTable.keyCapWidth[cap];
    for (int row = 0; row < kKeyCapStripHeight; ++row, column += kKeyCapStripWidth)
        for (int i = 0; i < width; ++i)
            putPagePixel(s, x + i, y + row, capPixel(column[i], active, pressed, s.is565));
}

// The glyph of a character key's label; -1 for the keys whose legend is on the cap.
int labelGlyph(uint32_t keysym) {
    if (keysym >= 32 && keysym <= 126) return static_cast<int>(keysym - 32);
    // Latin-1 follows straight after the 95 ASCII glyphs, so 160 becomes glyph 95 and 255 becomes
    // 190.
    if (keysym >= 160 && keysym <= 255) return static_cast<int>(keysym - 65);
    if (keysym >= 127 && keysym <= 159) return kSpaceGlyph;
    return -1;
}

// The two parts of Return, one pixel inside each record, darkened together.
void pressReturn(const PageSurface& s, int originX, int originY) {
    const PixelFormat16& f = pixelFormat(s.is565);
    auto darken = [&f](uint16_t v) { return halve(v, f); };
    // The two areas meet without overlapping, rows 36 to 49 and then 50 to 62, so no pixel is
    // halved twice.
    forEachPagePixel(s, originY + 36, originX + 202, 14, 16, darken);
    forEachPagePixel(s, originY + 50, originX + 205, 13, 13, darken);
}

} // namespace

void drawKeyboard(int originX, int originY) {
    // Without the cap pictures nothing is drawn, and the last tap is not timed out either.
    if (!KeyCapStrip) return;
    const PageSurface s = pageSurface();
    for (int i = 0; i < kKeyboardKeys; ++i) {
        const KeyboardKey& key = keyboardKeys[i];
        const uint32_t shown = chosenKeySym(key);
        // Both halves of Return are drawn unpressed here; otherwise only the tapped half would go
        // dark, and pressReturn would darken it again.
        const bool pressed =
            i == keyState.lastKeyHit && i != kReturnUpperKey && i != kReturnLowerKey;
        const int x = originX + key.x, y = originY + key.y;
        drawCap(s, key.keyCapImage, x, y, isActive(shown), pressed);
        // Looked up from the keysym in force now, so the label changes with the modifiers; a label
        // 6 columns wide starts (15 - 6) >> 1 = 4 columns in.
        const int glyph = labelGlyph(shown);
        if (glyph >= 0)
            drawGlyph(glyph, x + ((kLabelFace - glyphTable.glyphWidth[glyph]) >> 1), y + kLabelTop,
                      pressed ? kPressedLabelLevel : kLabelLevel);
    }
    if (keyState.lastKeyHit == kReturnUpperKey || keyState.lastKeyHit == kReturnLowerKey)
        pressReturn(s, originX, originY);
    // Checked after drawing, so the pass that finds the time over still shows the key pressed and
    // the next one shows it released.
    if (platTicks() - keyState.lastKeyHitTick > kPressedMs) keyState.lastKeyHit = -1;
}
