// The handheld's files on Linux: which names may name a local file, where a
// level's path leads (the root folder or a storage card), the download's
// temporary file, and the local browser's listing with its paging.
#include "state/session_state.h"
#include "tests/support/harness.h"
#include "transfer/copy_record.h"
#include "transfer/copy_start.h"
#include "transfer/local_directory.h"
#include "transfer/local_files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {
// A file that cannot be opened reads as an empty string, so a missing target fails the content
// comparison rather than stopping the test.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The unnamed stream is destroyed at the end of the statement,
// which flushes and closes it, so the next line of a test already sees the whole content.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Returns a set because readdir gives names in no fixed order. A hidden name such as ".x" is kept,
// so a temporary file left behind under such a name would show in the comparison.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that did not open skips the loop and gives an empty set.
    while (const dirent* d = dir ? readdir(dir) : nullptr)
        if (d->d_name[0] != '.' || (d->d_name[1] && d->d_name[1] != '.')) names.insert(d->d_name);
    if (dir) closedir(dir);
    return names;
}

// A fresh root folder and a folder of storage cards, removed afterwards.
class LocalFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        resetSession();
        // The copy record is shared state: a level path or card flag set by one test would
        // otherwise steer the paths of the next.
        copy = CopyRecord{};
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/kestrel-files-XXXXXX";
        base_ = mkdtemp(pattern);
        root_ = base_ + "/root";
        cards_ = base_ + "/cards";
        mkdir(root_.c_str(), 0755);
        mkdir(cards_.c_str(), 0755);
        ASSERT_EQ(setLocalRoot(root_.c_str()), 0);
        setCardFolders(cards_.c_str(), nullptr);
    }
    void TearDown() override {
        // Both folders lie under base_, so one command clears them, and it still succeeds when a
        // test has already removed root_.
        const std::string command = "rm -rf '" + base_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    std::string base_, root_, cards_;
};
} // namespace

TEST(LocalNames, OnlyNamesThatStayInTheirFolder) {
    // The length limit counts bytes: 259 pass, 260 do not. The accented names cover a lone byte
    // above 0x7F and a two-byte UTF-8 sequence. Backslash and colon are refused although Linux
    // allows them in names.
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"report.txt", true},
        {"with space, comma.txt", true},
        {"caf\xe9.txt", true},
        {"na\xc3\xafve.txt", true},
        {".hidden", true},
        {"...", true},
        {std::string(259, 'a'), true},
        {"", false},
        {".", false},
        {"..", false},
        {std::string(260, 'a'), false},
        {"\\..\\evil.txt", false},
        {"back\\slash.txt", false},
        {"a/b", false},
        {"/abs", false},
        {"C:x", false},
        {"tab\there", false},
        {"line\nbreak", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeLocalName(c.name.c_str()), c.safe) << c.name;
}

TEST_F(LocalFiles, LevelsLeadIntoTheRootOrTheirCard) {
    // The card's folder must exist, since a path onto a missing card is refused further down.
    mkdir((cards_ + "/CARD").c_str(), 0755);
    char path[kLocalPathSize];
    ASSERT_EQ(localFilePath(0, "a.txt", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), root_ + "/a.txt");
    // Each level holds the whole path from the top with its closing slash, not just its own folder
    // name, so level 2 alone gives "docs/old/" and level 1 is not put in front of it.
    snprintf(copy.localPath[1], kPathLevelSize, "docs/");
    snprintf(copy.localPath[2], kPathLevelSize, "docs/old/");
    ASSERT_EQ(localFilePath(2, "b.txt", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), root_ + "/docs/old/b.txt");

    // With this flag set, the first part of a level's path names the card, and the result starts
    // from cards_ instead of root_.
    copy.localOnCard = 1;
    snprintf(copy.localPath[1], kPathLevelSize, "CARD/");
    snprintf(copy.localPath[2], kPathLevelSize, "CARD/photos/");
    ASSERT_EQ(localFilePath(2, "c.jpg", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), cards_ + "/CARD/photos/c.jpg");
    snprintf(copy.localPath[1], kPathLevelSize, "GONE/");
    EXPECT_EQ(localFilePath(1, "c.jpg", path, sizeof path), -1); // the card was taken out
    EXPECT_EQ(localFilePath(0, "x", path, 4), -1);               // does not fit
}

TEST_F(LocalFiles, ADownloadReplacesItsTargetOnlyWhenComplete) {
    const std::string target = root_ + "/file.bin";
    writeFile(target, "the user's own file");
    char temp[kLocalPathSize];

    // Fills temp with the temporary file's path, which the discard or finish call needs together
    // with the descriptor.
    int file = createDownloadFile(target.c_str(), temp);
    ASSERT_GE(file, 0);
    const uint8_t part[] = {'n', 'e', 'w'};
    ASSERT_EQ(writeDownloadFile(file, part, sizeof part), 0);
    discardDownloadFile(file, temp);
    EXPECT_EQ(readAll(target), "the user's own file");
    EXPECT_EQ(namesIn(root_), std::set<std::string>{"file.bin"});

    // The umask belongs to the whole process, so the old value is kept and put back once the file
    // is finished.
    const mode_t mask = umask(027);
    file = createDownloadFile(target.c_str(), temp);
    ASSERT_GE(file, 0);
    ASSERT_EQ(writeDownloadFile(file, part, sizeof part), 0);
    ASSERT_EQ(finishDownloadFile(file, temp, target.c_str()), 0);
    umask(mask);
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(namesIn(root_), std::set<std::string>{"file.bin"});
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // A new file's usual 0666 without the bits of 027 gives 0640. A temporary file left at a
    // private 0600 would fail here. The 0777 mask drops the file type bits from st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0640u); // as any new file under that umask
}

TEST_F(LocalFiles, OnlyRegularFilesAreUploadSources) {
    writeFile(root_ + "/ten.bin", "0123456789");
    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here.
    mkfifo((root_ + "/fifo").c_str(), 0600);
    uint64_t size = 0;
    const int file = openSourceFile((root_ + "/ten.bin").c_str(), &size);
    ASSERT_GE(file, 0);
    EXPECT_EQ(size, 10u);
    uint8_t buffer[16];
    EXPECT_EQ(readSourceFile(file, buffer, sizeof buffer), 10);
    // At the end of the file a read gives 0, distinct from the -1 of a failure.
    EXPECT_EQ(readSourceFile(file, buffer, sizeof buffer), 0);
    close(file);
    EXPECT_EQ(openSourceFile((root_ + "/fifo").c_str(), &size), -1); // and no hang
    // Linux lets a folder be opened read-only, so a successful open alone does not prove a regular
    // file.
    EXPECT_EQ(openSourceFile(root_.c_str(), &size), -1);
    EXPECT_EQ(openSourceFile((root_ + "/missing").c_str(), &size), -1);
}

// 20 folders and 2 cards list before 11 files (a hidden one among them); the
// hidden folder does not count. A page of 13 rows from entry 14 on.
TEST_F(LocalFiles, ListingPutsFoldersAndCardsFirstAndPages) {
    for (int i = 0; i < 20; ++i)
        mkdir((root_ + "/dir" + std::to_string(i)).c_str(), 0755);
    mkdir((root_ + "/.config").c_str(), 0755);
    // Each file's size equals the digit in its name, so "file3" holds 3 bytes and a row can be
    // checked without knowing the order of the files.
    for (int i = 0; i < 10; ++i)
        writeFile(root_ + "/file" + std::to_string(i), std::string(static_cast<size_t>(i), 'x'));
    writeFile(root_ + "/.profile", "1234567");
    mkdir((cards_ + "/CARD1").c_str(), 0755);
    mkdir((cards_ + "/CARD2").c_str(), 0755);
    session.transfer.copyFromServer = 1;
    session.localPageStart = 14;

    readLocalDirectory();
    EXPECT_EQ(session.screenState(), ScreenState::localBrowser);
    // Counts the entries from the page start to the end of the listing, here 19, not just the 13
    // rows that fit on the page.
    EXPECT_EQ(copy.localCount, 22 + 11 - 14);
    EXPECT_GE(copy.localFreeHere, 0);
    int folders = 0, cards = 0, files = 0;
    for (int row = 0; row < kBrowserRows - 1; ++row) {
        const BrowserEntry& e = copy.localEntries[row];
        ASSERT_NE(e.entryName[0], 0) << row;
        // Entries 14 to 21 are the last 8 of the 22 folders and cards, so files start at row 8 and
        // fill the remaining 5.
        if (row < 8) {
            EXPECT_NE(e.entryKind, EntryKind::file) << row;
        } else {
            EXPECT_EQ(e.entryKind, EntryKind::file) << row;
            EXPECT_EQ(e.sizeLow,
                      e.entryName[0] == '.' ? 7u : static_cast<uint32_t>(e.entryName[4] - '0'));
        }
        folders += e.entryKind == EntryKind::directory;
        cards += e.entryKind == EntryKind::drive;
        files += e.entryKind == EntryKind::file;
        if (e.entryKind == EntryKind::drive) {
            EXPECT_NE(e.sizeLow, 0xFFFFFFFFu); // its space is known
        }
    }
    // Only the sum is checked, which leaves open how folders and cards are ordered among
    // themselves.
    EXPECT_EQ(folders + cards, 8);
    EXPECT_EQ(files, 5);

    session.localPageStart = 0;
    session.transfer.copyFromServer = 0;
    rmdir((root_ + "/.config").c_str());
    snprintf(copy.localPath[1], kPathLevelSize, "dir3/");
    copy.localLevel = 1;
    readLocalDirectory(); // an empty folder: no rows at all
    EXPECT_EQ(copy.localCount, 0);
    // The previous listing filled 13 rows, so this also shows that old rows are cleared and not
    // merely left uncounted.
    for (const BrowserEntry& e : copy.localEntries)
        EXPECT_EQ(e.entryName[0], 0);
}

TEST_F(LocalFiles, ACopyFromTheServerIsBoundedByTheLargestStore) {
    beginCopyFromServer();
    EXPECT_EQ(session.transferState(), TransferState::accessDue);
    EXPECT_EQ(session.transfer.copyFromServer(), 1);
    EXPECT_GT(copy.maxLocalFree, 0);
    EXPECT_EQ(copy.maxLocalFree, copy.localFreeHere); // one file system here, one margin off both

    resetSession();
    // rmdir removes only an empty folder, which root_ still is because this test puts nothing in
    // it.
    rmdir(root_.c_str()); // the root has gone: its space cannot be read
    beginCopyFromServer();
    EXPECT_EQ(session.transferState(), TransferState::idle);
    EXPECT_EQ(session.transfer.transferError(), TransferError::localDrivesFailed);
    EXPECT_EQ(session.screenState(), ScreenState::downloadFailed);
    // The failed start must also take back the copy request, or the session would still count as
    // copying from the server.
    EXPECT_EQ(session.transfer.copyFromServer(), 0);
}
