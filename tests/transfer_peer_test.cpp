// File copies through the real transfer code against the two servers here that
// copy files, x11vnc -ultrafilexfer and our libvncserver server with
// -permitfiletransfer: both speak libvncserver's dialect of the type-7
// messages, which the client must recognise and follow. The test plays the
// user's taps (the copy record's fields, as the pages set them) and the main
// loop's part; the connection thread is the real one. Every copy is checked
// byte for byte against the file at the other end.
#include "platform/platform.h"
#include "rfb/message_loop.h"
#include "tests/peers/peers.h"
#include "tests/support/harness.h"
#include "transfer/copy_record.h"
#include "transfer/copy_start.h"
#include "transfer/local_files.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_requests.h"
#include "transfer/transfer_steps.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct ServerCase {
    const char* name;
    PeerKind kind;
};
const ServerCase kServers[] = {{"X11vnc", PeerKind::X11vnc}, {"TestServer", PeerKind::TestServer}};

constexpr uint32_t kMiB = 1u << 20;
// Around the 8192-byte packets and the acknowledgement of every eleventh:
// 90112 bytes are exactly eleven packets, the end comes right after an
// acknowledgement.
constexpr uint32_t kSizes[] = {0, 1, 4096, 16384, 90112, 100000, 10 * kMiB};
// Long enough that a cancel lands in the middle of the copy.
constexpr uint32_t kCancelDownloadSize = 10 * kMiB;
constexpr uint64_t kCancelUploadSize = 100ull * kMiB;
// The slowest copy here is 10 MiB from our server, at one packet per 10 ms;
// bigger ones get 20 ms a packet more.
constexpr int kCopyMs = 90000;
int copyMs(uint64_t size) {
    return kCopyMs + static_cast<int>(size / 8192 * 20);
}
// Set (to anything) for a 100 MiB copy both ways, over two minutes from our server.
constexpr const char* kBigCopiesVariable = "KESTREL_TRANSFER_100MIB";
constexpr uint32_t kBigCopySize = 100 * kMiB;

bool readWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    bytes->clear();
    FILE* f = fopen(path.c_str(), "rbe");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes->insert(bytes->end(), buf, buf + n);
    fclose(f);
    return true;
}

bool writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wbe");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Where two contents part, for a failure message.
std::string difference(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got) {
    if (want == got) return "identical";
    size_t at =
        std::mismatch(want.begin(), want.begin() + std::min(want.size(), got.size()), got.begin())
            .first -
        want.begin();
    return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size()) +
           ", first difference at " + std::to_string(at);
}

int64_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

void copyName(char* into, size_t size, const std::string& name) {
    snprintf(into, size, "%s", name.c_str());
}

// One pass of the main loop's part in a copy, as shell/main_loop.cpp runs it:
// the request a TransferState asks for, then the follow-ups of an answer.
void mainLoopPass() {
    if (session.appRunning() && session.connectionState() == ConnectionState::ready) {
        const TransferState transfer = session.transferState();
        if (isRequestDue(transfer) &&
            advanceConnectionState(ConnectionState::ready, ConnectionState::handlingMessage))
            startTransferRequest(transfer);
    }
    transferFollowUps();
}

bool isResultPage(ScreenState s) {
    return s == ScreenState::downloadDone || s == ScreenState::downloadFailed ||
           s == ScreenState::uploadDone || s == ScreenState::uploadFailed;
}

class TransferPeer : public testing::TestWithParam<ServerCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startFileTransferPeer(&peer_, GetParam().kind, 1024, 768)) << peer_.error;
        ASSERT_TRUE(peerListensOnLoopbackOnly(&peer_)) << peer_.error;
        char local[] = "/tmp/kestrel-local-XXXXXX";
        ASSERT_TRUE(mkdtemp(local));
        local_ = local;
        ASSERT_EQ(setLocalRoot(local_.c_str()), 0);
        setCardFolders(nullptr, nullptr);
        copy = CopyRecord{};
        harness_ = std::make_unique<Harness>();
        setFileTransferHandler(handleTransferMessage);
        resetTransferProtocol();
        harness_->runMainLoop(true);
        harness_->startThread();
        harness_->connectTo(peer_.port);
        ASSERT_TRUE(harness_->reaches(ConnectionState::ready, 30000)) << harness_->lastError();
    }

    void TearDown() override {
        harness_.reset();
        setFileTransferHandler(nullptr);
        stopPeer(&peer_);
        if (!local_.empty()) nftw(local_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    // What the pages and the main loop do runs on the UI stand-in's thread,
    // between its own passes, as in the program.
    void onUi(const std::function<void()>& work) { harness_->onUiThread(work); }

    // Main-loop passes until pred() holds, an error page came or timeoutMs
    // passed; `page`, if given, is the shown page's part in each pass.
    bool passUntil(const std::function<bool()>& pred, int timeoutMs = kCopyMs,
                   const std::function<void()>& page = nullptr) {
        return waitFor(
                   [&] {
                       onUi([&] {
                           mainLoopPass();
                           if (page) page();
                       });
                       return pred() || harness_->errorsShown() > 0;
                   },
                   timeoutMs) &&
               harness_->errorsShown() == 0;
    }

    // The page's copy is over and the connection waits for the next message.
    static bool copyEnded() {
        return session.transferState.acquire() == TransferState::idle &&
               isResultPage(session.screenState()) &&
               session.connectionState() == ConnectionState::ready;
    }

    // The remote browser's folder: relative "" is the share, level 1 its full path.
    void browseRemote(const std::string& relative) {
        copy.remoteLevel = 1;
        copyName(copy.remotePath[1], sizeof copy.remotePath[1],
                 shareRemotePath(&peer_, relative.c_str()));
    }

    // COPY FILE FROM SERVER or TO SERVER: the access check, granted, and for a
    // copy from the server the listing of the remote browser's folder.
    void begin(bool fromServer, const std::string& remoteFolder) {
        onUi([&] {
            browseRemote(remoteFolder);
            fromServer ? beginCopyFromServer() : beginCopyToServer();
        });
        ASSERT_TRUE(passUntil([] {
            return session.transferState.acquire() == TransferState::idle &&
                   session.connectionState() == ConnectionState::ready;
        })) << harness_->lastError();
        ASSERT_EQ(session.transfer.accessGranted(), 1);
    }

    // A finished page's tap: the copy is over.
    void leave() {
        onUi([] {
            session.transferState = TransferState::none;
            session.transfer.copyFromServer = 0;
            session.transfer.copyToServer = 0;
            session.screenState = ScreenState::viewer;
        });
    }

    // The confirmation page's Yes for a listed file of the remote browser's
    // folder, saved as `target` in the local root.
    void confirmDownload(const std::string& name, uint64_t size, const std::string& target) {
        onUi([&] {
            copyName(copy.remoteFileName, sizeof copy.remoteFileName, name);
            copyName(copy.targetName, sizeof copy.targetName, target);
            copy.transferFileSize = size;
            copy.localLevel = 0;
            localFilePath(0, target.c_str(), copy.downloadTargetPath,
                          sizeof copy.downloadTargetPath);
            session.transferState.release(TransferState::downloadDue);
        });
    }

    // The same for an upload of `source` as `target` into the remote folder:
    // the existence check goes out.
    void confirmUpload(const std::string& source, const std::string& folder,
                       const std::string& target) {
        onUi([&] {
            browseRemote(folder);
            copyName(copy.targetName, sizeof copy.targetName, target);
            copyName(copy.localFileName, sizeof copy.localFileName, target);
            copyName(copy.uploadSourcePath, sizeof copy.uploadSourcePath, source);
            requestExistenceCheck();
        });
    }

    // The page's Cancel.
    void cancel(TransferError code) {
        onUi([code] { session.transfer.transferError = code; });
    }

    // A download to its end; the copy's result.
    TransferError download(const std::string& name, uint64_t size, const std::string& target) {
        confirmDownload(name, size, target);
        EXPECT_TRUE(passUntil(copyEnded, copyMs(size))) << name << ": " << harness_->lastError();
        return session.transfer.transferError();
    }

    // Downloads a file of the remote folder as a whole copy, from the menu
    // row to the result page's tap.
    TransferError downloadCopy(const std::string& folder, const std::string& name, uint64_t size,
                               const std::string& target) {
        begin(true, folder);
        if (HasFatalFailure()) return TransferError::serverAborted;
        const TransferError result = download(name, size, target);
        leave();
        return result;
    }

    // An upload to its end, the overwrite question answered Yes if it comes;
    // the copy's result.
    TransferError upload(const std::string& source, const std::string& folder,
                         const std::string& target) {
        confirmUpload(source, folder, target);
        EXPECT_TRUE(passUntil(copyEnded, kCopyMs,
                              [] {
                                  if (session.transferState.acquire() == TransferState::idle &&
                                      session.screenState() == ScreenState::transferConfirm)
                                      session.transferState.release(
                                          TransferState::uploadDue); // Yes, overwrite
                              }))
            << target << ": " << harness_->lastError();
        return session.transfer.transferError();
    }

    TransferError uploadCopy(const std::string& source, const std::string& folder,
                             const std::string& target) {
        begin(false, folder);
        if (HasFatalFailure()) return TransferError::serverAborted;
        const TransferError result = upload(source, folder, target);
        leave();
        return result;
    }

    // The server's copy of an upload, once it has all `size` bytes (the
    // server writes them after our last send).
    std::vector<uint8_t> serverFile(const std::string& relative, size_t size) {
        const std::string path = shareLocalPath(&peer_, relative.c_str());
        waitFor([&] { return fileSize(path) >= static_cast<int64_t>(size); }, 20000);
        std::vector<uint8_t> bytes;
        readWhole(path, &bytes);
        return bytes;
    }

    std::string localPath(const std::string& name) const { return local_ + "/" + name; }

    // A random file of the share downloaded, and the download uploaded again.
    void copyBothWays(uint32_t size) {
        const std::string name = "r" + std::to_string(size) + ".bin";
        const std::vector<uint8_t> content = randomBytes(size, size);
        ASSERT_TRUE(putShareFile(&peer_, ("files/" + name).c_str(), content.data(), size))
            << peer_.error;

        EXPECT_EQ(downloadCopy("files/", name, size, name), TransferError::none) << name;
        std::vector<uint8_t> got;
        EXPECT_TRUE(readWhole(localPath(name), &got)) << name;
        EXPECT_EQ(difference(content, got), "identical") << "download of " << name;

        const std::string up = "u" + std::to_string(size) + ".bin";
        EXPECT_EQ(uploadCopy(localPath(name), "up/", up), TransferError::none) << up;
        EXPECT_EQ(difference(content, serverFile("up/" + up, size)), "identical")
            << "upload of " << up;
    }

    Peer peer_;
    std::string local_;
    std::unique_ptr<Harness> harness_;
};

// Every size both ways, all on one connection: each copy starts from the
// menu row again, as a user copying file after file does.
TEST_P(TransferPeer, CopiesOfEverySizeArriveIdenticalBothWays) {
    for (uint32_t size : kSizes)
        copyBothWays(size);
    EXPECT_EQ(harness_->errorsShown(), 0) << harness_->lastError();
}

TEST_P(TransferPeer, HundredMebibytesBothWaysOnRequest) {
    if (!getenv(kBigCopiesVariable)) GTEST_SKIP() << "set " << kBigCopiesVariable << " to run it";
    copyBothWays(kBigCopySize);
}

// Spaces, a comma (libvncserver cuts an upload's path at its last comma) and
// a Latin-1 byte, both ways.
TEST_P(TransferPeer, NamesWithSpacesCommasAndLatin1BytesKeepThem) {
    const char* const names[] = {"with space.txt", "comma,name.txt", "caf\xe9.txt"};
    uint32_t seed = 7;
    for (const char* name : names) {
        const std::vector<uint8_t> content = randomBytes(5000, seed++);
        ASSERT_TRUE(putShareFile(&peer_, (std::string("nested/") + name).c_str(), content.data(),
                                 content.size()))
            << peer_.error;
        EXPECT_EQ(downloadCopy("nested/", name, content.size(), name), TransferError::none) << name;
        std::vector<uint8_t> got;
        EXPECT_TRUE(readWhole(localPath(name), &got)) << name;
        EXPECT_EQ(difference(content, got), "identical") << "download of " << name;

        EXPECT_EQ(uploadCopy(localPath(name), "up/", name), TransferError::none) << name;
        EXPECT_EQ(difference(content, serverFile(std::string("up/") + name, content.size())),
                  "identical")
            << "upload of " << name;
    }
    std::vector<std::string> uploaded = folderNames(shareLocalPath(&peer_, "up"));
    std::sort(uploaded.begin(), uploaded.end());
    EXPECT_EQ(uploaded,
              (std::vector<std::string>{"caf\xe9.txt", "comma,name.txt", "with space.txt"}));
}

TEST_P(TransferPeer, UploadIntoAReadOnlyFolderIsRefused) {
    const std::vector<uint8_t> content = randomBytes(10000, 3);
    ASSERT_TRUE(writeWhole(localPath("x.bin"), content));
    EXPECT_EQ(uploadCopy(localPath("x.bin"), "ro/", "x.bin"), TransferError::remoteCreateFailed);
    EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    EXPECT_EQ(fileSize(shareLocalPath(&peer_, "ro/x.bin")), -1);
    EXPECT_STREQ(TransferResultText[static_cast<int>(TransferError::remoteCreateFailed)],
                 "Unable to create remote file");
    // The connection goes on: the same file goes into up/.
    EXPECT_EQ(uploadCopy(localPath("x.bin"), "up/", "x.bin"), TransferError::none);
    EXPECT_EQ(difference(content, serverFile("up/x.bin", content.size())), "identical");
}

// A cancel in the middle of a copy ends it with its text; the partial
// download leaves nothing behind, and the connection carries the next copy.
TEST_P(TransferPeer, CancelBothWaysEndsTheCopyAndKeepsTheConnection) {
    const std::vector<uint8_t> content = randomBytes(kCancelDownloadSize, 11);
    ASSERT_TRUE(putShareFile(&peer_, "files/big.bin", content.data(), content.size()));
    begin(true, "files/");
    ASSERT_FALSE(HasFatalFailure());
    confirmDownload("big.bin", content.size(), "big.bin");
    ASSERT_TRUE(passUntil([] { return session.transfer.transferredBytes() > 0; }));
    cancel(TransferError::downloadCancelled);
    ASSERT_TRUE(passUntil(copyEnded)) << harness_->lastError();
    EXPECT_EQ(session.transfer.transferError(), TransferError::downloadCancelled);
    EXPECT_EQ(session.screenState(), ScreenState::downloadFailed);
    EXPECT_EQ(folderNames(local_), std::vector<std::string>{}) << "the partial file stays";
    leave();

    // A sparse source: reading it costs nothing, and the server is far from
    // its end when the cancel comes.
    const std::string source = localPath("huge.bin");
    int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kCancelUploadSize)), 0);
    close(fd);
    begin(false, "up/");
    ASSERT_FALSE(HasFatalFailure());
    confirmUpload(source, "up/", "huge.bin");
    ASSERT_TRUE(passUntil([] { return session.transfer.transferredBytes() > 0; }))
        << harness_->lastError();
    cancel(TransferError::uploadCancelled);
    ASSERT_TRUE(passUntil(copyEnded)) << harness_->lastError();
    EXPECT_EQ(session.transfer.transferError(), TransferError::uploadCancelled);
    EXPECT_EQ(session.screenState(), ScreenState::uploadFailed);
    EXPECT_LT(fileSize(shareLocalPath(&peer_, "up/huge.bin")),
              static_cast<int64_t>(kCancelUploadSize));
    leave();

    EXPECT_EQ(downloadCopy("files/", "big.bin", content.size(), "big.bin"), TransferError::none);
    std::vector<uint8_t> got;
    EXPECT_TRUE(readWhole(localPath("big.bin"), &got));
    EXPECT_EQ(difference(content, got), "identical");
}

// The rows of a real folder: its directories first, then its files, each
// in the server's order; names beginning with "." and ".." are not rows.
TEST_P(TransferPeer, ListingOfARealFolderShowsItsEntries) {
    const std::vector<uint8_t> five = randomBytes(5, 1), big = randomBytes(70000, 2);
    ASSERT_TRUE(putShareFile(&peer_, "nested/with space.txt", five.data(), five.size()));
    ASSERT_TRUE(putShareFile(&peer_, "nested/big.bin", big.data(), big.size()));
    ASSERT_TRUE(putShareFile(&peer_, "nested/.hidden", five.data(), five.size()));
    ASSERT_TRUE(putShareFile(&peer_, "nested/sub dir/inner.txt", five.data(), five.size()));
    ASSERT_TRUE(putShareFile(&peer_, "nested/sub2/inner.txt", five.data(), five.size()));

    begin(true, "nested/");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(session.screenState(), ScreenState::remoteBrowser);
    ASSERT_EQ(copy.remoteCount, 4);
    std::set<std::string> directories, files;
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(copy.remoteEntries[row].entryKind, EntryKind::directory) << row;
        directories.insert(copy.remoteEntries[row].entryName);
    }
    for (int row = 2; row < 4; ++row) {
        const BrowserEntry& e = copy.remoteEntries[row];
        EXPECT_EQ(e.entryKind, EntryKind::file) << row;
        files.insert(e.entryName);
        EXPECT_EQ(e.sizeLow, std::string(e.entryName) == "big.bin" ? big.size() : five.size())
            << e.entryName;
    }
    EXPECT_EQ(directories, (std::set<std::string>{"sub dir", "sub2"}));
    EXPECT_EQ(files, (std::set<std::string>{"big.bin", "with space.txt"}));
    EXPECT_STREQ(copy.remoteEntries[4].entryName, "");
    leave();

    // Level 0 is the drive list: libvncserver has one drive, its "/".
    onUi([] {
        copy.remoteLevel = 0;
        beginCopyFromServer();
    });
    ASSERT_TRUE(passUntil([] {
        return session.transferState.acquire() == TransferState::idle &&
               session.connectionState() == ConnectionState::ready;
    })) << harness_->lastError();
    ASSERT_EQ(copy.remoteCount, 1);
    EXPECT_STREQ(copy.remoteEntries[0].entryName, "C:  (Local disk)");
    EXPECT_EQ(copy.remoteEntries[0].entryKind, EntryKind::drive);
    leave();
}

INSTANTIATE_TEST_SUITE_P(Servers, TransferPeer, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<ServerCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
