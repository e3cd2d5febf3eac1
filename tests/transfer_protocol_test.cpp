// The file-transfer protocol against a scripted server: the server's bytes are
// fixed in advance, the test plays the UI's requests and the connection
// thread's loop on one thread, and checks what the client sent byte for byte,
// the listing it stored, the local files and the result of the copy.
#include "net/rfb_numbers.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/message_loop.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"
#include "transfer/copy_record.h"
#include "transfer/local_files.h"
#include "transfer/transfer_header.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_requests.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {
// In the size field this value refuses: an access answer, a file header and an upload answer all
// use it. The client sends it too, in the kind-5 message that cancels a download.
constexpr uint32_t kRefused = 0xFFFFFFFF;
// Kinds as the server sends them; the client's own kinds appear as plain numbers in the
// expectations. A number can serve both sides: kind 5 is a file packet from the server and an
// acknowledgement from the client, and kind 7 carries both the access answer and an abort.
constexpr uint8_t kDirectoryData = 2, kFileHeader = 4, kFileData = 5, kEnd = 6, kAbort = 7,
                  kUploadAnswer = 9, kLibvncGrant = 14;

// For the numbers inside a find-data record, which are low byte first. The size and length of a
// message header run the other way: the raw upload offer further down spells 10000 as 00 00 27 10.
std::string le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// A find-data record as libvncserver sends it: 44 bytes, the name, two NULs.
std::string findRecord(const std::string& name, bool directory, uint32_t size = 0) {
    // Just two fields of the fixed part are filled: the attributes at offset 0, 0x10 for a
    // directory and 0x80 for a file, and the low half of the size at offset 32. The rest stays
    // zero, so the listing tests can expect a high half of 0.
    std::string r(44, '\0');
    r.replace(0, 4, le32(directory ? 0x10 : 0x80));
    r.replace(32, 4, le32(size));
    return r + name + std::string(2, '\0');
}

// Makes the payload of a compressed packet. EXPECT_EQ is used because a fatal assertion cannot
// stand in a function that returns a value.
std::string zlibBytes(const std::string& plain) {
    // compressBound gives the largest size the result can have; compress then stores the real
    // length in n, and the resize below cuts off the unused tail that would otherwise go out as
    // part of the packet.
    uLongf n = compressBound(plain.size());
    std::string out(n, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &n,
                       reinterpret_cast<const Bytef*>(plain.data()), plain.size()),
              Z_OK);
    out.resize(n);
    return out;
}

// Type-7 messages, either way: type, kind, a 16-bit little-endian param, size and length.
struct Messages {
    // The bytes gathered so far. Each builder appends here and returns *this, so a whole
    // conversation can be written as one chain in wire order.
    Fixture f;
    // Writes the 12-byte header alone. The length is the caller's claim, not a measured one, so a
    // test can announce 16385 bytes and add them with raw(), or announce a length with no data
    // behind it.
    Messages& header(uint8_t kind, uint16_t param, uint32_t size, uint32_t length) {
        f.u8(7).u8(kind).u8(static_cast<uint8_t>(param)).u8(static_cast<uint8_t>(param >> 8));
        f.u32(size).u32(length);
        return *this;
    }
    // The length is taken from the data. A literal passed here is cut at its first NUL on the way
    // to std::string, so data with NULs has to come as a string built with a length or by
    // appending '\0'.
    Messages& msg(uint8_t kind, uint16_t param, uint32_t size, const std::string& data = "") {
        header(kind, param, size, static_cast<uint32_t>(data.size()));
        f.text(data);
        return *this;
    }
    // For bytes that no message header accounts for, such as the four that follow libvncserver's
    // file header, and for pieces already encoded.
    Messages& raw(const std::string& bytes) {
        f.text(bytes);
        return *this;
    }
    // Server side.
    Messages& update() { // a FramebufferUpdate without rectangles
        f.u8(msgTypeFramebufferUpdate).u8(0).u16(0);
        return *this;
    }
    // A Bell is a single byte with no effect on the copy, so the tests put it after an exchange as
    // a probe: if the client read one byte too many or too few before it, the next step would not
    // find a valid message there.
    Messages& bell() {
        f.u8(msgTypeBell);
        return *this;
    }
    // In the protocol's own dialect the opening message of a list claims length 1 although no data
    // byte follows; length 0 means an empty directory. libvncserver echoes the path here instead,
    // which the tests write with msg().
    Messages& listHeader(uint32_t length = 1) { return header(kDirectoryData, 1, 0, length); }
    Messages& entry(const std::string& name, bool directory, uint32_t size = 0) {
        return msg(kDirectoryData, 1, 0, findRecord(name, directory, size));
    }
    // The param tells the list's end from its entries: 0 here, 1 in the header and in each entry.
    Messages& listEnd() { return msg(kDirectoryData, 0, 0); }
    Messages& packet(const std::string& bytes) { return msg(kFileData, 0, 0, bytes); }
    // Each packet is ten equal letters, so a lost, repeated or swapped packet shows up in the
    // file. With the default start packet 0 is all 'a', packet 25 all 'z', and packet 26 starts
    // over with 'a'.
    Messages& packets(int count, char first = 'a') {
        for (int i = 0; i < count; ++i)
            packet(std::string(10, static_cast<char>(first + i % 26)));
        return *this;
    }
    // The size field marks the packet's coding: 1 for zlib data, 0 for plain bytes as packet()
    // sends them. The length counts the compressed bytes.
    Messages& zpacket(const std::string& plain) { return msg(kFileData, 0, 1, zlibBytes(plain)); }
    // Ends a download. The client's own end of an upload has the same form, kind 6 with everything
    // else zero.
    Messages& endOfFile() { return msg(kEnd, 0, 0); }
    // The same bytes grant access when they answer an access check; what they mean depends on the
    // state the copy is in.
    Messages& serverAbort() { return msg(kAbort, 0, 0); }
    // Client side.
    Messages& ack() { return msg(5, 0, 0); }
    // Takes 0 as well and then adds nothing, which lets the download tables state their expected
    // count directly.
    Messages& acks(int count) {
        for (int i = 0; i < count; ++i)
            ack();
        return *this;
    }
    std::string bytes() const { return {f.bytes.begin(), f.bytes.end()}; }
};

// Byte strings are compared in this form so that a failed expectation prints readable numbers in
// place of NULs and control characters.
std::string hex(const std::string& bytes) {
    std::string out;
    // Room for two digits, the space and the terminating NUL. The loop variable is unsigned char
    // because a negative char would be widened to ffffffxx and then cut to the wrong digits.
    char two[4];
    for (unsigned char c : bytes) {
        snprintf(two, sizeof two, "%02x ", c);
        out += two;
    }
    return out;
}

// Everything the client has sent to the scripted server, copied by count, since the messages are
// full of zero bytes.
std::string sentBytes() {
    return {reinterpret_cast<const char*>(headlessSentBytes()), headlessSentCount()};
}

// Reads the name up to its NUL. An empty result stands for an unused row, which is how the tests
// check that rows of an earlier listing were cleared.
std::string rowName(int row) {
    return copy.remoteEntries[row].entryName;
}

// A file that does not exist also reads as "", so a test that expects an empty file has to check
// localFiles() as well.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the content can be read back or
// uploaded by the next line.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Remote folders end with their separator: the path in a request is the folder and the name put
// together, here C:\files\f.bin.
constexpr const char* kFolder = "C:\\files\\";
constexpr const char* kFileName = "f.bin";
const std::string kDownloadPath = std::string(kFolder) + kFileName;

// One connection to the scripted server, with a temporary local root that is
// the only place the copy may write.
class TransferProtocol : public ::testing::Test {
  protected:
    // Optional so that fresh() can tear the harness down and build a new one in the middle of a
    // test.
    std::optional<Harness> h;
    std::string root;
    // Taken when the fixture is constructed, which is before SetUp sets the global to 0; TearDown
    // puts it back for the other tests of the program.
    uint32_t savedHoldMs = abortHoldMs;

    void SetUp() override {
        h.emplace();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrel-transfer-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in the string itself, so root may be taken
        // from pattern only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        ASSERT_EQ(setLocalRoot(root.c_str()), 0);
        // The copy record, the protocol's own state and the outgoing header are globals that
        // outlive a test. The header in particular keeps the size of the last message sent, which
        // would show up in this test's first request.
        copy = CopyRecord{};
        resetTransferProtocol();
        resetOutgoingHeader();
        setFileTransferHandler(handleTransferMessage);
        abortHoldMs = 0; // no second thread races the abort marks here
    }
    void TearDown() override {
        abortHoldMs = savedHoldMs;
        // The handler is a global registration; it is taken out so that tests of other suites do
        // not run the transfer code.
        setFileTransferHandler(nullptr);
        std::filesystem::remove_all(root);
    }

    // A fresh session for the next case of a table: the UI stand-in stops
    // while the record is reset.
    void fresh() {
        // The files in root stay as they are, and the table tests that rely on a clean outgoing
        // header or copy record reset those themselves after this call.
        h.reset();
        h.emplace();
    }

    // Version 8 stands for a server on which a refused access check is final. The tests that play
    // libvncserver's probe pass 6.
    void connect(const Messages& server, int minorVersion = 8) {
        // The script is handed over before the socket opens, and the state becomes ready last,
        // because ui() starts from ready and pump() returns at once on a connection that is not
        // active.
        headlessUseMemoryPeer(server.f.bytes.data(), server.f.bytes.size());
        session.connectionSocket = platSocketOpen();
        session.viewerPage = ViewerPage::remoteScreen;
        session.serverMinorVersion = minorVersion;
        session.connectionState = ConnectionState::ready;
    }

    // What the main loop does around a request: the connection is taken first.
    void ui(void (*request)()) {
        // Moves the connection from ready to handlingMessage before the request writes. The tests
        // check afterwards that it is ready again, whether the exchange succeeded or ended without
        // anything being sent.
        advanceConnectionState(ConnectionState::ready, ConnectionState::handlingMessage);
        request();
    }

    // The connection thread's loop until the copy waits for the UI again, or
    // the link has gone; the main loop's part in an update is played too.
    void pump(int maxSteps = 100000) {
        // The bound turns an exchange that would wait forever into a failed test. Normal exchanges
        // leave by one of the returns below.
        for (int i = 0; i < maxSteps; ++i) {
            const ConnectionState state = session.connectionState();
            if (!isActive(state)) return;
            // After a FramebufferUpdate the loop stays in updateComplete until the main loop has
            // taken the picture. No main loop runs here, so without this step a listing or
            // download with an update in its middle would stop.
            if (state == ConnectionState::updateComplete) {
                advanceConnectionState(state, ConnectionState::ready);
                continue;
            }
            const TransferState t = session.transferState();
            // The access check and the upload offer are added by hand to the states that
            // awaitsTransferReply() covers, because pump() must read their answers too.
            const bool waits = awaitsTransferReply(t) || t == TransferState::accessSent ||
                               t == TransferState::uploading;
            // Both conditions are needed. A copy that waits has more to read, and a connection
            // that is not ready is still in the middle of a message. Stopping here leaves a
            // trailing Bell unread for the test's own messageLoopStep().
            if (!waits && state == ConnectionState::ready) return;
            messageLoopStep();
        }
        // Not a fatal assertion, so the expectations after pump() still run and show how far the
        // exchange came.
        ADD_FAILURE() << "the exchange did not end";
    }

    // A fatal end, with its text.
    std::string fatalText() {
        EXPECT_FALSE(isActive(session.connectionState()));
        if (!waitFor([&] { return h->errorsShown() > 0; })) return "(no error page)";
        return h->lastError();
    }

    // Lists whatever lies in the root, so a partial file left under another name would show.
    // Sorted because directory_iterator promises no order.
    std::vector<std::string> localFiles() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The whole folder goes into level 1. Level 0 is where the drive list is asked for.
    void setRemoteFolder(const char* folder) {
        copy.remoteLevel = 1;
        snprintf(copy.remotePath[1], kPathLevelSize, "%s", folder);
    }

    // Fills the record the way the UI would and makes the request. It returns before any reply is
    // read, so a test can look at the state in between or set a cancel before it pumps. Local
    // level 0 puts the file directly into root.
    void beginDownload(uint64_t size = 1000, const char* folder = kFolder,
                       const char* name = kFileName) {
        setRemoteFolder(folder);
        // The name asked of the server and the name used locally are separate fields. Both get the
        // same text here, so a name with a path in it reaches the local side as well.
        snprintf(copy.remoteFileName, kFileNameSize, "%s", name);
        snprintf(copy.targetName, kFileNameSize, "%s", name);
        copy.localLevel = 0;
        copy.transferFileSize = size;
        session.transferState = TransferState::downloadDue;
        ui(startDownload);
    }

    std::string target() const { return root + "/" + kFileName; }

    // The common end of a failed download while the connection lives on: the reason is kept, the
    // failure page is due, the copy is idle again and no local file is open (-1).
    void expectDownloadFailed(TransferError error) {
        EXPECT_EQ(session.transfer.transferError(), error);
        EXPECT_EQ(session.screenState(), ScreenState::downloadFailed);
        EXPECT_EQ(session.transferState(), TransferState::idle);
        EXPECT_EQ(session.transfer.localFile(), -1);
    }

    // Requests the first pass. The second request of a listing goes out from the message loop once
    // the first reply is complete, so both passes need a reply in the script.
    void beginListing(int32_t pageStart = 0, const char* folder = kFolder) {
        setRemoteFolder(folder);
        session.remotePageStart = pageStart;
        session.transferState = TransferState::listingDue;
        ui(requestRemoteListing);
    }

    std::string sourcePath() const { return root + "/source.bin"; }

    // Creates the source file and sends the offer. The file lies in root under its own name,
    // source.bin, so localFiles() is not empty after this call.
    void beginUpload(const std::string& content, const char* folder = "C:\\up\\",
                     const char* name = "up.bin") {
        writeFile(sourcePath(), content);
        snprintf(copy.uploadSourcePath, kLocalPathSize, "%s", sourcePath().c_str());
        setRemoteFolder(folder);
        snprintf(copy.targetName, kFileNameSize, "%s", name);
        session.transferState = TransferState::uploadDue;
        ui(startUpload);
    }
};

// Kind 1 with param 1 asks for a directory; the same kind with param 2 and no path asks for the
// drives. The path goes without a terminating NUL.
std::string directoryRequest(const std::string& path, uint32_t size = 0) {
    return Messages().msg(1, 1, size, path).bytes();
}

// ---------------------------------------------------------------- access check

TEST_F(TransferProtocol, AccessCheckAndLibvncServersOwnRequest) {
    // The two requests differ in the param: 0 is the protocol's own check, 1 is the form
    // libvncserver answers. The probe goes out after a refusal from a server of version 3.6 and
    // not from 3.8.
    const std::string check = Messages().msg(7, 0, 0).bytes();
    const std::string probe = Messages().msg(7, 1, 0).bytes();
    // sent holds everything expected on the wire, so a probe sent without need fails the case just
    // as a missing one does. granted and dialect differ where a plain refusal and a plain grant
    // both leave the dialect at 0.
    struct Case {
        const char* what;
        Messages server;
        int minor;
        std::string sent;
        int granted;
        int dialect;
    } cases[] = {
        {"grant", Messages().msg(kAbort, 0, 0), 8, check, 1, 0},
        {"any size but the refusal grants", Messages().msg(kAbort, 0, 12345), 6, check, 1, 0},
        {"refusal from 3.8: no probe", Messages().msg(kAbort, 0, kRefused), 8, check, 0, 0},
        {"refusal from 3.6, libvncserver grants its own request",
         Messages().msg(kAbort, 0, kRefused).msg(kLibvncGrant, 0, 1), 6, check + probe, 1, 1},
        {"refusal from 3.6, the probe refused too",
         Messages().msg(kAbort, 0, kRefused).msg(kAbort, 0, kRefused), 6, check + probe, 0, 0},
        {"refusal from 3.6, kind 14 refusing",
         Messages().msg(kAbort, 0, kRefused).msg(kLibvncGrant, 0, kRefused), 6, check + probe, 0,
         0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        resetTransferProtocol();
        resetOutgoingHeader();
        c.server.bell(); // the stream stays in step after the answer
        connect(c.server, c.minor);
        session.transferState = TransferState::accessDue;
        ui(requestTransferAccess);
        // When a probe goes out the state stays accessSent, so this reads the second answer too.
        // It stops at accessAnswered with the Bell unread.
        pump();
        EXPECT_EQ(session.transferState(), TransferState::accessAnswered);
        EXPECT_EQ(session.transfer.accessGranted(), c.granted);
        EXPECT_EQ(session.transfer.libvncDialect(), c.dialect);
        // The tick is nonzero while a probe is awaited. Back at 0, a later kind 14 counts as an
        // unknown message again.
        EXPECT_EQ(session.transfer.accessProbeTick(), 0u);
        EXPECT_EQ(hex(sentBytes()), hex(c.sent));
        // Reads the Bell. If an answer had been consumed with the wrong length, this step would
        // end the connection with an error.
        messageLoopStep();
        EXPECT_EQ(session.connectionState(), ConnectionState::ready);
        EXPECT_EQ(h->errorsShown(), 0);
    }
}

TEST_F(TransferProtocol, ProbeAnswerAfterTheUiGaveUpIsIgnored) {
    // Version 6 is needed to bring the probe out. The Bell stands behind the late answer to show
    // that the answer was read whole.
    connect(Messages().msg(kAbort, 0, kRefused).msg(kLibvncGrant, 0, 1).bell(), 6);
    session.transferState = TransferState::accessDue;
    ui(requestTransferAccess);
    messageLoopStep(); // the refusal: the probe goes out and the check still waits
    EXPECT_EQ(session.transferState(), TransferState::accessSent);
    EXPECT_NE(session.transfer.accessProbeTick(), 0u);
    // The UI's two seconds are over.
    TransferState waiting = TransferState::accessSent;
    // Plays the UI's timeout: the change is made only if the check is still waiting, so an answer
    // that arrived first would win. The probe tick is left set, which is what lets the late answer
    // be recognised.
    ASSERT_TRUE(session.transferState.value.compare_exchange_strong(waiting,
                                                                    TransferState::accessAnswered));
    session.transferState = TransferState::idle; // the refusal page
    messageLoopStep();                           // kind 14, late
    messageLoopStep();                           // the Bell
    EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    // The late grant must change neither field, since the user has already been shown the refusal.
    EXPECT_EQ(session.transfer.accessGranted(), 0);
    EXPECT_EQ(session.transfer.libvncDialect(), 0);
    EXPECT_EQ(h->errorsShown(), 0);
}

TEST_F(TransferProtocol, NewAccessCheckAwaitsNoEarlierProbe) {
    // One message and no more: the probe this refusal triggers stays open, and its tick is still
    // set when the next check begins.
    connect(Messages().msg(kAbort, 0, kRefused), 6);
    session.transferState = TransferState::accessDue;
    ui(requestTransferAccess);
    messageLoopStep(); // the refusal; the probe goes out and is never answered
    TransferState waiting = TransferState::accessSent;
    ASSERT_TRUE(session.transferState.value.compare_exchange_strong(waiting,
                                                                    TransferState::accessAnswered));
    // The next copy, on a server that grants.
    connect(Messages().msg(kAbort, 0, 0), 6);
    session.transferState = TransferState::accessDue;
    ui(requestTransferAccess);
    // With the old probe still counted as open, this plain grant could be taken for the answer to
    // it. The new check has to start without it.
    pump();
    EXPECT_EQ(session.transferState(), TransferState::accessAnswered);
    EXPECT_EQ(session.transfer.accessGranted(), 1);
}

// ---------------------------------------------------------------- listings

TEST_F(TransferProtocol, DriveListTakesWholeRecordsAndNamesTheirTypes) {
    // The literal needs its length because of the NULs inside: seven records of four bytes make
    // 28, and the "I" adds a 29th byte. 29 / 4 leaves seven whole records and one byte over.
    const std::string drives = std::string("A:f\0b:f\0D:f\0E:c\0F:l\0G:n\0H:x\0", 28) + "I";
    connect(Messages().msg(kDirectoryData, 3, 0, drives));
    session.remotePageStart = 0;
    copy.remoteLevel = 0;
    session.transferState = TransferState::listingDue;
    ui(requestRemoteListing);
    EXPECT_EQ(session.transferState(), TransferState::drivesRequested);
    pump();
    // The drive request has param 2 and no path; a single request is enough, unlike the two passes
    // of a directory.
    EXPECT_EQ(hex(sentBytes()), hex(Messages().msg(1, 2, 0).bytes()));
    EXPECT_EQ(session.transferState(), TransferState::listingReceived);
    // The type letter decides the text, and for 'f' the drive letter does too: A and b, in either
    // case, are floppy disks while D is a removable disk. An unlisted letter such as 'x' gives the
    // unknown device.
    const char* names[] = {"A:  (Floppy disk)",   "b:  (Floppy disk)", "D:  (Removable disk)",
                           "E:  (CDRom)",         "F:  (Local disk)",  "G:  (Network drive)",
                           "H:  (Unknown device)"};
    ASSERT_EQ(copy.remoteCount, 7); // the stray eighth byte makes no record
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(rowName(row), names[row]);
        EXPECT_EQ(copy.remoteEntries[row].entryKind, EntryKind::drive);
    }
    EXPECT_EQ(rowName(7), "");
}

TEST_F(TransferProtocol, DriveListOfLibvncServer) {
    // Twelve header bytes and five of data: one record "C:l" with its NUL and a further NUL that
    // makes no record. The literal is split after \x05 because a C directly behind it would be
    // read as another hex digit.
    connect(Messages().raw(std::string("\x07\x02\x03\x00\0\0\0\0\0\0\0\x05"
                                       "C:l\0\0",
                                       17)));
    session.transferState = TransferState::listingDue;
    // The new list has one drive, so row 1 has to be cleared by the client and not merely left out
    // of the count.
    copy.remoteEntries[1].entryName[0] = 'x'; // a row of the last listing
    ui(requestRemoteListing);
    pump();
    EXPECT_EQ(copy.remoteCount, 1);
    EXPECT_EQ(rowName(0), "C:  (Local disk)");
    EXPECT_EQ(rowName(1), "");
}

// The server's reply to one directory request, in the protocol's own dialect.
Messages& directory(Messages& m, int dirs, int files, bool dotEntries = false) {
    // Files are sent before directories, so the order the tests expect must come from the client.
    // Sizes differ by file: file3 has 300 bytes.
    m.listHeader();
    if (dotEntries) m.entry(".", true).entry("..", true);
    for (int i = 1; i <= files; ++i) // files and directories interleaved, files first
        m.entry("file" + std::to_string(i), false, 100u * i);
    for (int i = 1; i <= dirs; ++i)
        m.entry("dir" + std::to_string(i), true, 4096);
    return m.listEnd();
}

TEST_F(TransferProtocol, DirectoryListsDirectoriesFirstAndThenFilesPagedFromPageStart) {
    struct Case {
        const char* what;
        int dirs, files;
        bool dotEntries;
        int32_t pageStart;
        int32_t count;
        std::vector<std::string> rows;
    } cases[] = {
        {"20 directories and 10 files from row 14",
         20,
         10,
         false,
         14,
         16,
         {"dir15", "dir16", "dir17", "dir18", "dir19", "dir20", "file1", "file2", "file3", "file4",
          "file5", "file6", "file7", "file8"}},
        {"first page", 2, 3, true, 0, 5, {"dir1", "dir2", "file1", "file2", "file3"}},
        {"only . and ..", 0, 0, true, 0, 0, {}},
        {"page start beyond the end", 1, 1, false, 14, -12, {}},
    };
    // The count can go below zero: two entries and a page start of 14 give -12, with every row
    // empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        resetOutgoingHeader();
        copy = CopyRecord{};
        Messages server;
        // The same reply twice, because the client asks for the directory twice: one pass collects
        // the directories, the next the files. That way directories come first without the whole
        // list being held.
        directory(server, c.dirs, c.files, c.dotEntries);
        directory(server, c.dirs, c.files, c.dotEntries);
        connect(server);
        beginListing(c.pageStart);
        EXPECT_EQ(session.transferState(), TransferState::directoriesRequested);
        pump();
        EXPECT_EQ(session.transferState(), TransferState::listingReceived);
        // Both passes send the same bytes; what is kept from each reply depends on the client's
        // state alone.
        EXPECT_EQ(hex(sentBytes()), hex(directoryRequest(kFolder) + directoryRequest(kFolder)));
        EXPECT_EQ(copy.remoteCount, c.count);
        // Rows past the expected ones are checked too and must be empty.
        for (int row = 0; row < kBrowserRows; ++row) {
            const std::string want = row < static_cast<int>(c.rows.size()) ? c.rows[row] : "";
            EXPECT_EQ(rowName(row), want) << "row " << row;
        }
        EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    }
}

TEST_F(TransferProtocol, RowsKeepKindAndSize) {
    Messages server;
    // The reply is given once for each pass. The entry that a pass does not want must still be
    // read in full.
    server.listHeader().entry("sub", true, 4096).entry("a.txt", false, 77).listEnd();
    server.listHeader().entry("sub", true, 4096).entry("a.txt", false, 77).listEnd();
    connect(server);
    beginListing();
    pump();
    ASSERT_EQ(copy.remoteCount, 2);
    EXPECT_EQ(copy.remoteEntries[0].entryKind, EntryKind::directory);
    EXPECT_EQ(copy.remoteEntries[1].entryKind, EntryKind::file);
    EXPECT_EQ(copy.remoteEntries[1].sizeLow, 77u);
    EXPECT_EQ(copy.remoteEntries[1].sizeHigh, 0u);
}

TEST_F(TransferProtocol, EmptyDirectoryAnswersWithALengthZeroHeader) {
    // A header of length 0 is the whole reply: no entries and no list end follow. Two are needed,
    // one for each pass.
    connect(Messages().listHeader(0).listHeader(0));
    copy.remoteEntries[0].entryName[0] = 'x';
    beginListing();
    pump();
    EXPECT_EQ(session.transferState(), TransferState::listingReceived);
    EXPECT_EQ(copy.remoteCount, 0);
    EXPECT_EQ(rowName(0), "");
}

TEST_F(TransferProtocol, HostileNamesAreStoredCutAndAsSent) {
    // Longer than a row can hold, so the stored name is cut at kListedNameLimit.
    const std::string longName(300, 'n');
    // Appended below to the 44 fixed bytes of a record, whose two closing NULs are cut off, so
    // nothing but the message length ends this name.
    const std::string unterminated = "open";
    Messages server;
    for (int pass = 0; pass < 2; ++pass) {
        server.listHeader();
        server.entry(longName, false, 1);
        server.entry("..\\..\\evil.txt", false, 2);
        server.entry("a/b", false, 3);
        server.entry("\\abs.txt", false, 4);
        // Marked as a file, this one gets a row. The directories "." and ".." are left out of a
        // listing.
        server.entry("..", false, 5); // a file named ".." in a hostile listing
        server.msg(kDirectoryData, 1, 0, std::string(44, '\0')); // no name: no row
        // Shorter than the fixed part of a record. Read as one, its first bytes would carry the
        // directory flag 0x10, so the record has to be dropped for its length.
        server.msg(kDirectoryData, 1, 0, std::string(10, '\x10'));
        // The name runs to the end of the record: it is read only that far.
        server.msg(kDirectoryData, 1, 0, findRecord("", false, 6).substr(0, 44) + unterminated);
        server.listEnd();
    }
    connect(server);
    beginListing();
    pump();
    // Eight records were sent in each pass; the one without a name and the one of ten bytes make
    // no row. Names with separators are listed as sent, and it is the download that refuses to
    // create a local file from them.
    ASSERT_EQ(copy.remoteCount, 6);
    EXPECT_EQ(rowName(0), std::string(kListedNameLimit, 'n'));
    EXPECT_EQ(rowName(1), "..\\..\\evil.txt");
    EXPECT_EQ(rowName(2), "a/b");
    EXPECT_EQ(rowName(3), "\\abs.txt");
    EXPECT_EQ(rowName(4), "..");
    EXPECT_EQ(rowName(5), unterminated);
    EXPECT_EQ(copy.remoteEntries[5].sizeLow, 6u);
}

TEST_F(TransferProtocol, LibvncListingEchoesThePathAndMayBeInterruptedByAnUpdate) {
    // The transcript of x11vnc listing C:\<R>\nested\, both passes.
    const std::string path = "C:\\ft-folder\\nested\\";
    // Checks the typed path against the length byte of the transcript: 3 + 10 + 7 = 20 characters,
    // counting the separators.
    ASSERT_EQ(path.size(), 0x14u);
    Messages server;
    for (int pass = 0; pass < 2; ++pass) {
        // The echo takes the place of the header of length 1. It must equal the requested path,
        // and it is what tells the client which dialect the server speaks.
        server.msg(kDirectoryData, 1, 0, path); // the echo
        server.entry("sub2", true, 4096);
        server.update(); // an update that was outstanding when the copy began
        server.entry("back\\slash.txt", false, 2);
        server.bell();
        server.entry("..", true, 4096);
        // 1073741824 is the low 32 bits of 5 GiB: 5368709120 - 4294967296.
        server.entry("sparse5G.bin", false, 1073741824);
        server.listEnd();
    }
    connect(server, 6);
    beginListing(0, path.c_str());
    pump();
    EXPECT_EQ(h->errorsShown(), 0);
    EXPECT_EQ(session.transferState(), TransferState::listingReceived);
    // No access check ran in this test, so the dialect was learnt from the echoed path alone.
    EXPECT_EQ(session.transfer.libvncDialect(), 1);
    EXPECT_EQ(hex(sentBytes()), hex(directoryRequest(path) + directoryRequest(path)));
    ASSERT_EQ(copy.remoteCount, 3);
    EXPECT_EQ(rowName(0), "sub2");
    EXPECT_EQ(rowName(1), "back\\slash.txt");
    EXPECT_EQ(rowName(2), "sparse5G.bin");
    EXPECT_EQ(copy.remoteEntries[2].sizeLow, 1073741824u);
}

// One request is enough here, as only files matter. The comparison is by whole name and exact
// case: "UP.BIN" and "up.bi" do not match, and neither does the directory "sub".
TEST_F(TransferProtocol, ExistenceCheckComparesFilesWithTheTargetName) {
    struct Case {
        const char* target;
        int16_t exists;
    } cases[] = {{"up.bin", 1}, {"UP.BIN", 0}, {"sub", 0}, {"up.bi", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        fresh();
        resetOutgoingHeader();
        copy = CopyRecord{};
        connect(Messages()
                    .listHeader()
                    .entry("sub", true)
                    .entry("up.bin", false, 9)
                    .entry("other", false)
                    .listEnd());
        setRemoteFolder("C:\\up\\");
        snprintf(copy.targetName, kFileNameSize, "%s", c.target);
        // Starting from 1 shows that the check clears the old result before a target that is not
        // there is reported as 0.
        session.transfer.targetExists = 1; // left from the last check
        session.transferState = TransferState::idle;
        ui(requestExistenceCheck);
        EXPECT_EQ(session.transferState(), TransferState::existenceCheck);
        pump();
        EXPECT_EQ(session.transferState(), TransferState::existenceChecked);
        EXPECT_EQ(session.transfer.targetExists(), c.exists);
        EXPECT_EQ(hex(sentBytes()), hex(directoryRequest("C:\\up\\")));
        // The two files are counted, the directory is not.
        EXPECT_EQ(copy.remoteCount, 2);
    }
}

// ---------------------------------------------------------------- downloads

std::string downloadRequest(const std::string& path = kDownloadPath, uint32_t size = 0) {
    // Kind 3 with the full remote path. The size is a parameter because the client does not reset
    // that field, as a test below shows.
    return Messages().msg(3, 0, size, path).bytes();
}
// The client's answer to a file header. It repeats the file's size, and packets are acknowledged
// separately with kind 5.
std::string headerAck(uint32_t size) {
    return Messages().msg(4, 0, size).bytes();
}

TEST_F(TransferProtocol, EmptyFileIsCreatedWithoutAskingTheServer) {
    writeFile(target(), "old content");
    connect(Messages());
    // Size 0 is settled within the request itself, so there is nothing to pump, and the old
    // content must be replaced by an empty file.
    beginDownload(0);
    EXPECT_EQ(headlessSentCount(), 0u);
    EXPECT_EQ(session.transferState(), TransferState::idle);
    EXPECT_EQ(session.screenState(), ScreenState::downloadDone);
    EXPECT_EQ(session.transfer.transferError(), TransferError::none);
    EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    EXPECT_EQ(readFile(target()), "");
    // Together with the line above this proves that the file exists and is empty, and that nothing
    // else was left beside it.
    EXPECT_EQ(localFiles(), std::vector<std::string>{kFileName});
}

TEST_F(TransferProtocol, DownloadAcknowledgesEveryEleventhPacket) {
    struct Case {
        int packets;
        // One acknowledgement for each full eleven packets: 21 / 11 gives 1, 22 / 11 gives 2, and
        // the packets after the last full eleven go without one.
        int acks;
    } cases[] = {{1, 0}, {10, 0}, {11, 1}, {21, 1}, {22, 2}, {23, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packets);
        fresh();
        resetOutgoingHeader();
        // Files outlive fresh(), so the file of the case before is removed and the content checked
        // below can come only from this one.
        std::filesystem::remove(target());
        const uint32_t size = 10u * static_cast<uint32_t>(c.packets);
        // The header's data is neither the path nor a path with a time, so it is skipped and the
        // server is still taken for one of the protocol's own dialect.
        connect(Messages().msg(kFileHeader, 0, size, "ignored").packets(c.packets).endOfFile());
        beginDownload(size);
        EXPECT_EQ(session.transferState(), TransferState::downloading);
        pump();
        EXPECT_EQ(hex(sentBytes()),
                  hex(downloadRequest() + headerAck(size) + Messages().acks(c.acks).bytes()));
        EXPECT_EQ(session.screenState(), ScreenState::downloadDone);
        EXPECT_EQ(session.transfer.transferError(), TransferError::none);
        EXPECT_EQ(session.transfer.transferredBytes(), size);
        std::string want;
        for (int i = 0; i < c.packets; ++i)
            want += std::string(10, static_cast<char>('a' + i % 26));
        EXPECT_EQ(readFile(target()), want);
        EXPECT_EQ(localFiles(), std::vector<std::string>{kFileName});
        EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    }
}

TEST_F(TransferProtocol, CompressedAndRawPacketsMix) {
    // 16384 bytes is the most a packet may inflate to. This one meets the limit exactly, and the
    // case with 20000 bytes further down fails.
    const std::string text(16384, 't');
    // The announced size counts the bytes written to the file, after inflating: 16384 + 3.
    connect(Messages().msg(kFileHeader, 0, 16384 + 3).zpacket(text).packet("raw").endOfFile());
    beginDownload(16384 + 3);
    pump();
    EXPECT_EQ(session.screenState(), ScreenState::downloadDone);
    EXPECT_EQ(readFile(target()), text + "raw");
}

TEST_F(TransferProtocol, DownloadRequestKeepsTheSizeTheMessageBeforeSet) {
    // After a download of 1 byte the header acknowledgement has left size 1.
    connect(Messages()
                .msg(kFileHeader, 0, 1)
                .packet("x")
                .endOfFile()
                .msg(kFileHeader, 0, 2)
                .packet("yz")
                .endOfFile());
    beginDownload(1);
    pump();
    std::filesystem::remove(target());
    beginDownload(2);
    pump();
    // The first request carries 0 because SetUp reset the header. Its acknowledgement then sets 1,
    // and the second request sends that 1 again. Neither file reaches eleven packets, so no kind 5
    // appears.
    EXPECT_EQ(hex(sentBytes()), hex(downloadRequest() + headerAck(1) +
                                    downloadRequest(kDownloadPath, 1) + headerAck(2)));
    EXPECT_EQ(readFile(target()), "yz");
}

// Every failed end: the partial file goes and a file already at the target stays.
TEST_F(TransferProtocol, FailedDownloadsLeaveTheTargetAsItWas) {
    struct Case {
        const char* what;
        Messages server;
        uint32_t size;
        TransferError error;
        // -1 means that not even the header is acknowledged, as when the server could not open the
        // file; 0 means the header's acknowledgement and nothing after it.
        int acks; // after the header acknowledgement
    } cases[] = {
        {"file cannot be opened", Messages().msg(kFileHeader, 0, kRefused, kDownloadPath), 10,
         TransferError::remoteFileUnavailable, -1},
        {"inflates beyond 16384 bytes",
         Messages()
             .msg(kFileHeader, 0, 20010)
             .packet("0123456789")
             .zpacket(std::string(20000, 'z'))
             .packet("more")
             .endOfFile(),
         20010, TransferError::inflateFailed, 0},
        {"not zlib data",
         Messages().msg(kFileHeader, 0, 10).msg(kFileData, 0, 1, "garbage").endOfFile(), 10,
         TransferError::inflateFailed, 0},
        {"more than announced", Messages().msg(kFileHeader, 0, 15).packets(2).endOfFile(), 15,
         TransferError::localWriteFailed, 0},
        {"server abort at once", Messages().msg(kFileHeader, 0, 100).serverAbort(), 100,
         TransferError::serverAborted, 0},
        {"server abort after a packet",
         Messages().msg(kFileHeader, 0, 500).packets(1).serverAbort(), 500,
         TransferError::serverAborted, 0},
        {"server abort at the eleventh packet",
         Messages().msg(kFileHeader, 0, 500).packets(11).serverAbort(), 500,
         TransferError::serverAborted, 1},
        {"server abort after 21 packets",
         Messages().msg(kFileHeader, 0, 500).packets(21).serverAbort(), 500,
         TransferError::serverAborted, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        resetOutgoingHeader();
        // The content arrives in a separate partial file, so the one already at the target must
        // survive each of these ends unchanged.
        writeFile(target(), "precious");
        c.server.bell();
        connect(c.server);
        beginDownload(c.size);
        // A failure on the client's side does not stop the reading: after the bad packet the rest
        // is taken off the stream up to the server's end message, and only then is the copy idle.
        // The page gets the first error.
        pump();
        expectDownloadFailed(c.error);
        std::string sent = downloadRequest();
        if (c.acks >= 0) sent += headerAck(c.size) + Messages().acks(c.acks).bytes();
        // Also shows that no abort is sent for a failure before the eleventh packet.
        EXPECT_EQ(hex(sentBytes()), hex(sent));
        EXPECT_EQ(readFile(target()), "precious");
        // The partial file would be a second name in this list.
        EXPECT_EQ(localFiles(), std::vector<std::string>{kFileName});
        messageLoopStep(); // the Bell: the stream is in step
        EXPECT_EQ(session.connectionState(), ConnectionState::ready);
        EXPECT_EQ(h->errorsShown(), 0);
    }
}

TEST_F(TransferProtocol, DropInTheMiddleOfAFileRemovesThePartialFile) {
    writeFile(target(), "precious");
    // The header promises 100 bytes and three packets bring 30, after which the script has no
    // more.
    connect(Messages().msg(kFileHeader, 0, 100).packets(3)); // then the server is gone
    beginDownload(100);
    pump();
    EXPECT_EQ(fatalText(), "Failed when receiving.");
    // With the link gone the state is none, not the idle that a failed copy on a living connection
    // ends in. No failure page is due; the connection's own error is shown.
    EXPECT_EQ(session.transferState(), TransferState::none);
    EXPECT_EQ(session.transfer.localFile(), -1);
    EXPECT_EQ(readFile(target()), "precious");
    EXPECT_EQ(localFiles(), std::vector<std::string>{kFileName});
}

TEST_F(TransferProtocol, UpdatesBetweenPacketsAreHandledAndTheDownloadGoesOn) {
    // Other messages stand before the first packet, between the packets and before the end. Each
    // must be handled as usual without counting as part of the file.
    connect(Messages()
                .msg(kFileHeader, 0, 20)
                .update()
                .packet("0123456789")
                .bell()
                .packet("abcdefghij")
                .update()
                .endOfFile());
    beginDownload(20);
    pump();
    EXPECT_EQ(h->errorsShown(), 0);
    EXPECT_EQ(session.screenState(), ScreenState::downloadDone);
    EXPECT_EQ(readFile(target()), "0123456789abcdefghij");
}

TEST_F(TransferProtocol, CancelAbortsAtTheEleventhPacketAndWaitsForTheServer) {
    struct Case {
        const char* what;
        // Kept apart from the fixed beginning, because the bytes after the abort are what differs:
        // the server may stop at once or have the whole rest under way.
        Messages rest; // after the abort
    } cases[] = {
        {"server answers the abort", Messages().packets(2).serverAbort()},
        {"server sends the rest, then the end", Messages().packets(30).endOfFile()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        resetOutgoingHeader();
        resetTransferProtocol();
        writeFile(target(), "precious");
        // The cancel is noticed at the eleventh packet: 8 more come first.
        Messages full = Messages().msg(kFileHeader, 0, 1000).packets(11);
        // The Bell follows whichever end the server chose, so the drain has to stop exactly there.
        full.raw(c.rest.bytes()).bell();
        connect(full);
        beginDownload(1000);
        for (int i = 0; i < 4; ++i)
            messageLoopStep(); // the header and three packets
        // Three packets of ten bytes. The figure is fixed here so that the later check can tell
        // whether anything more was written.
        EXPECT_EQ(session.transfer.transferredBytes(), 30);
        session.transfer.transferError = TransferError::downloadCancelled; // the page's Cancel
        // Reads packets 4 to 11 without writing them, sends the cancel at the eleventh, and then
        // drains until the server's abort or end.
        pump();
        expectDownloadFailed(TransferError::downloadCancelled);
        EXPECT_EQ(session.transfer.transferredBytes(), 30); // nothing written after the cancel
        // At the eleventh packet the cancel takes the place of the acknowledgement: the same kind
        // 5, with size 0xFFFFFFFF where 0 would go on.
        EXPECT_EQ(hex(sentBytes()), hex(downloadRequest() + headerAck(1000) +
                                        Messages().msg(5, 0, kRefused).bytes()));
        EXPECT_EQ(readFile(target()), "precious");
        EXPECT_EQ(localFiles(), std::vector<std::string>{kFileName});
        messageLoopStep();
        EXPECT_EQ(session.connectionState(), ConnectionState::ready);
        EXPECT_EQ(h->errorsShown(), 0);
    }
}

// libvncserver's download, from its transcript: the header names the path
// and its time, then four bytes outside any message.
TEST_F(TransferProtocol, LibvncDownloadReadsTheSizesHighHalf) {
    const char* folder = "C:\\ft-folder\\files\\";
    const std::string path = std::string(folder) + "one.bin";
    // Checks the path against the transcript's length: 3 + 10 + 6 + 7 = 26.
    ASSERT_EQ(path.size(), 0x1au);
    // The header's length covers the path, the comma and the time but not the four bytes after it.
    // Left unread, the first of them would be taken for the type of the next message.
    connect(Messages()
                .msg(kFileHeader, 0, 1, path + ",12/18/2026 18:49")
                .raw(std::string(4, '\0'))
                .packet("1")
                .endOfFile()
                .bell());
    session.transfer.libvncDialect = 1;
    beginDownload(1, folder, "one.bin");
    pump();
    EXPECT_EQ(session.screenState(), ScreenState::downloadDone);
    EXPECT_EQ(hex(sentBytes()), hex(downloadRequest(path) + headerAck(1)));
    EXPECT_EQ(readFile(root + "/one.bin"), "1");
    messageLoopStep();
    EXPECT_EQ(h->errorsShown(), 0);
}

// The dialect is not set beforehand. The requested path followed by a comma in the header is
// enough to recognise it, and that has to happen before the next read so that the four extra bytes
// are taken with the header.
TEST_F(TransferProtocol, LibvncHeaderConfirmsTheDialectByItself) {
    connect(Messages()
                .msg(kFileHeader, 0, 2, kDownloadPath + ",01/02/2026 03:04")
                .raw(std::string(4, '\0'))
                .packet("ab")
                .endOfFile());
    beginDownload(2);
    pump();
    EXPECT_EQ(session.transfer.libvncDialect(), 1);
    EXPECT_EQ(readFile(target()), "ab");
}

TEST_F(TransferProtocol, LibvncCancelSendsItsAbortAndAMarkerAndDrainsToTheMarker) {
    // The reply to a drive list request, the same 17 bytes as in the drive list test above. In a
    // drain it serves as a mark, because nothing else in a download looks like it.
    const std::string marker = std::string("\x07\x02\x03\x00\0\0\0\0\0\0\0\x05"
                                           "C:l\0\0",
                                           17);
    writeFile(target(), "precious");
    // After the cancel come four more packets, an end and a refusing abort. None of them may
    // finish the drain: the client goes on to the marker, and stopping earlier would leave the
    // marker's reply to hit an idle copy.
    connect(Messages()
                .msg(kFileHeader, 0, 100000, kDownloadPath + ",12/18/2026 18:49")
                .raw(std::string(4, '\0'))
                .packets(11)
                .packets(4)
                .endOfFile()
                .msg(kAbort, 0, kRefused)
                .raw(marker)
                .bell());
    session.transfer.libvncDialect = 1;
    beginDownload(100000);
    messageLoopStep(); // the header
    messageLoopStep(); // the first packet
    session.transfer.transferError = TransferError::downloadCancelled;
    pump();
    expectDownloadFailed(TransferError::downloadCancelled);
    // This dialect is cancelled with kind 7, followed at once by a drive list request whose reply
    // will be the marker. No packet acknowledgement is sent at all.
    EXPECT_EQ(hex(sentBytes()), hex(downloadRequest() + headerAck(100000) +
                                    Messages().msg(7, 0, 0).msg(1, 2, 0).bytes()));
    EXPECT_EQ(readFile(target()), "precious");
    EXPECT_EQ(localFiles(), std::vector<std::string>{kFileName});
    messageLoopStep(); // the Bell after the marker's reply
    EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    EXPECT_EQ(h->errorsShown(), 0);
}

// The local file is opened before anything is sent, so a name or folder that cannot be used costs
// the server nothing and leaves the connection ready.
TEST_F(TransferProtocol, LocalFileThatCannotBeCreatedEndsBeforeTheRequest) {
    struct Case {
        const char* what;
        const char* name;
    } cases[] = {{"parent path in the name", "..\\..\\x"},
                 {"separator", "a/b"},
                 {"dot dot", ".."},
                 {"empty", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        connect(Messages());
        // The size is not 0, so the shortcut for empty files is not what keeps the request from
        // being sent.
        beginDownload(10, kFolder, c.name);
        EXPECT_EQ(headlessSentCount(), 0u);
        expectDownloadFailed(TransferError::localCreateFailed);
        EXPECT_EQ(session.connectionState(), ConnectionState::ready);
        EXPECT_TRUE(localFiles().empty());
    }
    // A folder that is gone.
    fresh();
    connect(Messages());
    // Level 1 of the local path is used this time, and it names a folder that does not exist under
    // root.
    copy.localLevel = 1;
    snprintf(copy.localPath[1], kPathLevelSize, "missing/");
    setRemoteFolder(kFolder);
    snprintf(copy.remoteFileName, kFileNameSize, "%s", kFileName);
    snprintf(copy.targetName, kFileNameSize, "%s", kFileName);
    copy.transferFileSize = 10;
    session.transferState = TransferState::downloadDue;
    ui(startDownload);
    EXPECT_EQ(headlessSentCount(), 0u);
    expectDownloadFailed(TransferError::localCreateFailed);
}

// ---------------------------------------------------------------- uploads

std::string blocks(const std::string& content) {
    // The data messages expected for a content: 10000 bytes give 4096, 4096 and 1808, 8192 give
    // two full blocks, and empty content gives none.
    Messages m;
    for (size_t at = 0; at < content.size(); at += 4096)
        m.msg(5, 0, 0, content.substr(at, 4096));
    return m.bytes();
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    // i * 7 repeats every 256 bytes and so would be the same in each block of 4096. Adding the
    // block's number makes the blocks differ, so a repeated or swapped one is noticed.
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + i / 4096);
    return s;
}

TEST_F(TransferProtocol, UploadSendsBlocksOfAtMost4096AndThenItsEnd) {
    const std::string offerPath = "C:\\up\\up.bin";
    // Nothing, the smallest, exactly one block, exactly two, and two with a rest. An empty upload
    // still goes to the server as an offer and an end, unlike an empty download.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{8192}, size_t{10000}}) {
        SCOPED_TRACE(size);
        fresh();
        resetOutgoingHeader();
        const std::string content = pattern(size);
        // A size other than the refusal together with a length above 0 accepts the offer.
        connect(Messages().msg(kUploadAnswer, 0, 0, offerPath + '\0').bell());
        beginUpload(content);
        // Until the answer is read nothing but the offer has gone out; the blocks and the end
        // message follow within pump().
        EXPECT_EQ(session.transferState(), TransferState::uploading);
        pump();
        // No empty data message at a multiple of 4096.
        EXPECT_EQ(hex(sentBytes()),
                  hex(Messages().msg(8, 0, static_cast<uint32_t>(size), offerPath).bytes() +
                      blocks(content) + Messages().msg(6, 0, 0).bytes()));
        EXPECT_EQ(session.screenState(), ScreenState::uploadDone);
        EXPECT_EQ(session.transferState(), TransferState::idle);
        EXPECT_EQ(session.transfer.transferredBytes(), static_cast<int64_t>(size));
        EXPECT_EQ(session.transfer.localFile(), -1);
        messageLoopStep();
        EXPECT_EQ(session.connectionState(), ConnectionState::ready);
        EXPECT_EQ(h->errorsShown(), 0);
    }
}

// Either sign is enough to refuse: no data in the answer even though the size is valid, or the
// refusing size even though the path is there.
TEST_F(TransferProtocol, UploadAnswerRefuses) {
    const std::string offerPath = "C:\\up\\up.bin";
    struct Case {
        const char* what;
        Messages answer;
    } cases[] = {
        {"length 0 with a valid size", Messages().msg(kUploadAnswer, 0, 0)},
        {"size 0xFFFFFFFF", Messages().msg(kUploadAnswer, 0, kRefused, offerPath + '\0')},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        resetOutgoingHeader();
        c.answer.bell();
        connect(c.answer);
        beginUpload("content");
        pump();
        // Just the offer, with the 7 bytes of "content" as its size: no block, no end and no abort
        // follow a refusal.
        EXPECT_EQ(hex(sentBytes()), hex(Messages().msg(8, 0, 7, offerPath).bytes()));
        EXPECT_EQ(session.transfer.transferError(), TransferError::remoteCreateFailed);
        EXPECT_EQ(session.screenState(), ScreenState::uploadFailed);
        EXPECT_EQ(session.transferState(), TransferState::idle);
        EXPECT_EQ(session.transfer.localFile(), -1);
        messageLoopStep();
        EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    }
}

TEST_F(TransferProtocol, CancelledUploadSendsTheAbort) {
    // A single byte of data makes the answer an acceptance, so the abort below comes from the
    // cancel and not from a refusal.
    connect(Messages().msg(kUploadAnswer, 0, 0, "x"));
    beginUpload(pattern(9000));
    // Set between the offer and its answer. The client looks at it before the first block, so the
    // abort follows the offer directly and no data goes out.
    session.transfer.transferError = TransferError::uploadCancelled;
    pump();
    EXPECT_EQ(hex(sentBytes()), hex(Messages().msg(8, 0, 9000, "C:\\up\\up.bin").bytes() +
                                    Messages().msg(7, 0, 0).bytes()));
    EXPECT_EQ(session.screenState(), ScreenState::uploadFailed);
    EXPECT_EQ(session.transfer.transferError(), TransferError::uploadCancelled);
}

// The source is opened before the offer, so the server is not asked to create a file that could
// not be filled.
TEST_F(TransferProtocol, SourceThatCannotBeOpenedEndsBeforeTheOffer) {
    connect(Messages());
    snprintf(copy.uploadSourcePath, kLocalPathSize, "%s/absent", root.c_str());
    setRemoteFolder("C:\\up\\");
    snprintf(copy.targetName, kFileNameSize, "up.bin");
    session.transferState = TransferState::uploadDue;
    ui(startUpload);
    EXPECT_EQ(headlessSentCount(), 0u);
    EXPECT_EQ(session.transfer.transferError(), TransferError::sourceOpenFailed);
    EXPECT_EQ(session.screenState(), ScreenState::uploadFailed);
    EXPECT_EQ(session.transferState(), TransferState::idle);
    EXPECT_EQ(session.connectionState(), ConnectionState::ready);
}

TEST_F(TransferProtocol, LibvncUploadOfferEndsWithACommaAndTheSizesHighHalf) {
    // The transcript's upload of 10000 bytes to C:\<R>\up\up10000.bin.
    const std::string path = "C:\\ft-folder\\up\\up10000.bin";
    // The transcript's length counts the comma but not the four bytes of the size's high half: 27
    // characters and the comma make 28.
    ASSERT_EQ(path.size() + 1, 0x1cu);
    const std::string content = pattern(10000);
    connect(Messages().msg(kUploadAnswer, 0, 0, path + '\0'));
    session.transfer.libvncDialect = 1;
    beginUpload(content, "C:\\ft-folder\\up\\", "up10000.bin");
    pump();
    // Written out byte by byte, since msg() would count all of the data in the length. 0x2710 is
    // 10000, and the high half after the comma is zero.
    const std::string offer = std::string("\x07\x08\x00\x00\x00\x00\x27\x10\x00\x00\x00\x1c", 12) +
                              path + ',' + std::string(4, '\0');
    EXPECT_EQ(hex(sentBytes()), hex(offer + blocks(content) + Messages().msg(6, 0, 0).bytes()));
    EXPECT_EQ(session.screenState(), ScreenState::uploadDone);
}

// ---------------------------------------------------------------- libvncserver's limits

TEST_F(TransferProtocol, LibvncPathsOf260BytesAreNeverRequested) {
    // 3 + 240 + 1 = 244 bytes, and the name's 16 bring the path to 260, the first length that is
    // refused in this dialect; 259 still fits.
    std::string folder = "C:\\" + std::string(240, 'd') + "\\"; // 244 bytes
    const std::string name(16, 'f');                            // 260 with the folder
    session.transfer.libvncDialect = 1;
    EXPECT_TRUE(remotePathFits(259));
    EXPECT_FALSE(remotePathFits(260));

    connect(Messages());
    session.transfer.libvncDialect = 1;
    // The refusal is made on the client's side but ends like one from the server, with the same
    // error and page.
    beginDownload(10, folder.c_str(), name.c_str());
    EXPECT_EQ(headlessSentCount(), 0u);
    expectDownloadFailed(TransferError::remoteFileUnavailable);
    EXPECT_TRUE(localFiles().empty());

    // Clears the download's error so that the check below sees the one the upload sets.
    session.transfer.transferError = TransferError::none;
    beginUpload("content", folder.c_str(), name.c_str());
    EXPECT_EQ(headlessSentCount(), 0u);
    EXPECT_EQ(session.transfer.transferError(), TransferError::remoteCreateFailed);
    EXPECT_EQ(session.transfer.localFile(), -1);

    const std::string deep = "C:\\" + std::string(255, 'd') + "\\\\"; // 260 bytes
    // A listing that cannot be asked for ends as an empty one: the state is the usual
    // listingReceived, and the old row must be gone.
    copy.remoteEntries[0].entryName[0] = 'x';
    beginListing(0, deep.c_str());
    EXPECT_EQ(headlessSentCount(), 0u);
    EXPECT_EQ(session.transferState(), TransferState::listingReceived);
    EXPECT_EQ(copy.remoteCount, 0);
    EXPECT_EQ(rowName(0), "");
    EXPECT_EQ(session.connectionState(), ConnectionState::ready);

    // In the protocol's own dialect the path is asked for.
    session.transfer.libvncDialect = 0;
    EXPECT_TRUE(remotePathFits(260));
}

TEST_F(TransferProtocol, LibvncAbortAnswerWhileIdleIsIgnoredOnlyInItsDialect) {
    // An abort answer that arrives after its copy has ended. In libvncserver's dialect it is
    // skipped, and the Bell behind it is read normally.
    connect(Messages().msg(kAbort, 0, kRefused).bell());
    session.transfer.libvncDialect = 1;
    session.transferState = TransferState::idle;
    messageLoopStep();
    messageLoopStep();
    EXPECT_EQ(session.connectionState(), ConnectionState::ready);
    EXPECT_EQ(h->errorsShown(), 0);

    // The new session starts with the dialect at 0, where the same message is fatal.
    fresh();
    connect(Messages().msg(kAbort, 0, kRefused));
    session.transferState = TransferState::idle;
    messageLoopStep();
    EXPECT_EQ(fatalText(), "Unexpected file transfer message");
}

// ---------------------------------------------------------------- fatal errors

TEST_F(TransferProtocol, MessagesThatDoNotFitTheCopyEndTheConnectionWithTheirText) {
    struct Case {
        // Not just a label: the loop below looks for "cancel" in it, so renaming a case can change
        // what is run.
        const char* what;
        TransferState state; // set directly; a download is started for real
        Messages server;
        // The exact text of the error page. Which one appears depends on the state as well as the
        // message: the same abort is unexpected in one state and, among list entries, a bad
        // directory reply.
        const char* text;
    } cases[] = {
        {"transfer message with no copy", TransferState::none, Messages().msg(kAbort, 0, 0),
         "Unexpected file transfer message"},
        {"transfer message on a shown page", TransferState::idle,
         Messages().msg(kDirectoryData, 0, 0), "Unexpected file transfer message"},
        {"kind 14 without a probe", TransferState::accessSent, Messages().msg(kLibvncGrant, 0, 1),
         "Unknown file transfer message"},
        {"unknown kind", TransferState::drivesRequested, Messages().msg(3, 0, 0),
         "Unknown file transfer message"},
        {"data packet before the file header", TransferState::downloading, Messages().packet("x"),
         "Unknown file transfer message"},
        {"abort outside a download", TransferState::directoriesRequested, Messages().serverAbort(),
         "Unexpected Transfer abort message"},
        {"abort before the file header", TransferState::downloading, Messages().serverAbort(),
         "Unexpected Transfer abort message"},
        {"abort among the entries", TransferState::filesRequested,
         Messages().listHeader().entry("a", false).serverAbort(),
         "Unexpected data while reading remote directory"},
        {"abort to the upload offer", TransferState::uploading, Messages().serverAbort(),
         "Unexpected Transfer abort message"},
        {"abort to the drive request", TransferState::drivesRequested, Messages().serverAbort(),
         "Unexpected Transfer abort message"},
        {"drive list to a directory request", TransferState::directoriesRequested,
         Messages().msg(kDirectoryData, 3, 0, "C:l\0"), "Unexpected remote drive list"},
        {"drive list to an upload", TransferState::uploading, Messages().msg(kDirectoryData, 3, 0),
         "Unexpected remote drive list"},
        {"directory list to the drive request", TransferState::drivesRequested,
         Messages().listHeader(), "Unexpected remote directory list"},
        {"directory list to the access check", TransferState::accessSent,
         Messages().msg(kDirectoryData, 2, 0), "Unexpected remote directory list"},
        {"list end as the first reply", TransferState::directoriesRequested, Messages().listEnd(),
         "Unknown directory data received"},
        {"param 4 as the first reply", TransferState::existenceCheck,
         Messages().msg(kDirectoryData, 4, 0), "Unknown directory data received"},
        {"param 0 to the drive request", TransferState::drivesRequested,
         Messages().msg(kDirectoryData, 0, 0), "Unknown directory data received"},
        {"list header of length 2", TransferState::directoriesRequested,
         Messages().msg(kDirectoryData, 1, 0, "xy"),
         "Unexpected data while reading remote directory"},
        {"list header of another path", TransferState::filesRequested,
         Messages().msg(kDirectoryData, 1, 0, "C:\\other\\"),
         "Unexpected data while reading remote directory"},
        {"other kind among the entries", TransferState::directoriesRequested,
         Messages().listHeader().msg(kFileHeader, 0, 0),
         "Unexpected data while reading remote directory"},
        {"param 4 among the entries", TransferState::existenceCheck,
         Messages().listHeader().msg(kDirectoryData, 4, 0),
         "Unexpected data while reading remote directory"},
        {"entry over 16384 bytes", TransferState::filesRequested,
         Messages().listHeader().header(kDirectoryData, 1, 0, 16385).raw(std::string(16385, 'e')),
         "Unexpected data while reading remote directory"},
        {"drive list over 16384 bytes", TransferState::drivesRequested,
         Messages().header(kDirectoryData, 3, 0, 16388).raw(std::string(16388, 'e')),
         "Unexpected data while reading remote directory"},
        {"file header to a listing", TransferState::directoriesRequested,
         Messages().msg(kFileHeader, 0, 5), "Unexpected file header received"},
        {"file header to the upload offer", TransferState::uploading,
         Messages().msg(kFileHeader, 0, 5), "Unexpected file header received"},
        {"upload answer to a download", TransferState::downloading,
         Messages().msg(kUploadAnswer, 0, 0, "x"), "Unexpected file acceptance received"},
        {"upload answer to a listing", TransferState::drivesRequested,
         Messages().msg(kUploadAnswer, 0, 0), "Unexpected file acceptance received"},
        {"directory data within a download", TransferState::downloading,
         Messages().msg(kFileHeader, 0, 100).packet("x").listEnd(),
         "Unexpected data during file transfer"},
        {"second file header within a download", TransferState::downloading,
         Messages().msg(kFileHeader, 0, 100).msg(kFileHeader, 0, 100),
         "Unexpected data during file transfer"},
        {"data packet over 16384 bytes", TransferState::downloading,
         Messages()
             .msg(kFileHeader, 0, 100000)
             .header(kFileData, 0, 0, 16385)
             .raw(std::string(16385, 'd')),
         "Unexpected data during file transfer"},
        {"upload answer while the cancel drains", TransferState::downloading,
         Messages().msg(kFileHeader, 0, 1000).packets(11).msg(kUploadAnswer, 0, 0),
         "Unexpected data during file transfer"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        resetTransferProtocol();
        copy = CopyRecord{};
        std::filesystem::remove(target());
        connect(c.server);
        // The folder a listing's header is compared with, so "C:\other\" counts as the echo of
        // another path.
        setRemoteFolder(kFolder);
        // A download needs its open local file and the request made, so it goes through
        // beginDownload(). The other states can be set directly because the reply alone is under
        // test.
        if (c.state == TransferState::downloading) {
            beginDownload(1000);
            // Set before the header is read, so all eleven packets are skipped, the cancel goes
            // out at the eleventh, and the upload answer meets the drain.
            if (std::string(c.what).find("cancel") != std::string::npos)
                session.transfer.transferError = TransferError::downloadCancelled;
        } else {
            session.transferState = c.state;
        }
        // For the states none and idle pump() would return before reading anything; this step
        // makes sure that the message is read.
        messageLoopStep(); // even where the copy awaits nothing
        pump();
        EXPECT_EQ(fatalText(), c.text);
        // A fatal end within a download must remove the partial file as well.
        EXPECT_TRUE(localFiles().empty());
    }
}

// The server goes away in the middle of a listing: the copy ends with the link.
TEST_F(TransferProtocol, ConnectionLostWhileTheListingWaits) {
    // The header and one entry arrive, and the script stops before the list end.
    connect(Messages().listHeader().entry("d", true));
    beginListing();
    pump();
    // The loss is reported with the connection's usual text, and the copy's state goes to none so
    // that nothing waits for the rest of the listing.
    EXPECT_EQ(fatalText(), "Failed when receiving.");
    EXPECT_EQ(session.transferState(), TransferState::none);
}
} // namespace
