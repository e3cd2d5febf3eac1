// The local file browser: the handheld's folders and storage cards, the
// destination of a copy from the server or the source of a copy to it.
#include "input/input_state.h"
#include "input/keys.h"
#include "state/session_state.h"
#include "transfer/copy_record.h"
#include "transfer/local_directory.h"
#include "transfer/local_files.h"
#include "ui/browser_rows.h"
#include "ui/fills.h"
#include "ui/number_text.h"
#include "ui/page_pixels.h"
#include "ui/pages.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <cstdio>

namespace {
constexpr char kLocalSeparator = '/';
// Kept free on every store: a file that would fill it to the last bytes is refused.
constexpr int64_t kFreeMargin = 1024;
constexpr int kFreeTextSize = 40; // " (device - not enough free space)" and the like

// The direction of the copy decides what this page is: set, it picks a destination folder; clear,
// it picks the file to send.
bool fromServer() {
    return session.transfer.copyFromServer() != 0;
}

// Built afresh from the shared state for each drawing and each tap, so both work from the same
// rules about which items exist. A download gives up rows to make room for "Save as".
BrowserPage localPage() {
    const int rows = fromServer() ? kRowsBesideSaveAs : kBrowserRows;
    return {rows,         copy.localLevel > 0, session.localPageStart() > 0, rows < copy.localCount,
            fromServer(), copy.localEntries};
}

// Both direction flags are cleared, whichever was set, so that no half-chosen copy remains when
// the viewer returns.
void cancelCopy() {
    session.screenState = ScreenState::viewer;
    session.transfer.copyFromServer = 0;
    session.transfer.copyToServer = 0;
    session.transferState = TransferState::none;
}

// A card is entered for a download only when the file may fit on it.
bool cardTakesFile(const BrowserEntry& entry) {
    const int64_t space = entrySize(entry);
    // A negative size means the free space is unknown, and the card is let through. The comparison
    // is strict: a card with exactly the file's size free is refused, matching the "not enough"
    // text of cardSuffix.
    return !fromServer() || space < 0 || static_cast<uint64_t>(space) > copy.transferFileSize;
}

// Goes one level down. All the checks come before the level, the page start and the card flag
// change, so a refused folder leaves the browser where it was.
void openFolder(int k, const BrowserEntry& entry) {
    const int level = copy.localLevel;
    const bool card = entry.entryKind == EntryKind::drive;
    // The order matters: the level is checked first because localPath[level + 1] is used after it,
    // and the path is built last, only for a folder that may be entered.
    if (level >= kPathLevels || (card && !cardTakesFile(entry)) ||
        !deeperPath(copy.localPath[level + 1], level > 0 ? copy.localPath[level] : "",
                    entry.entryName, kLocalSeparator, kPathLevelSize - 1)) {
        stayArmed(k);
        return;
    }
    // Level 1 and below are on the card the root entry names, or in the root folder.
    if (level == 0) copy.localOnCard = card ? 1 : 0;
    // readLocalDirectory takes no arguments, so the new level and the first page must be set
    // before it is called.
    session.localPageStart = 0;
    copy.localLevel = level + 1;
    readLocalDirectory();
}

// For a download the chosen file only lends its name to the copy, and the browser stays open; for
// an upload it is the source, and the remote side comes next.
void chooseFile(int k, const BrowserEntry& entry) {
    if (!copyFileName(copy.localFileName, entry.entryName)) {
        stayArmed(k);
        return;
    }
    copyFileName(copy.targetName, entry.entryName);
    if (fromServer()) {
        session.screenState = ScreenState::localBrowser; // the download's name, shown in Save as
        return;
    }
    // Needed only for an upload: in a download transferFileSize is already the remote file's size,
    // which the space checks here compare against.
    copy.transferFileSize = static_cast<uint64_t>(entrySize(entry));
    // The main loop asks for the remote listing: the destination side opens.
    session.transferState = TransferState::listingDue;
    session.screenState = ScreenState::remoteBrowser;
}

// The download's folder must have room for the file; a folder that cannot
// tell may still be chosen.
void saveHere() {
    const int64_t free = localFreeSpace(copy.localLevel);
    // The comparison is signed because free less the margin can fall below zero. With 5000 bytes
    // free a file of 3976 is accepted and one of 3977 refused.
    if (free < 0 || free - kFreeMargin >= static_cast<int64_t>(copy.transferFileSize)) {
        // Both are cleared before the screen changes, so the confirm page starts without a
        // leftover key or an earlier target's result.
        keyState.pendingTextKey = 0;
        session.transfer.targetExists = 0;
        session.screenState = ScreenState::transferConfirm;
    } else {
        session.transfer.transferError = TransferError::notEnoughSpace;
        session.screenState = ScreenState::downloadFailed;
    }
}

// The buffer at out must hold kFreeTextSize bytes; the limit is that constant, not the caller's
// real size. The same holds for cardSuffix.
void sizeSuffix(uint64_t size, char* out) {
    char text[kFileSizeTextSize];
    formatFileSize(size, text);
    snprintf(out, kFreeTextSize, " (%s)", text);
}

void cardSuffix(const BrowserEntry& entry, char* out) {
    if (!fromServer()) {
        snprintf(out, kFreeTextSize, " (device)");
        return;
    }
    // The three texts follow cardTakesFile: unknown space and enough space can be entered, and the
    // middle one marks the cards that openFolder refuses.
    const int64_t space = entrySize(entry);
    if (space < 0) {
        snprintf(out, kFreeTextSize, " (device ???? free)");
    } else if (static_cast<uint64_t>(space) <= copy.transferFileSize) {
        snprintf(out, kFreeTextSize, " (device - not enough free space)");
    } else {
        char text[kFileSizeTextSize];
        formatFileSize(static_cast<uint64_t>(space), text);
        snprintf(out, kFreeTextSize, " (device %s free)", text);
    }
}

void drawRow(const BrowserPage& page, int k) {
    const BrowserEntry& entry = copy.localEntries[k];
    // Stays empty for a file in a download, where only its name matters.
    char suffix[kFreeTextSize] = "";
    uint32_t ink = kInkFolder;
    if (entry.entryKind == EntryKind::drive) {
        cardSuffix(entry, suffix);
    } else if (entry.entryKind == EntryKind::directory) {
        snprintf(suffix, sizeof suffix, " (dir)");
    } else {
        ink = kInkBlack;
        if (!fromServer()) sizeSuffix(static_cast<uint64_t>(entrySize(entry)), suffix);
    }
    char line[kCentredLineSize];
    entryLine(line, entry.entryName, suffix);
    drawBrowserItem(page, k, line, ink);
}

void drawDirectoryLine() {
    char value[kLabelValueLineSize];
    int n = copy.localLevel > 0
                ? snprintf(value, sizeof value, "%s (", copy.localPath[copy.localLevel])
                : snprintf(value, sizeof value, "Pocket PC (root, ");
    // snprintf returns the length it wanted, which may exceed the buffer. Starting again at 0
    // drops the folder's name and keeps the free space; otherwise sizeof value - n would wrap
    // round and the second part would be written past the end.
    if (n < 0 || n >= static_cast<int>(sizeof value)) n = 0;
    char size[kFileSizeTextSize];
    if (copy.localFreeHere < 0) {
        snprintf(value + n, sizeof value - n, "???? free)");
    } else if (fromServer() && static_cast<uint64_t>(copy.localFreeHere) < copy.transferFileSize) {
        snprintf(value + n, sizeof value - n, "not enough free space)");
    } else {
        formatFileSize(static_cast<uint64_t>(copy.localFreeHere), size);
        snprintf(value + n, sizeof value - n, "%s free)", size);
    }
    drawLabelValueLine("Directory of ", value, kBrowserDirectoryRow, kInkWhite, kBrowserLevel);
}
} // namespace

void drawLocalBrowser() {
    const BrowserPage page = localPage();
    // The whole page is cleared first, since the number of rows and the items shown change from
    // one listing to the next.
    fillRect(0, 0, kPageHeight, kPageWidth, deviceColour(PageGrey));
    drawCentredLine(fromServer() ? "Select destination on Pocket PC"
                                 : "Select source file on Pocket PC",
                    kBrowserTitleRow, kInkWhite, kBrowserLevel);
    if (page.parent) drawBrowserItem(page, kSelectParent, "Parent", kInkBlack);
    drawDirectoryLine();
    if (page.previous) drawBrowserItem(page, kSelectPrevious, "Previous page", kInkBlack);
    // When not even row 0 is shown the folder is empty, and the message takes that row's place.
    if (!browserRowShown(page, 0))
        drawCentredLine("No files found", lineRow(browserItemTarget(0, page.rows)), kInkBlack,
                        kBrowserLevel);
    for (int k = 0; browserRowShown(page, k); ++k)
        drawRow(page, k);
    if (page.next) drawBrowserItem(page, kSelectNext, "Next page", kInkBlack);
    if (page.saveAs) {
        char line[kCentredLineSize];
        snprintf(line, sizeof line, "Save as: %s", copy.targetName);
        drawBrowserItem(page, kSelectSaveAs, line, kInkBlack);
    }
    drawBrowserItem(page, kSelectCancel, "Cancel", kInkBlack);
}

void localBrowserTap() {
    // Taps are dropped in any other transfer state, so the folder and the file cannot change under
    // a transfer step in progress.
    if (session.transferState() != TransferState::idle) return;
    const BrowserPage page = localPage();
    const int item = browserItemAt(page, input.pageY);
    // A tap that misses every item ends here before secondTap sees it; an item acts only when
    // secondTap confirms it.
    if (item == kSelectNone || !secondTap(item, ScreenState::localBrowser)) return;
    switch (item) {
    case kSelectParent:
        copy.localLevel = copy.localLevel - 1;
        // Back at the root no card is chosen any more; openFolder sets the flag again on the way
        // down.
        if (copy.localLevel == 0) copy.localOnCard = 0;
        session.localPageStart = 0;
        readLocalDirectory();
        break;
    case kSelectPrevious: {
        // Stepping back a page is held at the first entry: from start 5 with 12 rows the result is
        // -7, which becomes 0.
        const int32_t start = session.localPageStart() - page.rows;
        session.localPageStart = start > 0 ? start : 0;
        readLocalDirectory();
        break;
    }
    case kSelectNext:
        session.localPageStart = session.localPageStart() + page.rows;
        readLocalDirectory();
        break;
    case kSelectSaveAs:
        saveHere();
        break;
    case kSelectCancel:
        cancelCopy();
        break;
    default: {
        // What is left is a row number, counted from the top of this page as in drawRow, so it
        // indexes localEntries directly.
        const BrowserEntry& entry = copy.localEntries[item];
        if (entry.entryKind == EntryKind::file) {
            chooseFile(item, entry);
        } else {
            // Takes cards as well as directories; openFolder tells them apart.
            openFolder(item, entry);
        }
        break;
    }
    }
}
