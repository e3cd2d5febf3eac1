/*
 * Builds one tall sheet by moving a row cursor down it and drawing each section where the cursor
 * stands. Pictures go on directly through paste, which turns their marker values into visible
 * colours. Text samples, mock pages and keyboards are first drawn on a single 320 x 240 Page and
 * then copied over, mostly enlarged. That Page is reused, so each drawing has to be copied before
 * the next one starts. It also supplies the font for the headings, so it must be made first.
 */
#include "tools/artwork/contact_sheet.h"
#include "tools/artwork/page.h"

namespace {
// Room for two pages at x2 side by side: the second starts at column 670 and is 640 wide, so it
// ends at 1310.
constexpr int kSheetWidth = 1340;

// The first three looks read only a pixel's first byte and suit one-byte pictures; the last three
// read three bytes, so they need an RGB picture.
enum class Look { FontValues, CapValues, Arrow, GreenKey, RedKey, Opaque };

// The checkerboard behind transparent pixels.
void checker(Image& sheet, int x, int y) {
    // Counted in sheet pixels, so the squares stay 6 wide whatever the picture's scale.
    const uint8_t v = ((x / 6 + y / 6) & 1) ? 150 : 110;
    setRgb(sheet, x, y, v, v, v);
}

// Copies source columns columnFrom up to but not including columnTo, at full height, each pixel
// becoming a scale x scale square. At scale 4, target columns 0..3 all read source column
// columnFrom. Callers must keep the column range inside the picture and the enlarged result inside
// the sheet.
void paste(Image& sheet, const Image& picture, int x0, int y0, int columnFrom, int columnTo,
           int scale, Look look) {
    for (int y = 0; y < picture.height * scale; ++y)
        for (int x = 0; x < (columnTo - columnFrom) * scale; ++x) {
            const uint8_t* p = pixelAt(picture, columnFrom + x / scale, y / scale);
            const int sx = x0 + x, sy = y0 + y;
            switch (look) {
            case Look::FontValues: {
                if (p[0] == 255)
                    setRgb(sheet, sx, sy, 150, 190, 255);
                else if (p[0] == 254)
                    setRgb(sheet, sx, sy, 255, 236, 236);
                else {
                    // Multiplied before shifting: background 253 gives 50600 >> 8 = 197, close to
                    // the grey 200 of the text samples, while full ink stays 0.
                    const uint8_t g = static_cast<uint8_t>(200 * p[0] >> 8);
                    setRgb(sheet, sx, sy, g, g, g);
                }
                break;
            }
            case Look::CapValues:
                // Only the top row of the cap strip treats 255 as a separator mark; lower down it
                // is plain white and is shown as such.
                if (p[0] == 255 && y / scale == 0)
                    setRgb(sheet, sx, sy, 150, 190, 255);
                else
                    setRgb(sheet, sx, sy, p[0], p[0], p[0]);
                break;
            case Look::Arrow:
                if (p[0] == 0)
                    checker(sheet, sx, sy);
                else if (p[0] == 255)
                    setRgb(sheet, sx, sy, 255, 255, 0);
                else
                    setRgb(sheet, sx, sy, 0, 0, 0);
                break;
            case Look::GreenKey:
                if (p[0] == 0 && p[1] == 255)
                    checker(sheet, sx, sy);
                else
                    setRgb(sheet, sx, sy, p[0], p[1], p[2]);
                break;
            case Look::RedKey:
                // Greys have equal red and green, so any pixel where the two differ counts as
                // transparent.
                if (p[0] != p[1])
                    checker(sheet, sx, sy);
                else
                    setRgb(sheet, sx, sy, p[0], p[1], p[2]);
                break;
            case Look::Opaque:
                setRgb(sheet, sx, sy, p[0], p[1], p[2]);
                break;
            }
        }
}

// Running text on a grey 200 strip, drawn as the viewer draws it, enlarged.
void sampleText(Image& sheet, Page& page, int x, int y, int scale) {
    // The "a" after \xF1 is written \x61 because a hex escape takes in every hex digit that
    // follows it, and a plain "a" is one.
    static const char* const lines[] = {
        "The quick brown fox jumps over the lazy dog. 0123456789",
        "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG! WAVY VW",
        "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ minimum wavy jiffy",
        "Tap in Host:Port (eg. 192.168.0.1:0 or Fred:3 or 192.168.0.5)",
        "Connecting please wait...  Receiving initial screen:",
        "NEW CONNECTION  OPTIONS  SETTINGS  REDEFINE BUTTONS  EXIT",
        "Transfer completed successfully  1023.9 Kb  1.5 Gb  12:30",
        "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7 \xC8\xC9\xCA\xCB \xD1\xD6\xD8\xDC\xDD\xDE\xDF "
        "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7 \xE8\xE9\xEA\xEB \xF1\xF6\xF8\xFC\xFD\xFE\xFF",
        "\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0\xB1\xB2\xB3\xB4\xB5"
        "\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF \xD7\xF7 Ma\xF1\x61na \xC5ngstr\xF6m",
    };
    // pageFill takes row before column and height before width, whereas pageText takes the column
    // first. 0xC8 is the same 200 that is passed to pageText below.
    pageFill(page, 0, 0, 240, 320, 0xC8C8C8);
    int row = 2;
    for (const char* line : lines) {
        pageText(page, 3, row, 0, 200, line);
        row += 12;
    }
    pageText(page, 3, row, 0xFF0000, 200, "* Red text as an asterisk line shows it");
    Image crop = makeImage(320, row + 12, 3, 0);
    for (int yy = 0; yy < crop.height; ++yy)
        for (int xx = 0; xx < 320; ++xx) {
            const uint8_t* p = pixelAt(page.image, xx, yy);
            setRgb(crop, xx, yy, p[0], p[1], p[2]);
        }
    paste(sheet, crop, x, y, 0, 320, scale, Look::Opaque);
}

// A heading on the sheet, in the font itself at x2.
void heading(Image& sheet, const Page& page, int x, int y, const char* text) {
    for (; *text; ++text) {
        const int code = static_cast<unsigned char>(*text);
        // Characters outside 32..126 fall back to glyph 0, the space.
        const int glyph = code >= 32 && code <= 126 ? code - 32 : 0;
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 2 * page.widths[glyph]; ++c) {
                const int v = *pixelAt(*page.font, page.starts[glyph] + c / 2, r / 2);
                // Values 0..253 are stretched to 0..255 for red and green while blue stays full,
                // giving blue ink that fades to white. Blank pixels, 254, leave the sheet as it
                // is.
                if (v < 254)
                    setRgb(sheet, x + c, y + r, static_cast<uint8_t>(v * 255 / 253),
                           static_cast<uint8_t>(v * 255 / 253), 255);
            }
        x += 2 * (page.widths[glyph] + 1);
    }
}

// Page coordinates are half the backdrop's: row 93 here is backdrop row 186, clear of the coloured
// band. The white box over rows 104..143 has to be filled before the three text lines that lie in
// it.
void chooserPage(Page& page, const Image& backdrop) {
    showBackdrop(page, backdrop);
    pageText(page, 10, 93, 0, 224, "Use directions to select:");
    pageText(page, 130, 93, 0, 224, "Remote(gprs)");
    pageText(page, 201, 93, 0xFF0000, 224, "<");
    pageText(page, 213, 93, 0, 224, ">");
    pageText(page, 223, 93, 0xC0C0C0, 224, "Bluetooth/WiFi");
    pageFill(page, 104, 0, 40, 320, 0xFFFFFF);
    pageCentred(page, "Tap in Host:Port (eg. 192.168.0.1:0 or Fred:3 or 192.168.0.5)", 104, 0, 224);
    pageCentred(page, "192.168.0.7:1_", 115, 0, 224);
    pageText(page, 4, 126, 0, 224, "Tap Tab for Connections");
    pageText(page, 236, 126, 0, 224, "Tap here to exit");
    pageKeyboard(page, 22, 144, false, -1);
}

void listPage(Page& page, const Image& backdrop) {
    showBackdrop(page, backdrop);
    pageCentred(page, "Tap twice to select, tap here to cancel:", 96, 0, 255);
    const char* names[] = {"Office desktop", "Home server (fred:3)", "192.168.0.5:1",
                           "Build machine"};
    for (int i = 0; i < 4; ++i)
        pageCentred(page, names[i], 112 + 12 * i, i == 1 ? 0xFF0000 : 0, 255);
}

void connectingPage(Page& page, const Image& backdrop) {
    showBackdrop(page, backdrop);
    pageCentred(page, "Connecting please wait...", 200, 0, 255);
    pageFill(page, 212, 0, 16, 320, 0xFFFFFF);
    pageCentred(page, "Receiving initial screen:", 212, 0, 255);
    pageCentred(page, "........................................", 219, 0, 255);
}

// A menu panel over a remote screen, as the options menu draws it.
void menuPage(Page& page, const Image& backdrop) {
    // The backdrop goes down first, then the panel, its light and dark edges, and the labels. Left
    // 81 and width 158 leave 81 columns on the right, which centres the panel.
    showBackdrop(page, backdrop);
    const int top = 40, left = 81, width = 158, height = 150;
    pageFill(page, top, left, height, width, 0xCECECE);
    pageFill(page, top - 1, left - 1, 1, width + 2, 0xFFFFFF);
    pageFill(page, top, left - 1, height, 1, 0xFFFFFF);
    pageFill(page, top, left + width, height + 1, 1, 0x636363);
    pageFill(page, top + height, left - 1, 1, width + 1, 0x636363);
    const char* rows[] = {"NEW CONNECTION",
                          "RECONNECT",
                          "ZOOM: NO ZOOM",
                          "KEYBOARD: ON",
                          "Copy file from server",
                          "Network statistics",
                          "REDEFINE BUTTONS",
                          "SETTINGS",
                          "EXIT"};
    for (int i = 0; i < 9; ++i) {
        const int y = top + 4 + 16 * i;
        pageText(page, left + (width - textWidth(page, rows[i])) / 2, y, 0, 200, rows[i]);
    }
    // The chosen row keeps only its red, as the menus mark it.
    for (int y = top + 4 + 16 * 2 - 2; y < top + 4 + 16 * 2 + 12; ++y)
        for (int x = left; x < left + width; ++x) {
            // Clearing green and blue turns the panel's CECECE into CE0000 and leaves black text
            // black, so this must run after the labels are drawn. The band covers rows 74..87
            // around the third label, at row 76.
            uint8_t* p = pixelAt(page.image, x, y);
            p[1] = p[2] = 0;
        }
}
} // namespace

// Returns -1, with the sheet untouched, when the Page can't be made from the two strips; otherwise
// 0.
int makeContactSheet(const PictureSet& pictures, Image* sheet) {
    Page page;
    if (makePage(pictures.fontStrip, pictures.keyCapStrip, &page) != 0) return -1;
    *sheet = makeImage(kSheetWidth, 3200, 3, 255);
    int y = 8;
    heading(*sheet, page, 10, y,
            "105 FontStrip x4 (blue: separators, pink: blank pixels of a glyph)");
    y += 26;
    // The 1132 columns are cut into four runs of 283, each 1132 wide at x4. A run is 40 rows high,
    // so the step of 46 leaves a gap of 6.
    for (int part = 0; part < 4; ++part) {
        paste(*sheet, pictures.fontStrip, 10, y, part * 283, part * 283 + 283, 4, Look::FontValues);
        y += 46;
    }
    y += 6;
    heading(*sheet, page, 10, y, "Text on grey 200 at x1, x2 and x4");
    y += 26;
    sampleText(*sheet, page, 10, y, 1);
    sampleText(*sheet, page, 340, y, 2);
    y += 2 * 124 + 10;
    sampleText(*sheet, page, 10, y, 4);
    y += 4 * 124 + 14;
    heading(*sheet, page, 10, y,
            "106 ChooserBackdrop under the chooser and the saved list, 109 ConnectingBackdrop "
            "(pages at x2)");
    y += 26;
    chooserPage(page, pictures.chooserBackdrop);
    pastePage(page, *sheet, 10, y, 2);
    connectingPage(page, pictures.connectingBackdrop);
    pastePage(page, *sheet, 670, y, 2);
    y += 490;
    listPage(page, pictures.chooserBackdrop);
    pastePage(page, *sheet, 10, y, 2);
    menuPage(page, pictures.connectingBackdrop);
    pastePage(page, *sheet, 670, y, 2);
    y += 496;
    heading(*sheet, page, 10, y, "108 KeyCapStrip as the keyboard (x3), plain and with Shift held");
    heading(*sheet, page, 940, y, "104, 102 and 103 (x6, x4)");
    y += 26;
    pageFill(page, 0, 0, 240, 320, 0xE0E0E0);
    pageKeyboard(page, 2, 2, false, -1);
    pageKeyboard(page, 2, 110, true, 17);
    // Only the top left 300 x 204 of the page is copied. At x3 it ends at sheet column 910, which
    // leaves the space from 940 on for the arrow, icon and animation.
    for (int py = 0; py < 204 * 3; ++py)
        for (int px = 0; px < 300 * 3; ++px) {
            const uint8_t* p = pixelAt(page.image, px / 3, py / 3);
            setRgb(*sheet, 10 + px, y + py, p[0], p[1], p[2]);
        }
    paste(*sheet, pictures.pointerArrow, 940, y, 0, 12, 6, Look::Arrow);
    paste(*sheet, pictures.linkIcon, 1040, y, 0, 70, 4, Look::GreenKey);
    paste(*sheet, pictures.busyAnimation, 940, y + 300, 0, 96, 4, Look::RedKey);
    paste(*sheet, pictures.busyAnimation, 940, y + 410, 96, 192, 4, Look::RedKey);
    y += 204 * 3 + 10;
    heading(*sheet, page, 10, y, "108 KeyCapStrip x3 (blue: separators)");
    y += 26;
    paste(*sheet, pictures.keyCapStrip, 10, y, 0, 417, 3, Look::CapValues);
    paste(*sheet, pictures.keyCapStrip, 10, y + 50, 417, 834, 3, Look::CapValues);
    y += 104;
    heading(*sheet, page, 10, y, "107 KeypadStrip x5");
    y += 26;
    paste(*sheet, pictures.keypadStrip, 10, y, 0, 186, 5, Look::Opaque);
    y += 70;
    sheet->height = y;
    // The sheet was made taller than needed; the sections end at row 2904 of 3200. Rows are stored
    // from the top down, so shortening the pixel data drops only the unused white rows, and the
    // height has to change with it.
    sheet->pixels.resize(static_cast<size_t>(sheet->width) * y * 3);
    return 0;
}
