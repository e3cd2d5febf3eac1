// The remote file browser: the server's drives and directories, the source
// of a copy from the server or the destination of a copy to it.
#include "input/input_state.h"
#include "input/keys.h"
#include "rfb/connection_end.h"
#include "state/session_state.h"
#include "transfer/copy_record.h"
#include "transfer/local_directory.h"
#include "transfer/local_files.h"
#include "transfer/transfer_requests.h"
#include "ui/browser_rows.h"
#include "ui/fills.h"
#include "ui/number_text.h"
#include "ui/page_pixels.h"
#include "ui/pages.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr char kRemoteSeparator = '\\';
// libvncserver drops, without an answer, every request whose path has this many bytes.
constexpr size_t kLibvncPathLimit = 260;

bool toServer() {
    return session.transfer.copyToServer() != 0;
}

// Any state but idle counts as a listing, and then only Cancel is answered on this page.
bool listing() {
    return session.transferState() != TransferState::idle;
}

// The rows are the connection thread's while a listing is read into them.
BrowserPage remotePage() {
    const int rows = toServer() ? kRowsBesideSaveAs : kBrowserRows;
    // Read once, so that next and entries agree even if the connection thread finishes between
    // them.
    const bool idle = !listing();
    // A count equal to rows offers no next page; one more entry does. entries stays null during a
    // listing, so rows still being filled are not handed out.
    return {rows,
            copy.remoteLevel > 0,
            session.remotePageStart() > 0,
            idle && rows < copy.remoteCount,
            toServer(),
            idle ? copy.remoteEntries : nullptr};
}

// A request for path + name (+ a separator) would go unanswered by libvncserver.
bool pathTooLongForServer(const char* path, const char* name, size_t separators) {
    // The sum leaves out the terminating zero. A path of 200 and a name of 59 pass as a file (259)
    // but not as a directory, whose separator makes 260.
    return session.transfer.libvncDialect() != 0 &&
           strlen(path) + strlen(name) + separators >= kLibvncPathLimit;
}

// The request takes no arguments, so remoteLevel, its path and remotePageStart must be set before
// this call.
void listAgain() {
    requestRemoteListing();
}

// Both direction flags are cleared, whichever one was set, and the page start goes back to 0 for
// the next copy.
void cancelCopy() {
    session.remotePageStart = 0;
    session.screenState = ScreenState::viewer;
    session.transfer.copyFromServer = 0;
    session.transfer.copyToServer = 0;
    session.transferState = TransferState::none;
}

// A listing that does not come back is given up with the connection.
void giveUpListing() {
    session.remotePageStart = 0;
    abortConnectionUi();
    setErrorText(session.errorHeading, "Read remote directory aborted");
    setErrorText(session.errorFootnote, "");
    showErrorPageNow("EXIT quits program");
}

void openDrive(const BrowserEntry& entry) {
    // The name also carries the drive's type, so only its two leading characters are used: an
    // entry "C: disk" gives "C:\".
    snprintf(copy.remotePath[1], kPathLevelSize, "%.2s%c", entry.entryName, kRemoteSeparator);
    session.remotePageStart = 0;
    copy.remoteLevel = 1;
    listAgain();
}

// Each level keeps its own path in remotePath, so opening a directory writes the next slot and
// Parent needs only a lower level.
void openDirectory(int k, const BrowserEntry& entry) {
    const int level = copy.remoteLevel;
    char* deeper = copy.remotePath[level + 1];
    // deeperPath writes into the next slot, so it is tried last, after the depth check has passed.
    // A refusal leaves remoteLevel alone and the present listing on the page.
    if (level >= kPathLevels || pathTooLongForServer(copy.remotePath[level], entry.entryName, 1) ||
        !deeperPath(deeper, copy.remotePath[level], entry.entryName, kRemoteSeparator,
                    kPathLevelSize - 1)) {
        stayArmed(k);
        return;
    }
    session.remotePageStart = 0;
    copy.remoteLevel = level + 1;
    listAgain();
}

// The file a download copies: one that fits on the handheld under its own
// name, a name that cannot leave the folder it is put in.
void chooseSource(int k, const BrowserEntry& entry) {
    const auto size = static_cast<uint64_t>(entrySize(entry));
    // The file must be smaller than the free space: with 1000 bytes free, 999 pass and 1000 do
    // not.
    if (size >= static_cast<uint64_t>(copy.maxLocalFree) || !isSafeLocalName(entry.entryName) ||
        pathTooLongForServer(copy.remotePath[copy.remoteLevel], entry.entryName, 0)) {
        stayArmed(k);
        return;
    }
    copyFileName(copy.remoteFileName, entry.entryName);
    copyFileName(copy.targetName, entry.entryName);
    copy.transferFileSize = size;
    readLocalDirectory();
}

// An existing file's name for the upload: the confirmation will ask.
void chooseTargetName(int k, const BrowserEntry& entry) {
    if (!copyFileName(copy.remoteFileName, entry.entryName)) {
        stayArmed(k);
        return;
    }
    copyFileName(copy.targetName, entry.entryName);
    // The browser stays open: the name now shows in the Save as row, and that row leads to the
    // confirmation.
    session.screenState = ScreenState::remoteBrowser;
}

void rowTap(int k) {
    const BrowserEntry& entry = copy.remoteEntries[k];
    // The level is tested before the kind, since at level 0 each row is a drive whatever its kind.
    if (copy.remoteLevel == 0) {
        openDrive(entry);
    } else if (entry.entryKind == EntryKind::directory) {
        openDirectory(k, entry);
    } else if (toServer()) {
        chooseTargetName(k, entry);
    } else {
        chooseSource(k, entry);
    }
}

void drawTitle() {
    if (toServer()) {
        drawCentredLine("Select destination on server", kBrowserTitleRow, kInkWhite, kBrowserLevel);
        return;
    }
    char size[kFileSizeTextSize];
    formatFileSize(static_cast<uint64_t>(copy.maxLocalFree), size);
    char title[kCentredLineSize];
    snprintf(title, sizeof title, "Select source file on server (%s max free on PPC)", size);
    drawCentredLine(title, kBrowserTitleRow, kInkWhite, kBrowserLevel);
}

void drawRow(const BrowserPage& page, int k) {
    const BrowserEntry& entry = copy.remoteEntries[k];
    char line[kCentredLineSize];
    uint32_t ink = kInkBlack;
    if (entry.entryKind == EntryKind::directory) {
        entryLine(line, entry.entryName, " (dir)");
        ink = kInkFolder;
    } else if (entry.entryKind == EntryKind::file && !toServer()) {
        char size[kFileSizeTextSize + 3];
        size[0] = ' ';
        size[1] = '(';
        const int n = formatFileSize(static_cast<uint64_t>(entrySize(entry)), size + 2);
        // n is the length of the size text, which starts at index 2: with n = 5 it fills 2 to 6
        // and the bracket goes to 7.
        appendText(size, n + 2, ")");
        entryLine(line, entry.entryName, size);
    } else {
        entryLine(line, entry.entryName, ""); // a drive's name carries its type
    }
    drawBrowserItem(page, k, line, ink);
}
} // namespace

void drawRemoteBrowser() {
    const BrowserPage page = remotePage();
    fillRect(0, 0, kPageHeight, kPageWidth, deviceColour(PageGrey));
    drawTitle();
    if (page.parent) drawBrowserItem(page, kSelectParent, "Parent", kInkBlack);
    if (copy.remoteLevel > 0) {
        drawLabelValueLine("Directory of ", copy.remotePath[copy.remoteLevel], kBrowserDirectoryRow,
                           kInkWhite, kBrowserLevel);
    } else {
        drawCentredLine("Remote drives", kBrowserDirectoryRow, kInkWhite, kBrowserLevel);
    }
    if (page.previous) drawBrowserItem(page, kSelectPrevious, "Previous page", kInkPageTurn);
    const int firstRow = lineRow(browserItemTarget(0, page.rows));
    if (listing()) {
        drawCentredLine("Reading dir....", firstRow, kInkBlack, kBrowserLevel);
    } else if (!browserRowShown(page, 0)) {
        drawCentredLine("No files found", firstRow, kInkBlack, kBrowserLevel);
    }
    for (int k = 0; browserRowShown(page, k); ++k)
        drawRow(page, k);
    if (page.next) drawBrowserItem(page, kSelectNext, "Next page", kInkPageTurn);
    if (page.saveAs) {
        char line[kCentredLineSize];
        snprintf(line, sizeof line, "Save as: %s", copy.targetName);
        drawBrowserItem(page, kSelectSaveAs, line, kInkBlack);
    }
    drawBrowserItem(page, kSelectCancel, "Cancel", kInkBlack);
}

void remoteBrowserTap() {
    const BrowserPage page = remotePage();
    if (listing()) {
        const int item = browserItemAt(page, input.pageY);
        // Cancel during a listing gives up the connection, not just the copy, so it too needs the
        // second tap.
        if (item == kSelectCancel && secondTap(item, ScreenState::remoteBrowser)) giveUpListing();
        return;
    }
    const int item = browserItemAt(page, input.pageY);
    // The drive list is no place to save in.
    if (item == kSelectNone || (item == kSelectSaveAs && copy.remoteLevel == 0)) return;
    // The first tap on an item only marks it; the second one acts.
    if (!secondTap(item, ScreenState::remoteBrowser)) return;
    switch (item) {
    case kSelectParent:
        // The parent's path is still in its slot; from level 1 this returns to the drives.
        copy.remoteLevel = copy.remoteLevel - 1;
        session.remotePageStart = 0;
        listAgain();
        break;
    case kSelectPrevious: {
        // Clamped below: from start 5 with 12 rows, 5 - 12 = -7 becomes 0.
        const int32_t start = session.remotePageStart() - page.rows;
        session.remotePageStart = start > 0 ? start : 0;
        listAgain();
        break;
    }
    case kSelectNext:
        session.remotePageStart = session.remotePageStart() + page.rows;
        listAgain();
        break;
    case kSelectSaveAs:
        // A key typed earlier must not act on the confirmation, which opens without an overwrite
        // question.
        keyState.pendingTextKey = 0;
        session.transfer.targetExists = 0;
        session.screenState = ScreenState::transferConfirm;
        break;
    case kSelectCancel:
        cancelCopy();
        break;
    // What is left is a row index, so the kSelect values must stay clear of the row numbers.
    default:
        rowTap(item);
        break;
    }
}
