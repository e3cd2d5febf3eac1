// The row grid both file browsers share: where each item is drawn and which
// page rows take its taps (one target for both), the two-tap rule, and the
// lines and paths the rows are made of.
#pragma once
#include "state/states.h"
#include "transfer/copy_record.h"
#include "ui/page_target.h"

#include <cstdint>

constexpr int kBrowserLevel = 144; // the grey every browser text is blended toward
constexpr int kBrowserTitleRow = 1, kBrowserDirectoryRow = 25;
constexpr uint32_t kInkFolder = 0xFFFF80;   // directories and storage cards
constexpr uint32_t kInkPageTurn = 0x0000FF; // the remote browser's Previous and Next page
constexpr int kRowsBesideSaveAs = kBrowserRows - 1;

// What the page shown holds, for its drawing and its taps alike.
struct BrowserPage {
    int rows; // entries per page: 13 beside a Save as row, else 14
    bool parent, previous, next, saveAs;
    const BrowserEntry* entries; // null while a listing is being read into them
};

// The band of an item (a row 0..rows-1, or kSelectParent .. kSelectCancel):
// its line is drawn at lineRow of it.
PageTarget browserItemTarget(int item, int rows);

// The item whose band holds pageY, tested in the order Parent, Previous page,
// Next page, Save as, Cancel, rows; only items the page shows; kSelectNone.
int browserItemAt(const BrowserPage& page, int pageY);

// Whether row k holds an entry.
bool browserRowShown(const BrowserPage& page, int k);

// Draws an item's line: white while it is armed, else in ink.
void drawBrowserItem(const BrowserPage& page, int item, const char* text, uint32_t ink);

// The two-tap rule. The first tap on an item arms it and redraws the page;
// the tap on the armed item disarms it and returns true: the item acts.
bool secondTap(int item, ScreenState page);
// An item that refuses to act stays armed, as drawn.
void stayArmed(int item);

// name + suffix into out (kCentredLineSize bytes). A line that long is
// always shortened from the left when drawn, so the name's start gives way
// first and the suffix always stays.
void entryLine(char* out, const char* name, const char* suffix);

// path + name + separator into out (kPathLevelSize bytes); false, out
// untouched, when the result would exceed maxLength characters.
bool deeperPath(char* out, const char* path, const char* name, char separator, int maxLength);

// Copies a name that fits kFileNameSize; false, out untouched, otherwise.
bool copyFileName(char* out, const char* name);

// sizeHigh:sizeLow; for a storage card -1 when its space is unknown.
int64_t entrySize(const BrowserEntry& entry);
