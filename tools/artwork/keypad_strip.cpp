// The keypad strip: a drag handle at each end and 13 keys (Escape, 0..9, point,
// minus, Enter), 11 x 12 each, with one-pixel gaps between them.
#include "tools/artwork/artwork.h"
#include "tools/artwork/tiny_font.h"

namespace {
// 186 columns: handle 0..8, fourteen 11-wide keys starting at 10 with a step of 12, handle
// 178..185.
constexpr int kWidth = 186, kHeight = 12, kKeyWidth = 11;

// Signed ints let a blend subtract one channel from another without wrapping.
struct Rgb {
    int r, g, b;
};
constexpr Rgb kGap{40, 44, 54}, kLight{240, 244, 250}, kFace{206, 213, 226}, kDark{112, 120, 138},
    kLabel{16, 24, 48}, kEscape{168, 24, 24}, kEnter{16, 112, 40}, kHandle{86, 94, 112},
    kGripLight{168, 176, 192}, kGripDark{40, 44, 54};

// Red goes in the top byte of 0xRRGGBB, so {168, 24, 24} becomes 0xA81818.
int packed(Rgb c) {
    return c.r << 16 | c.g << 8 | c.b;
}

void fill(Image& image, int x, int y, int w, int h, Rgb c) {
    fillRgb(image, x, y, w, h, static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
            static_cast<uint8_t>(c.b));
}

// Later fills overwrite earlier ones. The dark edges start one pixel in, which leaves the top
// right and bottom left corners light.
void drawKeyFace(Image& image, int x) {
    fill(image, x, 0, kKeyWidth, kHeight, kFace);
    fill(image, x, 0, kKeyWidth, 1, kLight);
    fill(image, x, 0, 1, kHeight, kLight);
    fill(image, x + 1, kHeight - 1, kKeyWidth - 1, 1, kDark);
    fill(image, x + kKeyWidth - 1, 1, 1, kHeight - 1, kDark);
}

// A glyph of the font centred on the key at `keyX`, blended from the label
// colour toward the key face.
void drawFontGlyph(Image& image, const Image& font, int glyph, int keyX, int y, Rgb ink) {
    // The strip is measured again on each call; if that fails, the key keeps its blank face.
    int starts[191], widths[191];
    if (findGlyphs(font, starts, widths) != 0) return;
    const int x = keyX + (kKeyWidth - widths[glyph]) / 2;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < widths[glyph]; ++c) {
            const int v = *pixelAt(font, starts[glyph] + c, r);
            // 254 and 255 count as background and leave the key face as drawn.
            if (v >= 254) continue;
            // 0 gives pure ink and 253 the pure face colour. Ink 16 on face 206 at v = 100 gives
            // 16 + 190 * 100 / 253 = 91.
            const auto mix = [v](int a, int b) {
                return static_cast<uint8_t>(a + (b - a) * v / 253);
            };
            setRgb(image, x + c, y + r, mix(ink.r, kFace.r), mix(ink.g, kFace.g),
                   mix(ink.b, kFace.b));
        }
}

// A grip of raised dots, for dragging the strip about.
void drawHandle(Image& image, int x, int width) {
    fill(image, x, 0, width, kHeight, kHandle);
    fill(image, x, 0, width, 1, kGripLight);
    fill(image, x, kHeight - 1, width, 1, kGripDark);
    // Every other dot column starts a row lower, which staggers the grip. The limits keep each
    // dot's dark lower right pixel off the last column and the bottom line.
    for (int gx = x + 2; gx + 1 < x + width - 1; gx += 2)
        for (int gy = 2 + ((gx - x) / 2) % 2; gy < kHeight - 2; gy += 2) {
            setRgb(image, gx, gy, kGripLight.r, kGripLight.g, kGripLight.b);
            setRgb(image, gx + 1, gy + 1, kGripDark.r, kGripDark.g, kGripDark.b);
        }
}

const char* const kEscapeLabel[] = {
    "###......", "#...##.##", "##..#..#.", "#....#.#.", "###.##.##",
};
const char* const kEnterArrow[] = {
    ".......#", ".......#", "..#....#", ".##....#", "########", ".##.....", "..#.....",
};
const char* const kPoint[] = {"##", "##"};
const char* const kMinus[] = {"#####", "#####"};
} // namespace

int makeKeypadStrip(const Image& fontStrip, Image* strip) {
    *strip = makeImage(kWidth, kHeight, 3, 0);
    // The gaps are never drawn: they are the columns that handles and keys leave uncovered, such
    // as 9 and 21.
    fill(*strip, 0, 0, kWidth, kHeight, kGap);
    drawHandle(*strip, 0, 9);
    drawHandle(*strip, 178, 8);
    for (int key = 0; key < 13; ++key) {
        const int x = 10 + 12 * key;
        drawKeyFace(*strip, x);
        // Keys 1..10 are the digits: key 1 takes glyph 16, which is code 48, '0', and key 10 takes
        // glyph 25, '9'.
        if (key == 0)
            drawPattern(*strip, x + 1, 3, kEscapeLabel, 5, packed(kEscape));
        else if (key <= 10)
            drawFontGlyph(*strip, fontStrip, 16 + key - 1, x, 1, kLabel);
        else if (key == 11)
            drawPattern(*strip, x + 5, 7, kPoint, 2, packed(kLabel));
        else if (key == 12)
            drawPattern(*strip, x + 3, 5, kMinus, 2, packed(kLabel));
    }
    // Enter is the fourteenth record, 166..176.
    drawKeyFace(*strip, 166);
    drawPattern(*strip, 167, 2, kEnterArrow, 7, packed(kEnter));
    return 0;
}
