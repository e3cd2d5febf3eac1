// A page's tap targets. Each page keeps a table of them beside its drawing
// and places what it draws by them, and the window procedure's hit test asks
// the same table: what is drawn where is what a tap there hits.
#pragma once

// A rectangle of page pixels. The edges themselves are outside: a tap hits
// when left < pageX < right and top < pageY < bottom.
struct PageTarget {
    int left, top, right, bottom;
};

// Past both page edges: a target that spans the page's whole width.
constexpr int kPageLeftOut = -1, kPageRightOut = 320;

constexpr bool hitsTarget(const PageTarget& t, int x, int y) {
    return t.left < x && x < t.right && t.top < y && y < t.bottom;
}

// For a target across the whole page, whose taps only the row tells apart.
constexpr bool hitsRows(const PageTarget& t, int y) {
    return t.top < y && y < t.bottom;
}

// The target dy rows lower, for the targets of a panel whose height follows its text.
constexpr PageTarget lowerBy(const PageTarget& t, int dy) {
    return {t.left, t.top + dy, t.right, t.bottom + dy};
}

// The row a line of text is drawn at inside a target that is one text line
// high: the rows strictly inside the target are exactly the glyphs' ten.
constexpr int lineRow(const PageTarget& t) {
    return t.top + 1;
}
