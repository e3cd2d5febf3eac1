/*
 * Marks and unmarks rows by rewriting the pixels already on the surface, so no menu text is
 * needed. A selection first restores the old row, then records the new number and highlights it.
 * Unmarking rebuilds grey from red alone, so it brings back only grey content, and the mark must
 * still be there when it runs.
 */
#include "ui/row_highlight.h"

#include "ui/page_pixels.h"

int32_t selectedRow = 0;

void highlightRow(int top, int height, int left, int width) {
    uint16_t red = display565() ? 0xF800 : 0x7C00;
    forEachPagePixel(pageSurface(), top, left, height, width,
                     [red](uint16_t p) { return static_cast<uint16_t>(p & red); });
}

void restoreRow(int top, int height, int left, int width) {
    if (display565()) {
        forEachPagePixel(pageSurface(), top, left, height, width, [](uint16_t p) {
            // OR suffices because the mark left green and blue at zero: r = 20 turns 0xA000 into
            // 0xA514.
            int r = p >> 11;
            return static_cast<uint16_t>(p | r << 6 | r);
        });
    } else {
        forEachPagePixel(pageSurface(), top, left, height, width, [](uint16_t p) {
            int r = (p >> 10) & 31;
            return static_cast<uint16_t>(p | r << 5 | r);
        });
    }
}

namespace {

const MenuRow* findRow(int row, const MenuRow* rows, int rowCount) {
    return row >= 1 && row <= rowCount && rows[row - 1].height >= 1 ? &rows[row - 1] : nullptr;
}

void highlight(const MenuRow* r, int menuTop) {
    if (r) highlightRow(menuTop + r->offset, r->height, r->left, r->width);
}

} // namespace

void selectRow(int row, const MenuRow* rows, int rowCount, int menuTop) {
    if (const MenuRow* old = findRow(selectedRow, rows, rowCount))
        restoreRow(menuTop + old->offset, old->height, old->left, old->width);
    selectedRow = row;
    highlight(findRow(row, rows, rowCount), menuTop);
}

void highlightMenuRow(int row, const MenuRow* rows, int rowCount, int menuTop) {
    highlight(findRow(row, rows, rowCount), menuTop);
}
