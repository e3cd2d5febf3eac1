// The built-in pointer: 255 fill, 32 outline, 0 transparent.
#include "tools/artwork/artwork.h"

namespace {
// Each string is one row and must hold 12 characters, because the loop in makePointerArrow reads
// columns 0 to 11 without checking for an end.
const char* const kArrow[21] = {
    "X...........", "XX..........", "X#X.........", "X##X........", "X###X.......", "X####X......",
    "X#####X.....", "X######X....", "X#######X...", "X########X..", "X#########X.", "X######XXXXX",
    "X###X##X....", "X##XX##X....", "X#X..X##X...", "XX...X##X...", "X.....X##X..", "......X##X..",
    ".......X##X.", ".......X##X.", "........XX..",
};
}

int makePointerArrow(Image* arrow) {
    *arrow = makeImage(12, 21, 1, 0);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 12; ++x) {
            const char c = kArrow[y][x];
            // Any character but X and # becomes 0, so the dots are transparent.
            setGrey(*arrow, x, y, c == 'X' ? 32 : c == '#' ? 255 : 0);
        }
    return 0;
}
