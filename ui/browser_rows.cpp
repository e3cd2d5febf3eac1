/*
 * Maps a browser item or row number to a band of page rows, and both drawing and tap lookup use
 * that mapping, so a line and its tap area stay together. A tap becomes an item in browserItemAt,
 * secondTap compares it with the shared copy.browserSelection, and drawBrowserItem paints the item
 * held there white. The remaining functions build lines, paths and sizes from entries, and those
 * that write text keep to the size of the caller's buffer.
 */
#include "ui/browser_rows.h"

#include "input/input_state.h"
#include "state/session_state.h"
#include "ui/page_pixels.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kRowPitch = 12;
constexpr int kFirstRowTop = 48; // row 0's band, above its line at 49
constexpr PageTarget kParentTarget{kPageLeftOut, 12, kPageRightOut, 24};
constexpr PageTarget kPreviousTarget{kPageLeftOut, 36, kPageRightOut, 48};
constexpr PageTarget kSaveAsTarget{kPageLeftOut, 216, kPageRightOut, 228};
constexpr PageTarget kCancelTarget{kPageLeftOut, 228, kPageRightOut, kPageHeight};

constexpr PageTarget rowTarget(int k) {
    return {kPageLeftOut, kFirstRowTop + kRowPitch * k, kPageRightOut,
            kFirstRowTop + kRowPitch * (k + 1)};
}
} // namespace

PageTarget browserItemTarget(int item, int rows) {
    switch (item) {
    case kSelectParent:
        return kParentTarget;
    case kSelectPrevious:
        return kPreviousTarget;
    case kSelectNext:
        // With 13 rows this is 204 to 216, directly above Save as; with 14 it is 216 to 228, the
        // Save as band itself, so a page showing both must give up a row.
        return rowTarget(rows); // just below the last row
    case kSelectSaveAs:
        return kSaveAsTarget;
    case kSelectCancel:
        return kCancelTarget;
    default:
        return rowTarget(item);
    }
}

bool browserRowShown(const BrowserPage& page, int k) {
    return page.entries && k >= 0 && k < page.rows && page.entries[k].entryName[0] != 0;
}

int browserItemAt(const BrowserPage& page, int pageY) {
    const struct {
        int item;
        bool shown;
    } items[] = {
        {kSelectParent, page.parent}, {kSelectPrevious, page.previous},
        {kSelectNext, page.next},     {kSelectSaveAs, page.saveAs},
        {kSelectCancel, true},
    };
    for (const auto& i : items)
        if (i.shown && hitsRows(browserItemTarget(i.item, page.rows), pageY)) return i.item;
    for (int k = 0; k < page.rows; ++k)
        if (browserRowShown(page, k) && hitsRows(rowTarget(k), pageY)) return k;
    return kSelectNone;
}

void drawBrowserItem(const BrowserPage& page, int item, const char* text, uint32_t ink) {
    const uint32_t rgb = copy.browserSelection == item ? kInkWhite : ink;
    drawCentredLine(text, lineRow(browserItemTarget(item, page.rows)), rgb, kBrowserLevel);
}

bool secondTap(int item, ScreenState page) {
    if (copy.browserSelection != item) {
        copy.browserSelection = item;
        // Setting the state again asks for the redraw that turns the new item white and the old
        // one back.
        session.screenState = page;
        return false;
    }
    copy.browserSelection = kSelectNone;
    return true;
}

// secondTap has already disarmed the item when it refuses, so this only restores the selection;
// the screen still shows it white.
void stayArmed(int item) {
    copy.browserSelection = item;
}

void entryLine(char* out, const char* name, const char* suffix) {
    // The suffix must leave room here, or tail would point past the name. With room 5,
    // "readme.txt" keeps "e.txt".
    const int room = kCentredLineSize - 1 - static_cast<int>(strlen(suffix));
    const int length = static_cast<int>(strlen(name));
    const char* tail = length > room ? name + (length - room) : name;
    snprintf(out, kCentredLineSize, "%s%s", tail, suffix);
}

bool deeperPath(char* out, const char* path, const char* name, char separator, int maxLength) {
    const size_t pathLength = strlen(path), nameLength = strlen(name);
    // Counts the separator but not the NUL, hence >= against the buffer size below: a path of 1
    // and a name of 4 give 6 characters in 7 bytes.
    const size_t length = pathLength + nameLength + 1;
    if (length > static_cast<size_t>(maxLength) || length >= kPathLevelSize) return false;
    memcpy(out, path, pathLength);
    memcpy(out + pathLength, name, nameLength);
    out[length - 1] = separator;
    out[length] = 0;
    return true;
}

bool copyFileName(char* out, const char* name) {
    const size_t length = strlen(name);
    if (length >= kFileNameSize) return false;
    memcpy(out, name, length + 1);
    return true;
}

int64_t entrySize(const BrowserEntry& entry) {
    if (entry.entryKind == EntryKind::drive && entry.sizeLow == UINT32_MAX &&
        entry.sizeHigh == UINT32_MAX)
        return -1;
    return static_cast<int64_t>((uint64_t{entry.sizeHigh} << 32) | entry.sizeLow);
}
