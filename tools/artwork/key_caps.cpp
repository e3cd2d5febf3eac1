// The 39 key caps: raised grey keys, 15 rows, each followed by a column of 255.
// Neighbouring keys overlap by one pixel on the keyboard, so every cap has a
// dark outline on all four sides that the overlap shares.
#include "tools/artwork/artwork.h"
#include "tools/artwork/tiny_font.h"

namespace {
constexpr int kRows = 15;
constexpr uint8_t kOutline = 72, kCorner = 150, kHighlight = 250, kFace = 200, kShadow = 138,
                  kEdgeMix = 222, kInk = 24;

enum class Icon { None, Up, Down, Left, Right, Back, Return, Shift, Diamond, Pause, Home, Menu };

struct Legend {
    const char* line1;
    const char* line2;
    Icon icon;
};

// Cap by cap, what the special keys show; cap 0 carries the printed character.
const Legend kLegends[39] = {
    {"", "", Icon::None},       {"F1", "", Icon::None},    {"Esc", "", Icon::None},
    {"Sys", "Rq", Icon::None},  {"Scr", "Lk", Icon::None}, {"", "", Icon::Pause},
    {"", "", Icon::Back},       {"Ins", "", Icon::None},   {"", "", Icon::Home},
    {"Pg", "Up", Icon::None},   {"Tab", "", Icon::None},   {"", "", Icon::Return},
    {"Del", "", Icon::None},    {"End", "", Icon::None},   {"Pg", "Dn", Icon::None},
    {"Caps", "", Icon::None},   {"", "", Icon::None},      {"", "", Icon::Shift},
    {"Shift", "", Icon::Shift}, {"", "", Icon::Up},        {"Ctrl", "", Icon::None},
    {"", "", Icon::Diamond},    {"Alt", "", Icon::None},   {"", "", Icon::None},
    {"", "", Icon::Menu},       {"", "", Icon::Left},      {"", "", Icon::Down},
    {"", "", Icon::Right},      {"F2", "", Icon::None},    {"F3", "", Icon::None},
    {"F4", "", Icon::None},     {"F5", "", Icon::None},    {"F6", "", Icon::None},
    {"F7", "", Icon::None},     {"F8", "", Icon::None},    {"F9", "", Icon::None},
    {"F10", "", Icon::None},    {"F11", "", Icon::None},   {"F12", "", Icon::None},
};

struct IconShape {
    Icon icon;
    int rows;
    const char* pattern[8];
};

const IconShape kIcons[] = {
    {Icon::Up, 4, {"...#...", "..###..", ".#####.", "#######"}},
    {Icon::Down, 4, {"#######", ".#####.", "..###..", "...#..."}},
    {Icon::Left, 7, {"...#", "..##", ".###", "####", ".###", "..##", "...#"}},
    {Icon::Right, 7, {"#...", "##..", "###.", "####", "###.", "##..", "#..."}},
    {Icon::Back,
     5,
     {"..#.........", ".##.........", "############", ".##.........", "..#........."}},
    {Icon::Return,
     7,
     {".........#", ".........#", "..#......#", ".##......#", "##########", ".##.......",
      "..#......."}},
    {Icon::Shift, 7, {"...#...", "..#.#..", ".#...#.", "###.###", "..#.#..", "..#.#..", "..###.."}},
    {Icon::Diamond,
     7,
     {"...#...", "..###..", ".#####.", "#######", ".#####.", "..###..", "...#..."}},
    {Icon::Pause, 7, {"##.##", "##.##", "##.##", "##.##", "##.##", "##.##", "##.##"}},
    {Icon::Home, 7, {"...#...", "..###..", ".#####.", "#######", ".##.##.", ".##.##.", ".##.##."}},
    {Icon::Menu, 5, {"#######", ".......", "#######", ".......", "#######"}},
};

int iconWidth(const IconShape& shape) {
    int width = 0;
    while (shape.pattern[0][width])
        ++width;
    return width;
}

const IconShape* findIcon(Icon icon) {
    for (const IconShape& shape : kIcons)
        if (shape.icon == icon) return &shape;
    return nullptr;
}

// The raised key: outline, light top and left, dark bottom and right, flat face.
void drawFrame(Image& strip, int x0, int width) {
    fillGrey(strip, x0, 0, width, kRows, kFace);
    fillGrey(strip, x0 + 1, 1, width - 2, 1, kHighlight);
    fillGrey(strip, x0 + 1, 1, 1, kRows - 2, kHighlight);
    fillGrey(strip, x0 + 2, kRows - 2, width - 3, 1, kShadow);
    fillGrey(strip, x0 + width - 2, 2, 1, kRows - 3, kShadow);
    setGrey(strip, x0 + width - 2, 1, kEdgeMix);
    setGrey(strip, x0 + 1, kRows - 2, kEdgeMix);
    fillGrey(strip, x0, 0, width, 1, kOutline);
    fillGrey(strip, x0, kRows - 1, width, 1, kOutline);
    fillGrey(strip, x0, 0, 1, kRows, kOutline);
    fillGrey(strip, x0 + width - 1, 0, 1, kRows, kOutline);
    for (const int x : {x0, x0 + width - 1})
        for (const int y : {0, kRows - 1})
            setGrey(strip, x, y, kCorner);
}

// The tall Return key is two caps: the upper one (18 wide) whose bottom opens
// into the lower one (15 wide, drawn 3 columns further right and one row
// lower than the upper's last row).
void drawReturnUpper(Image& strip, int x0, int width) {
    drawFrame(strip, x0, width);
    fillGrey(strip, x0 + 4, kRows - 2, width - 6, 1, kFace); // no shadow where it opens
    setGrey(strip, x0 + 3, kRows - 2, kShadow);
    setGrey(strip, x0 + width - 2, kRows - 2, kShadow);
    fillGrey(strip, x0 + 4, kRows - 1, width - 5, 1, kFace); // covered by the lower cap
}

void drawReturnLower(Image& strip, int x0, int width) {
    drawFrame(strip, x0, width);
    fillGrey(strip, x0 + 2, 0, width - 4, 2, kFace); // runs on from the upper cap
    setGrey(strip, x0 + 1, 0, kHighlight);
    setGrey(strip, x0 + width - 2, 0, kShadow);
    setGrey(strip, x0 + width - 2, 1, kShadow);
    setGrey(strip, x0, 0, kOutline);
    setGrey(strip, x0 + width - 1, 0, kOutline);
}

void drawLegend(Image& strip, int x0, int width, const Legend& legend) {
    const IconShape* icon = findIcon(legend.icon);
    const int textWidth = tinyTextWidth(legend.line1);
    if (legend.line2[0]) { // two short lines
        drawTinyText(strip, x0 + (width - textWidth) / 2, 2, legend.line1, kInk);
        drawTinyText(strip, x0 + (width - tinyTextWidth(legend.line2)) / 2, 8, legend.line2, kInk);
        return;
    }
    const int gap = icon && textWidth ? 3 : 0;
    const int total = (icon ? iconWidth(*icon) : 0) + gap + textWidth;
    int x = x0 + (width - total) / 2;
    if (icon) {
        drawPattern(strip, x, 7 - icon->rows / 2, icon->pattern, icon->rows, kInk);
        x += iconWidth(*icon) + gap;
    }
    if (textWidth) drawTinyText(strip, x, 5, legend.line1, kInk);
}
} // namespace

int makeKeyCapStrip(Image* strip) {
    *strip = makeImage(834, kRows, 1, 255);
    int x = 0;
    for (int cap = 0; cap < 39; ++cap) {
        const int width = kKeyCapWidths[cap];
        if (cap == 11)
            drawReturnUpper(*strip, x, width);
        else if (cap == 16)
            drawReturnLower(*strip, x, width);
        else
            drawFrame(*strip, x, width);
        drawLegend(*strip, x, width, kLegends[cap]);
        x += width + 1; // the separator stays 255
    }
    return x == 834 ? 0 : -1;
}
