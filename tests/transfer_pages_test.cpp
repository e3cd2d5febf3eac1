// The file copy's pages without a server: the taps and keys of the two
// browsers, the confirmation page, the progress and the result pages, from
// the copy record and the session as the protocol leaves them. Taps go
// through the window procedure's page router; local folders are real ones.
#include "display/screen_surface.h"
#include "input/input_state.h"
#include "input/keys.h"
#include "net/transport.h"
#include "platform/headless/headless.h"
#include "resources/pictures.h"
#include "shell/page_dispatcher.h"
#include "shell/page_taps.h"
#include "state/session_state.h"
#include "tests/support/harness.h"
#include "transfer/copy_record.h"
#include "transfer/local_directory.h"
#include "transfer/local_files.h"
#include "ui/pages.h"
#include "ui/ui_colours.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace fs = std::filesystem;

// A row's line, from the top: row k is tapped on its line.
constexpr int rowY(int k) {
    // Row 0 answers from y 49 to 59 and the rows repeat every 12 pixels, so this lands one pixel
    // below the top edge of a row's band: rowY(13) = 206, in the band 205 to 215.
    return 50 + 12 * k;
}
// Each lies inside a fixed band: Parent 13 to 23, Previous page 37 to 47, Save as 217 to 227,
// Cancel 229 to 239. On a page of 14 rows the Save as band belongs to Next page.
constexpr int kParentY = 18, kPreviousY = 42, kSaveAsY = 222, kCancelY = 234;

// The entry keeps its size as two 32-bit halves, so 2^32 + 5 is stored as low 5, high 1. A name
// too long for the entry is cut and still ends in a zero.
void setEntry(BrowserEntry* entry, EntryKind kind, const char* name, uint64_t size = 0) {
    entry->entryKind = kind;
    entry->sizeLow = static_cast<uint32_t>(size);
    entry->sizeHigh = static_cast<uint32_t>(size >> 32);
    snprintf(entry->entryName, sizeof entry->entryName, "%s", name);
}

// Redraws are asked for by ScreenState: the page is shown again after every arming tap.
void backToShown() {
    // An arming tap leaves the page in its bare state; this restores the shown form without
    // drawing anything. The viewer is excepted, so a copy that has ended is not turned back into a
    // page.
    if (!isShown(session.screenState()) && session.screenState() != ScreenState::viewer)
        session.screenState = shown(session.screenState());
}

// Gives each test a fresh session, copy record and input state, and a scratch folder whose `home`
// is the local root. A test writes the globals the protocol would have written, calls showPage(),
// taps, and reads the same globals back. Between two taps on one item the page has to be put back
// to its shown state, which twice() does.
class TransferPages : public testing::Test {
  protected:
    void SetUp() override {
        // The session is cleared before the steps below write to it; a later reset would wipe what
        // they set.
        resetSession();
        idleConnection(); // the listing requests go to a peer that answers nothing
        session.appRunning = 1;
        // These globals outlive a test, so a selection, path or name left by the previous one
        // would otherwise steer the next tap.
        copy = CopyRecord{};
        input = InputState{};
        display.displayFlags = 1;
        ASSERT_EQ(loadPictures(), 0);
        // The process id keeps test processes that run at the same time out of each other's
        // folders. Anything left under the same name is removed first, so that the listings start
        // out empty.
        root_ = fs::path(testing::TempDir()) / ("kestrel-pages-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        // Beside `home`, not inside it, so the card turns up in a listing only after a test has
        // passed `cards` to setCardFolders().
        fs::create_directories(root_ / "cards" / "SD");
        ASSERT_EQ(setLocalRoot((root_ / "home").c_str()), 0);
        setCardFolders(nullptr, nullptr); // no cards but where a test puts them
        session.transferState = TransferState::idle;
    }
    void TearDown() override {
        setCardFolders(nullptr, nullptr);
        fs::remove_all(root_);
    }

    void fromServer() { session.transfer.copyFromServer = 1; }
    void toServer() { session.transfer.copyToServer = 1; }
    void showPage(ScreenState page) { session.screenState = shown(page); }

    // The position has to be in `input` before the call, since pageTap() takes no arguments. x
    // stays mid-page unless a test gives it, as the Yes and No answers do.
    void tap(int y, int x = 160) {
        input.pageX = x;
        input.pageY = y;
        pageTap();
    }
    // Both taps of an item, each on the page drawn.
    void twice(int y) {
        backToShown();
        tap(y);
        backToShown();
        tap(y);
    }
    // Replaces a file of the same name. The temporary stream closes at the end of the statement,
    // so the full size is on disk before a listing is read.
    void file(const std::string& name, size_t size = 3) {
        std::ofstream(root_ / "home" / name) << std::string(size, 'x');
    }
    size_t sent() const { return headlessSentCount(); }
    // Looks at the end of everything sent so far, whatever requests came before. n must not exceed
    // sent(), or the pointer would start ahead of the buffer.
    std::string sentTail(size_t n) const {
        const size_t count = headlessSentCount();
        return std::string(reinterpret_cast<const char*>(headlessSentBytes()) + count - n, n);
    }

    fs::path root_;
};

// Checks the first and last line of the bands and the single dead line between neighbours. Row k
// covers 49 + 12k to 59 + 12k, so y 60 hits nothing and 61 is row 1. On the remote page an upload
// gives up row 13, which moves Next page up by 12, from 217 to 205, and leaves its old band to
// Save as.
TEST_F(TransferPages, BandsOfEveryItemTheirEdgesOutside) {
    struct Case {
        bool upload; // 13 rows beside Save as, else 14
        int y;
        int32_t item;
    } cases[] = {
        {false, 12, kSelectNone},
        {false, 13, kSelectParent},
        {false, 23, kSelectParent},
        {false, 24, kSelectNone},
        {false, 30, kSelectNone},
        {false, 36, kSelectNone},
        {false, 37, kSelectPrevious},
        {false, 47, kSelectPrevious},
        {false, 48, kSelectNone},
        {false, 49, 0},
        {false, 59, 0},
        {false, 60, kSelectNone},
        {false, 61, 1},
        {false, 215, 13},
        {false, 217, kSelectNext},
        {false, 227, kSelectNext},
        {false, 228, kSelectNone},
        {false, 229, kSelectCancel},
        {false, 239, kSelectCancel},
        {true, 203, 12},
        {true, 205, kSelectNext},
        {true, 215, kSelectNext},
        {true, 216, kSelectNone},
        {true, 217, kSelectSaveAs},
        {true, 227, kSelectSaveAs},
        {true, 229, kSelectCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.upload ? "upload " : "download ") << c.y);
        session.transfer.copyFromServer = c.upload ? 0 : 1;
        session.transfer.copyToServer = c.upload ? 1 : 0;
        // A directory below the drive list, a page start past 0 and more entries than rows put
        // Parent, Previous page and Next page all on offer, so that a miss can come from y alone.
        copy.remoteLevel = 1;
        strcpy(copy.remotePath[1], "C:\\");
        session.remotePageStart = 14;
        copy.remoteCount = 30;
        for (BrowserEntry& e : copy.remoteEntries)
            setEntry(&e, EntryKind::file, "f");
        copy.browserSelection = kSelectNone;
        showPage(ScreenState::remoteBrowser);
        tap(c.y);
        EXPECT_EQ(copy.browserSelection, c.item);
        // A hit drops the shown mark, which asks for a redraw with the new highlight; a miss
        // leaves the page as drawn.
        EXPECT_EQ(session.screenState(), c.item == kSelectNone ? shown(ScreenState::remoteBrowser)
                                                               : ScreenState::remoteBrowser);
    }
}

// The first tap on a row marks it and a second on the same row takes it. Going from row 0 to row 2
// merely moves the mark, so targetName is still empty after two taps.
TEST_F(TransferPages, SecondTapActsAnotherRowOnlyMovesTheMark) {
    fromServer();
    // Leaves room for all three sizes, so the outcome depends on the taps and not on the space
    // check.
    copy.maxLocalFree = 1000;
    copy.remoteLevel = 1;
    strcpy(copy.remotePath[1], "C:\\");
    copy.remoteCount = 3;
    setEntry(&copy.remoteEntries[0], EntryKind::file, "a.txt", 10);
    setEntry(&copy.remoteEntries[1], EntryKind::file, "b.txt", 20);
    setEntry(&copy.remoteEntries[2], EntryKind::file, "c.txt", 30);
    showPage(ScreenState::remoteBrowser);
    tap(rowY(0));
    backToShown();
    tap(rowY(2));
    EXPECT_EQ(copy.browserSelection, 2);
    EXPECT_STREQ(copy.targetName, "");
    backToShown();
    tap(rowY(3)); // no entry there
    EXPECT_EQ(copy.browserSelection, 2);
    // The miss on row 3 left both the mark on row 2 and the shown page alone. This single tap is
    // therefore row 2's second one, and no backToShown() is needed before it.
    tap(rowY(2));
    EXPECT_EQ(copy.browserSelection, kSelectNone);
    EXPECT_STREQ(copy.remoteFileName, "c.txt");
    EXPECT_STREQ(copy.targetName, "c.txt");
    EXPECT_EQ(copy.transferFileSize, 30u);
    EXPECT_EQ(session.screenState(), ScreenState::localBrowser); // the destination is chosen next
}

// remoteCount runs from the page start and may exceed the rows on the page, which is how the page
// knows that more follows. With 14 rows, a count of 14 offers no Next page and 15 does; with the
// 13 rows of an upload the step is from 13 to 14.
TEST_F(TransferPages, RemotePagesTurnOnlyPastAFullPage) {
    struct Case {
        bool upload;
        int32_t count; // entries from the page start
        bool next;
    } cases[] = {{false, 14, false}, {false, 15, true}, {true, 13, false}, {true, 14, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.upload << " " << c.count);
        session.transfer.copyFromServer = c.upload ? 0 : 1;
        session.transfer.copyToServer = c.upload ? 1 : 0;
        session.transferState = TransferState::idle;
        copy.remoteLevel = 1;
        strcpy(copy.remotePath[1], "C:\\");
        session.remotePageStart = 0;
        copy.remoteCount = c.count;
        for (BrowserEntry& e : copy.remoteEntries)
            setEntry(&e, EntryKind::file, "f");
        copy.browserSelection = kSelectNone;
        showPage(ScreenState::remoteBrowser);
        // The number of rows is also the index of the line just below the last one, where Next
        // page sits: rowY(14) = 218 and rowY(13) = 206.
        const int n = c.upload ? 13 : 14;
        twice(rowY(n));
        if (!c.next) {
            // The band below the last row is Next page's only when it is shown.
            EXPECT_EQ(session.remotePageStart(), 0);
            EXPECT_EQ(session.transferState(), TransferState::idle);
            continue;
        }
        EXPECT_EQ(session.remotePageStart(), n); // the next page starts at entry n + 1
        EXPECT_EQ(session.transferState(), TransferState::directoriesRequested);
        // The same directory is asked for again, and its path forms the last bytes of the request.
        EXPECT_EQ(sentTail(3), "C:\\");
        // Stands for the arrival of the listing. While a request is out the page accepts nothing
        // but Cancel, so Previous page would be ignored.
        session.transferState = TransferState::idle;
        showPage(ScreenState::remoteBrowser);
        twice(kPreviousY);
        EXPECT_EQ(session.remotePageStart(), 0);
        EXPECT_EQ(session.transferState(), TransferState::directoriesRequested);
    }
}

// In an upload the local side is the source and has no Save as, so it keeps all 14 rows. Fifteen
// files make one full page and a second page with a single entry.
TEST_F(TransferPages, LocalPagesTurnOnTheRealListing) {
    toServer(); // 14 rows
    for (int i = 0; i < 15; ++i)
        file("f" + std::to_string(i));
    // Reading the folder also brings up the local browser, so the taps below need no showPage()
    // first.
    readLocalDirectory();
    ASSERT_EQ(copy.localCount, 15);
    std::string first[14];
    for (int k = 0; k < 14; ++k)
        first[k] = copy.localEntries[k].entryName;
    twice(rowY(14));
    EXPECT_EQ(session.localPageStart(), 14);
    // Unlike the remote side, turning the page lists the folder at once: of 15 files, 15 - 14 = 1
    // is left to show.
    EXPECT_EQ(copy.localCount, 1);
    EXPECT_EQ(session.screenState(), ScreenState::localBrowser);
    // No order of the listing is assumed; the name on the second page just has to be none of the
    // first 14.
    const std::string last = copy.localEntries[0].entryName;
    for (const std::string& name : first)
        EXPECT_NE(name, last);
    // The slot after the last entry has to be empty, so that no name from the previous page
    // lingers there.
    EXPECT_STREQ(copy.localEntries[1].entryName, "");

    fs::remove(root_ / "home" / last);
    session.localPageStart = 0;
    readLocalDirectory(); // exactly 14: no Next page
    twice(rowY(14));
    EXPECT_EQ(session.localPageStart(), 0);
}

// The remote cases sit on either side of three limits. Depth 29 may go to 30 but no deeper. A path
// is counted with the new name and its closing backslash: 270 + 8 + 1 = 279 is accepted and 280 is
// not. In the libvncserver dialect the limit is lower: 250 + 8 + 1 = 259 is accepted and 260 is
// not.
TEST_F(TransferPages, DescentStopsAtDepthThirtyAndWherePathsWouldNotFit) {
    struct Case {
        const char* what;
        int level;
        int pathLength; // the directory shown, with its drive
        int nameLength;
        bool libvnc;
        bool descends;
    } cases[] = {
        {"depth 29", 29, 10, 3, false, true},
        {"depth 30", 30, 10, 3, false, false},
        {"279 characters", 1, 270, 8, false, true},
        {"280 characters", 1, 270, 9, false, false},
        {"libvncserver, 259 bytes", 1, 250, 8, true, true},
        {"libvncserver, 260 bytes", 1, 250, 9, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fromServer();
        session.transferState = TransferState::idle;
        session.transfer.libvncDialect = c.libvnc ? 1 : 0;
        copy.remoteLevel = c.level;
        // The drive takes three characters and the closing backslash one, hence the 4: a
        // pathLength of 10 gives six times p between them.
        std::string path = "C:\\" + std::string(c.pathLength - 4, 'p') + "\\";
        strcpy(copy.remotePath[c.level], path.c_str());
        const std::string name(c.nameLength, 'd');
        copy.remoteCount = 1;
        setEntry(&copy.remoteEntries[0], EntryKind::directory, name.c_str());
        copy.browserSelection = kSelectNone;
        showPage(ScreenState::remoteBrowser);
        // Taken before the taps to show that a refused descent sends not a single byte.
        const size_t before = sent();
        twice(rowY(0));
        if (c.descends) {
            EXPECT_EQ(copy.remoteLevel, c.level + 1);
            EXPECT_EQ(std::string(copy.remotePath[c.level + 1]), path + name + "\\");
            EXPECT_EQ(session.transferState(), TransferState::directoriesRequested);
            EXPECT_EQ(copy.browserSelection, kSelectNone);
        } else {
            EXPECT_EQ(copy.remoteLevel, c.level);
            EXPECT_EQ(copy.browserSelection, 0); // still highlighted
            EXPECT_EQ(session.transferState(), TransferState::idle);
            EXPECT_EQ(sent(), before);
        }
    }

    // The local browser likewise, at depth 30.
    session.transferState = TransferState::idle;
    // The folder really exists, so its absence cannot be why the descent is refused.
    fs::create_directories(root_ / "home" / "sub");
    copy.localLevel = 30;
    copy.localCount = 1;
    setEntry(&copy.localEntries[0], EntryKind::directory, "sub");
    copy.browserSelection = kSelectNone;
    showPage(ScreenState::localBrowser);
    twice(rowY(0));
    EXPECT_EQ(copy.localLevel, 30);
    EXPECT_EQ(copy.browserSelection, 0);
}

// Level 0 is the drive list. Nothing lies above it and it is no directory to save in, so Parent
// and Save as both count as misses there. Choosing a drive takes the letter and colon from its
// label and makes a root path at level 1: "C:  (Local disk)" becomes "C:\".
TEST_F(TransferPages, DrivesOpenTheirRootAndTheDriveListHasNoParent) {
    toServer();
    copy.remoteLevel = 0;
    copy.remoteCount = 1;
    setEntry(&copy.remoteEntries[0], EntryKind::drive, "C:  (Local disk)");
    showPage(ScreenState::remoteBrowser);
    tap(kParentY);
    EXPECT_EQ(copy.browserSelection, kSelectNone);
    tap(kSaveAsY); // nowhere to save on the drive list
    EXPECT_EQ(copy.browserSelection, kSelectNone);
    EXPECT_EQ(session.screenState(), shown(ScreenState::remoteBrowser));
    twice(rowY(0));
    EXPECT_EQ(copy.remoteLevel, 1);
    EXPECT_STREQ(copy.remotePath[1], "C:\\");
    EXPECT_EQ(session.transferState(), TransferState::directoriesRequested);

    session.transferState = TransferState::idle;
    showPage(ScreenState::remoteBrowser);
    // Above a drive's root comes the drive list, which has a request and a transfer state of its
    // own, not those of a directory listing.
    twice(kParentY);
    EXPECT_EQ(copy.remoteLevel, 0);
    EXPECT_EQ(session.transferState(), TransferState::drivesRequested);
}

TEST_F(TransferPages, CardsAtTheLocalRootAreEnteredWhenTheFileFits) {
    fs::create_directories(root_ / "home" / "docs");
    setCardFolders((root_ / "cards").c_str(), nullptr);
    fromServer();
    copy.transferFileSize = uint64_t{1} << 62; // more than any card holds
    readLocalDirectory();
    int card = -1, docs = -1;
    // The position of the two entries in the listing is not assumed, so they are looked up by
    // name.
    for (int k = 0; k < copy.localCount; ++k) {
        if (strcmp(copy.localEntries[k].entryName, "SD") == 0) card = k;
        if (strcmp(copy.localEntries[k].entryName, "docs") == 0) docs = k;
    }
    // The test has to stop here if the card is missing: an index of -1 would tap y 50 - 12 = 38,
    // which is the band of Previous page.
    ASSERT_GE(card, 0);
    ASSERT_GE(docs, 0);
    EXPECT_EQ(copy.localEntries[card].entryKind, EntryKind::drive);
    twice(rowY(card));
    // Refused for lack of space: the level does not change and the card keeps its mark.
    EXPECT_EQ(copy.localLevel, 0);
    EXPECT_EQ(copy.browserSelection, card);

    copy.transferFileSize = 10;
    // Removes the mark the refusal left. With the card still armed, the first of the two taps
    // would already enter it and the second would fall on the page after that.
    copy.browserSelection = kSelectNone;
    showPage(ScreenState::localBrowser);
    twice(rowY(card));
    EXPECT_EQ(copy.localLevel, 1);
    EXPECT_STREQ(copy.localPath[1], "SD/");
    // The flag follows the way taken from the root: set on entering a card, cleared on going back
    // up, and left at 0 for an ordinary folder such as docs.
    EXPECT_EQ(copy.localOnCard, 1);
    EXPECT_EQ(session.screenState(), ScreenState::localBrowser);

    twice(kParentY);
    EXPECT_EQ(copy.localLevel, 0);
    EXPECT_EQ(copy.localOnCard, 0);
    twice(rowY(docs));
    EXPECT_EQ(copy.localLevel, 1);
    EXPECT_STREQ(copy.localPath[1], "docs/");
    EXPECT_EQ(copy.localOnCard, 0);
}

// The size has to be below maxLocalFree: 999 of 1000 is taken, exactly 1000 is not. The server's
// name becomes the name of a local file, so `..` and names with a slash, a backslash, a colon or a
// tab are refused.
TEST_F(TransferPages, ARemoteFileIsChosenOnlyIfItFitsAndItsNameIsSafe) {
    struct Case {
        const char* name;
        uint64_t size;
        bool chosen;
    } cases[] = {
        {"report.pdf", 999, true},      {"big.iso", 1000, false}, {"..", 10, false},
        {"back\\slash.txt", 10, false}, {"a:b", 10, false},       {"x/y", 10, false},
        {"\\..\\evil.txt", 10, false},  {"tab\there", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.transfer.copyFromServer = 1;
        copy.maxLocalFree = 1000;
        copy.remoteLevel = 1;
        strcpy(copy.remotePath[1], "C:\\");
        copy.remoteCount = 1;
        // A name left by an earlier case would look like a choice made in this one.
        copy.targetName[0] = 0;
        setEntry(&copy.remoteEntries[0], EntryKind::file, c.name, c.size);
        copy.browserSelection = kSelectNone;
        showPage(ScreenState::remoteBrowser);
        twice(rowY(0));
        EXPECT_EQ(std::string(copy.targetName), c.chosen ? c.name : "");
        // A choice clears the mark and moves on to the local browser. A refusal keeps row 0 marked
        // and leaves the page as drawn, without asking for a redraw.
        EXPECT_EQ(copy.browserSelection, c.chosen ? kSelectNone : 0);
        EXPECT_EQ(session.screenState(),
                  c.chosen ? ScreenState::localBrowser : shown(ScreenState::remoteBrowser));
    }
}

// What choosing a file does depends on its side. On the source side it sets the source, the copy's
// name and the size, and opens the other browser; on the destination side it merely lends its name
// to the copy and the browser stays.
TEST_F(TransferPages, FilesChosenForTheOtherSide) {
    // Upload: a remote file's name becomes the copy's, for the overwrite question.
    toServer();
    copy.remoteLevel = 1;
    strcpy(copy.remotePath[1], "C:\\");
    copy.remoteCount = 1;
    setEntry(&copy.remoteEntries[0], EntryKind::file, "old.txt", 5);
    showPage(ScreenState::remoteBrowser);
    twice(rowY(0));
    EXPECT_STREQ(copy.targetName, "old.txt");
    EXPECT_EQ(session.screenState(), ScreenState::remoteBrowser);

    // Upload: the local source, then the remote side opens.
    file("up.bin", 77);
    readLocalDirectory();
    twice(rowY(0));
    EXPECT_STREQ(copy.localFileName, "up.bin");
    EXPECT_STREQ(copy.targetName, "up.bin");
    EXPECT_EQ(copy.transferFileSize, 77u);
    EXPECT_EQ(session.transferState(), TransferState::listingDue);
    EXPECT_EQ(session.screenState(), ScreenState::remoteBrowser);

    // Download: a local file's name is taken for the copy.
    session.transfer.copyToServer = 0;
    fromServer();
    session.transferState = TransferState::idle;
    // Stands for the name that came with the remote file; the local file chosen below replaces it.
    strcpy(copy.targetName, "report.pdf");
    readLocalDirectory();
    twice(rowY(0));
    EXPECT_STREQ(copy.targetName, "up.bin");
    EXPECT_EQ(session.screenState(), ScreenState::localBrowser);
    EXPECT_EQ(session.transferState(), TransferState::idle);
}

// For a download, Save as checks the free space before the confirmation opens: 10 bytes pass,
// while 2^62 bytes lead to the failure page with notEnoughSpace.
TEST_F(TransferPages, SaveAsOpensTheConfirmationWhereThereIsRoom) {
    fromServer();
    readLocalDirectory();
    // A stale key and a stale overwrite question are planted here to show that opening the
    // confirmation clears both. Otherwise the q could end up typed into the name.
    keyState.pendingTextKey = 'q';
    session.transfer.targetExists = 1;
    copy.transferFileSize = 10;
    twice(kSaveAsY);
    EXPECT_EQ(session.screenState(), ScreenState::transferConfirm);
    EXPECT_EQ(session.transfer.targetExists(), 0);
    EXPECT_EQ(keyState.pendingTextKey, 0u);

    copy.transferFileSize = uint64_t{1} << 62;
    showPage(ScreenState::localBrowser);
    twice(kSaveAsY);
    EXPECT_EQ(session.screenState(), ScreenState::downloadFailed);
    EXPECT_EQ(session.transfer.transferError(), TransferError::notEnoughSpace);

    // Upload: Save as on a remote directory.
    session.transfer.copyFromServer = 0;
    toServer();
    copy.remoteLevel = 1;
    strcpy(copy.remotePath[1], "C:\\");
    // The directory is empty, since Save as must work without an entry to tap.
    copy.remoteCount = 0;
    copy.remoteEntries[0].entryName[0] = 0;
    showPage(ScreenState::remoteBrowser);
    twice(kSaveAsY);
    EXPECT_EQ(session.screenState(), ScreenState::transferConfirm);
}

// In the two browsers Cancel has to be armed like any other item, while the confirmation and
// result pages act on the first tap. Afterwards the viewer is back and both direction flags are
// cleared.
TEST_F(TransferPages, CancelOnEveryPageEndsTheCopy) {
    struct Case {
        ScreenState page;
        int y;
        bool twoTaps;
    } cases[] = {
        {shown(ScreenState::remoteBrowser), kCancelY, true},
        {shown(ScreenState::localBrowser), kCancelY, true},
        {shown(ScreenState::transferConfirm), 121, false},
        {shown(ScreenState::transferConfirm), 130, false},
        {shown(ScreenState::downloadFailed), 229, false},
        {shown(ScreenState::uploadDone), 239, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.page) << " " << c.y);
        fromServer();
        session.transferState = TransferState::idle;
        session.transfer.transferError = TransferError::notEnoughSpace;
        session.remotePageStart = 14;
        copy.browserSelection = kSelectNone;
        session.screenState = c.page;
        tap(c.y);
        if (c.twoTaps) {
            // After the arming tap the copy must still be alive.
            EXPECT_EQ(session.transferState(), TransferState::idle);
            backToShown();
            tap(c.y);
        }
        EXPECT_EQ(session.screenState(), ScreenState::viewer);
        // `none` means that there is no copy at all, whereas `idle` is a copy with no request out.
        EXPECT_EQ(session.transferState(), TransferState::none);
        EXPECT_EQ(session.transfer.copyFromServer(), 0);
        EXPECT_EQ(session.transfer.copyToServer(), 0);
    }
    // Above Continue, a result page takes no tap.
    session.screenState = shown(ScreenState::downloadDone);
    session.transferState = TransferState::idle;
    tap(228);
    EXPECT_EQ(session.screenState(), shown(ScreenState::downloadDone));
    EXPECT_EQ(session.transferState(), TransferState::idle);
}

// With a listing still awaited, Cancel does more than leave the page: it gives up the connection
// and shows the error page. It takes two taps here as well, and Parent is ignored meanwhile.
TEST_F(TransferPages, CancelDuringAListingGivesUpTheConnection) {
    // The setting is shared by the whole process, so the old value is kept and put back at the
    // end. The checks in between are EXPECTs, which let the test run on to that line when they
    // fail.
    const uint32_t hold = abortHoldMs;
    abortHoldMs = 0; // no connection thread races the abort's marks
    fromServer();
    copy.remoteLevel = 1;
    strcpy(copy.remotePath[1], "C:\\");
    session.transferState = TransferState::directoriesRequested;
    session.remotePageStart = 14;
    showPage(ScreenState::remoteBrowser);
    tap(kParentY); // only Cancel works
    EXPECT_EQ(copy.browserSelection, kSelectNone);
    tap(kCancelY);
    EXPECT_EQ(copy.browserSelection, kSelectCancel);
    // Arming Cancel must not touch the connection yet.
    EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    backToShown();
    tap(kCancelY);
    EXPECT_EQ(session.remotePageStart(), 0);
    EXPECT_EQ(session.screenState(), ScreenState::errorPage);
    EXPECT_STREQ(session.errorHeading, "Read remote directory aborted");
    EXPECT_STREQ(session.errorFootnote, "");
    EXPECT_STREQ(session.errorMessage, "EXIT quits program");
    EXPECT_NE(session.connectionState(), ConnectionState::ready);
    abortHoldMs = hold;
}

// Starts on the confirmation page as drawn and feeds it one key at a time. No direction is set
// here, so each test calls fromServer() or toServer() before its keys.
class ConfirmKeys : public TransferPages {
  protected:
    void SetUp() override {
        TransferPages::SetUp();
        showPage(ScreenState::transferConfirm);
    }
    void key(uint32_t keysym) {
        // There is room for one pending key, so each keystroke needs its own call. The page has to
        // clear the key even when it has no effect, or the same key would act again on the next
        // pass.
        keyState.pendingTextKey = keysym;
        confirmPageKeys();
        EXPECT_EQ(keyState.pendingTextKey, 0u);
    }
    void type(const std::string& text) {
        // Going through uint8_t keeps a char above 0x7F from being sign-extended: where char is
        // signed, 0xE9 would otherwise arrive as 0xFFFFFFE9.
        for (char c : text)
            key(static_cast<uint8_t>(c));
    }
};

// BackSpace takes off the last character and Delete empties the name, while Escape, F1 and a key
// of 0 change nothing.
TEST_F(ConfirmKeys, TheNameIsEditedUpTo259Characters) {
    fromServer();
    type("abc");
    EXPECT_STREQ(copy.targetName, "abc");
    key(kKeyBackSpace);
    EXPECT_STREQ(copy.targetName, "ab");
    key(kKeyEscape);
    key(kKeyF1);
    key(0);
    EXPECT_STREQ(copy.targetName, "ab");
    key(kKeyDelete);
    EXPECT_STREQ(copy.targetName, "");
    // On an empty name BackSpace has nothing to remove and must leave it empty.
    key(kKeyBackSpace);
    key(kKeyReturn); // an empty name does nothing
    EXPECT_EQ(session.screenState(), shown(ScreenState::transferConfirm));
    EXPECT_EQ(session.transferState(), TransferState::idle);

    // Fills the name to its limit. The next x is dropped; after one BackSpace another x fits at
    // index 258, in the place of the last n.
    type(std::string(259, 'n'));
    key('x');
    EXPECT_EQ(strlen(copy.targetName), 259u);
    key(kKeyBackSpace);
    key('x');
    EXPECT_EQ(strlen(copy.targetName), 259u);
    EXPECT_EQ(copy.targetName[258], 'x');
}

TEST_F(ConfirmKeys, ReturnRefusesANameThatCouldLeaveTheFolder) {
    fromServer();
    for (const char* name : {"a/b", "..", ".", "\\x", "c:d"}) {
        SCOPED_TRACE(name);
        // Written straight into the record instead of typed, so that the check made on Return is
        // the one being tested.
        strcpy(copy.targetName, name);
        key(kKeyReturn);
        // Still the shown form: a refused name starts nothing and asks for no redraw.
        EXPECT_EQ(session.screenState(), shown(ScreenState::transferConfirm));
        EXPECT_EQ(session.transferState(), TransferState::idle);
        EXPECT_EQ(session.transfer.targetExists(), 0);
    }
}

// A free name goes straight on to the download with its full local path filled in. A taken one
// sets targetExists to 1 and keeps the page up with a question, which the tap position then
// answers.
TEST_F(ConfirmKeys, ADownloadAsksBeforeItReplacesAFile) {
    fromServer();
    file("taken.txt");
    strcpy(copy.targetName, "free.txt");
    key(kKeyReturn);
    EXPECT_EQ(session.transferState(), TransferState::downloadDue);
    EXPECT_EQ(session.screenState(), ScreenState::downloadStart);
    EXPECT_EQ(std::string(copy.downloadTargetPath), (root_ / "home" / "free.txt").string());

    // The answers share one row at y 115, with Yes at x 110 and No at x 210. A tap between them or
    // above the row leaves the question open. `exists` is the flag after the tap: No clears it,
    // Yes keeps it at 1.
    struct Answer {
        int x, y;
        int16_t exists;
        ScreenState page;
    } answers[] = {
        {160, 115, 1, shown(ScreenState::transferConfirm)}, // between the two
        {110, 109, 1, shown(ScreenState::transferConfirm)}, // above the row
        {210, 115, 0, ScreenState::transferConfirm},        // No: the name again
        {110, 115, 1, ScreenState::downloadStart},          // Yes
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(testing::Message() << a.x << "," << a.y);
        // Undoes what came before: downloadDue from the free name ahead of the first case, and a
        // question still open after a tap that answered nothing.
        session.transferState = TransferState::idle;
        session.transfer.targetExists = 0;
        showPage(ScreenState::transferConfirm);
        strcpy(copy.targetName, "taken.txt");
        key(kKeyReturn);
        EXPECT_EQ(session.transfer.targetExists(), 1);
        EXPECT_EQ(session.screenState(), ScreenState::transferConfirm);
        showPage(ScreenState::transferConfirm);
        // No typing under the question, and a key does not answer it from
        // where the last tap was (the previous case's answer).
        type("zz");
        EXPECT_EQ(session.transfer.targetExists(), 1);
        EXPECT_STREQ(copy.targetName, "taken.txt");
        keyState.pendingTextKey = kKeyReturn; // the start button's, waiting for a tap
        tap(a.y, a.x);
        // The tap uses up the waiting key even when it answers nothing, so that key cannot act
        // later.
        EXPECT_EQ(keyState.pendingTextKey, 0u);
        EXPECT_EQ(session.transfer.targetExists(), a.exists);
        EXPECT_EQ(session.screenState(), a.page);
        EXPECT_EQ(session.transferState(), a.page == ScreenState::downloadStart
                                               ? TransferState::downloadDue
                                               : TransferState::idle);
    }
}

// targetExists takes three values here: -1 when the local source is missing, 0 when nothing is in
// question, 1 when the name is taken on the server. A missing source is noticed first, and the
// transfer state stays idle.
TEST_F(ConfirmKeys, AnUploadChecksItsSourceThenTheServer) {
    toServer();
    copy.remoteLevel = 1;
    strcpy(copy.remotePath[1], "C:\\");
    strcpy(copy.localFileName, "missing.bin");
    strcpy(copy.targetName, "missing.bin");
    key(kKeyReturn);
    EXPECT_EQ(session.transfer.targetExists(), -1);
    EXPECT_EQ(session.screenState(), ScreenState::transferConfirm);
    showPage(ScreenState::transferConfirm);
    key('x'); // only Cancel leaves the page
    key(kKeyReturn);
    EXPECT_STREQ(copy.targetName, "missing.bin");
    EXPECT_EQ(session.transferState(), TransferState::idle);

    file("up.bin");
    // While the mark for a missing source stands, the page ignores its keys, so it is cleared by
    // hand before Return is tried again.
    session.transfer.targetExists = 0;
    strcpy(copy.localFileName, "up.bin");
    strcpy(copy.targetName, "up.bin");
    key(kKeyReturn);
    EXPECT_EQ(std::string(copy.uploadSourcePath), (root_ / "home" / "up.bin").string());
    // Whether the name is taken can only be learnt from the server, so Return waits in this state
    // for the listing instead of starting the upload.
    EXPECT_EQ(session.transferState(), TransferState::existenceCheck);
    EXPECT_EQ(sentTail(3), "C:\\"); // the destination is listed

    // While the listing is out, neither keys nor Cancel act: its answer
    // would start the upload after all.
    key(kKeyBackSpace);
    EXPECT_STREQ(copy.targetName, "up.bin");
    // y 125 lies within this page's Cancel band, which another test taps at 121 and 130.
    tap(125);
    EXPECT_EQ(session.transferState(), TransferState::existenceCheck);
    EXPECT_EQ(session.transfer.copyToServer(), 1);

    // The answer: the name exists; Yes starts the upload.
    session.transferState = TransferState::idle;
    session.transfer.targetExists = 1;
    tap(115, 110);
    EXPECT_EQ(session.transferState(), TransferState::uploadDue);
    EXPECT_EQ(session.screenState(), ScreenState::uploadStart);
}

// Directory and name together may have 259 bytes in this dialect. 254 + 6 = 260 is one too many
// and Return starts nothing; with the last character gone it is 259 and the check goes out.
TEST_F(ConfirmKeys, LibvncserverPathsOf260BytesAreNotAskedFor) {
    toServer();
    // The source exists, so the refusal can come from the length alone.
    file("up.bin");
    strcpy(copy.localFileName, "up.bin");
    copy.remoteLevel = 1;
    const std::string path = "C:\\" + std::string(250, 'p') + "\\"; // 254 bytes
    strcpy(copy.remotePath[1], path.c_str());
    strcpy(copy.targetName, "123456"); // 260 with the name
    session.transfer.libvncDialect = 1;
    key(kKeyReturn);
    EXPECT_EQ(session.transferState(), TransferState::idle);
    key(kKeyBackSpace);
    key(kKeyReturn);
    EXPECT_EQ(session.transferState(), TransferState::existenceCheck);
}

// The page and the transfer state have to agree for a tap to count. A downloading page with an
// idle transfer, or an uploading page during a download, ignores the whole sequence.
TEST_F(TransferPages, ProgressCancelTakesTwoTapsAndAnyOtherTapDisarmsIt) {
    struct Case {
        ScreenState page;
        TransferState transfer;
        TransferError cancelled; // none: the page takes no taps
    } cases[] = {
        {ScreenState::downloading, TransferState::downloading, TransferError::downloadCancelled},
        {ScreenState::uploading, TransferState::uploading, TransferError::uploadCancelled},
        {ScreenState::downloading, TransferState::idle, TransferError::none},
        {ScreenState::uploading, TransferState::downloading, TransferError::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        session.transfer.transferError = TransferError::none;
        session.screenState = c.page;
        session.transferState = c.transfer;
        copy.browserSelection = kSelectNone;
        // Arms Cancel. The tap at 100 disarms it, so the one at 157 arms it anew instead of
        // cancelling, and the tap at 166 is the second in a row that counts.
        tap(160);
        tap(100); // elsewhere: Cancel is no longer armed
        tap(157);
        EXPECT_EQ(session.transfer.transferError(), TransferError::none);
        tap(166);
        EXPECT_EQ(session.transfer.transferError(), c.cancelled);
        EXPECT_EQ(session.screenState(), c.page); // the transfer ends it, not the tap
    }
}

// The bar has 300 pixels, filled in proportion: 1 of 3 bytes gives 100. A negative count gives 0,
// a count beyond the size stops at 300, even 2^40 of 7, and a size of 0 gives an empty bar.
TEST_F(TransferPages, TheBarFollowsTheBytesAndNeverShrinks) {
    // Fixes the surface at 320 pixels a row, on which the index 120 * 320 + 10 relies.
    session.hiRes = 0;
    session.deviceWidth = 320;
    session.deviceHeight = 240;
    const uint16_t fill = 0xC618;
    auto filled = [] {
        int w = 0;
        // Counts from the bar's left end to the first pixel of another colour. The limit of 300
        // keeps the count inside the bar.
        while (w < 300 && ScreenSurface[120 * 320 + 10 + w] == 0xC618)
            ++w;
        return w;
    };
    struct Case {
        int64_t done;
        uint32_t size;
        int width;
    } cases[] = {{-1, 100, 0},
                 {0, 100, 0},
                 {1, 3, 100},
                 {50, 100, 150},
                 {100, 100, 300},
                 {500, 100, 300},
                 {int64_t{1} << 40, 7, 300},
                 {10, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << "/" << c.size);
        // Drawing the page again empties the bar. Without it the fill of the previous case would
        // remain, as drawProgressBar() does not take any back.
        drawDownloadPage();
        session.transfer.transferredBytes = c.done;
        session.transfer.transferSize = c.size;
        drawProgressBar();
        EXPECT_EQ(filled(), c.width);
        // x 310 is the first pixel past a full bar; it must keep its colour in the capped cases
        // too.
        EXPECT_NE(ScreenSurface[120 * 320 + 10 + 300], fill); // the frame
    }
    session.transfer.transferredBytes = 90;
    session.transfer.transferSize = 100;
    drawProgressBar();
    session.transfer.transferredBytes = 30; // the part already filled stays
    drawProgressBar();
    // 90 of 100 fills 270 pixels; the 30 bytes reported later would come to 90 on their own.
    EXPECT_EQ(filled(), 270);
    EXPECT_EQ(copy.browserSelection, kSelectNone); // the page disarmed Cancel
}

// The browsers, the confirmation and the result pages change to their shown form after one pass,
// which marks them as drawn. The two start states turn into the progress states, which stay as
// they are from pass to pass so that the bar can be brought up to date.
TEST_F(TransferPages, TheDispatcherDrawsEachPageOnceAndTheBarOnEveryPass) {
    session.viewerPage = ViewerPage::beforeStartup; // nothing to present to
    session.deviceWidth = 320;
    session.deviceHeight = 240;
    fromServer();
    const struct {
        ScreenState asked, after;
    } pages[] = {
        {ScreenState::remoteBrowser, shown(ScreenState::remoteBrowser)},
        {ScreenState::localBrowser, shown(ScreenState::localBrowser)},
        {ScreenState::transferConfirm, shown(ScreenState::transferConfirm)},
        {shown(ScreenState::transferConfirm), shown(ScreenState::transferConfirm)},
        {ScreenState::downloadStart, ScreenState::downloading},
        {ScreenState::downloading, ScreenState::downloading},
        {ScreenState::uploadStart, ScreenState::uploading},
        {ScreenState::downloadFailed, shown(ScreenState::downloadFailed)},
        {ScreenState::downloadDone, shown(ScreenState::downloadDone)},
        {ScreenState::uploadFailed, shown(ScreenState::uploadFailed)},
        {ScreenState::uploadDone, shown(ScreenState::uploadDone)},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(static_cast<int>(p.asked));
        session.screenState = p.asked;
        dispatchPages(40);
        EXPECT_EQ(session.screenState(), p.after);
    }
    // The bar grows while the page is up.
    session.transfer.transferredBytes = 50;
    session.transfer.transferSize = 100;
    session.screenState = ScreenState::downloading;
    dispatchPages(40);
    // Half of 300 is 150 pixels, at offsets 0 to 149, so 149 is the last one filled and 150 the
    // first one not.
    EXPECT_EQ(ScreenSurface[120 * 320 + 10 + 149], 0xC618);
    EXPECT_NE(ScreenSurface[120 * 320 + 10 + 150], 0xC618);
}

TEST_F(TransferPages, AResultPageSoundsTheAlert) {
    // Alerts may have sounded before, so the test looks at the difference: one for the download
    // result and one for the upload result.
    const int before = headlessAlerts();
    drawDownloadResult();
    drawUploadResult();
    EXPECT_EQ(headlessAlerts(), before + 2);
}
} // namespace
