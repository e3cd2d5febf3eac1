// Feeds arbitrary server bytes to a connected session in the middle of a file
// copy: the access check, the drive list, either pass of a directory listing,
// the existence check, a download into a scratch folder, an upload's answer
// or a copy page waiting for the user. The main loop's part runs between the
// connection thread's passes, so one input can go from the access answer on
// to the listing it starts. Whatever the bytes, nothing is left in the
// scratch folder but the download's own target, and no local file stays open.
//
// The first input byte picks the copy's state and how it began:
//   bits 0-2  the phase (Phase below)
//   bit 3     the server has already shown libvncserver's dialect
//   bit 4     the server announced RFB 003.006
//   bit 5     the user has cancelled already
//   bit 6     the listing's page starts at row 14
#include "fuzz/fuzz_connection.h"
#include "net/transport.h"
#include "platform/platform.h"
#include "rfb/connection_end.h"
#include "rfb/message_loop.h"
#include "state/session_state.h"
#include "transfer/copy_record.h"
#include "transfer/local_files.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_requests.h"
#include "transfer/transfer_steps.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr char kRemoteFolder[] = "C:\\fuzz\\";
constexpr char kRemoteName[] = "file.bin";
constexpr char kTargetName[] = "target.bin";
constexpr uint64_t kListedSize = 100000;
constexpr int kSourceSize = 20000; // five upload blocks
constexpr int kMaxSteps = 100000;

enum Phase : uint8_t {
    accessPhase,
    drivesPhase,
    directoriesPhase,
    filesPhase,
    existencePhase,
    downloadPhase,
    uploadPhase,
    idlePhase,
};
constexpr uint8_t kPhaseMask = 7;
constexpr uint8_t kLibvncShown = 1 << 3, kVersion36 = 1 << 4, kCancelled = 1 << 5,
                  kSecondPage = 1 << 6;

std::string top, scratch, source;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

// libFuzzer ends a run with exit(): the folders go with it.
void removeFolders() {
    nftw(top.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// The scratch folder (the local root) and, outside it, the upload's source.
void makeFolders() {
    char root[] = "/tmp/kestrel-transfer-fuzz-XXXXXX";
    if (!mkdtemp(root)) abort();
    top = root;
    atexit(removeFolders);
    scratch = top + "/local";
    source = top + "/source.bin";
    if (mkdir(scratch.c_str(), 0700) != 0 || setLocalRoot(scratch.c_str()) != 0) abort();
    setCardFolders(nullptr, nullptr);
    FILE* f = fopen(source.c_str(), "wbe");
    if (!f) abort();
    for (int i = 0; i < kSourceSize; ++i)
        fputc(i * 7, f);
    fclose(f);
    setFileTransferHandler(handleTransferMessage);
}

// Everything in the scratch folder must be the target; it goes before the next input.
void checkScratch() {
    DIR* d = opendir(scratch.c_str());
    if (!d) abort();
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (strcmp(e->d_name, kTargetName) != 0) {
            fprintf(stderr, "left in the scratch folder: %s\n", e->d_name);
            abort();
        }
        unlink((scratch + "/" + kTargetName).c_str());
    }
    closedir(d);
}

// The copy as the pages leave it, then the request its phase awaits, sent
// as the main loop or the page sends it.
void startPhase(uint8_t setup) {
    copy.remoteLevel = 1;
    snprintf(copy.remotePath[1], sizeof copy.remotePath[1], "%s", kRemoteFolder);
    snprintf(copy.remoteFileName, sizeof copy.remoteFileName, "%s", kRemoteName);
    snprintf(copy.targetName, sizeof copy.targetName, "%s", kTargetName);
    snprintf(copy.uploadSourcePath, sizeof copy.uploadSourcePath, "%s", source.c_str());
    copy.transferFileSize = kListedSize;
    session.transfer.libvncDialect = (setup & kLibvncShown) ? 1 : 0;
    session.serverMinorVersion = (setup & kVersion36) ? 6 : 3;
    session.remotePageStart = (setup & kSecondPage) ? kBrowserRows : 0;
    session.transfer.transferredBytes = -1;
    const uint8_t phase = setup & kPhaseMask;
    session.transfer.copyFromServer = phase == uploadPhase || phase == existencePhase ? 0 : 1;
    session.transfer.copyToServer = 1 - session.transfer.copyFromServer();
    constexpr TransferState due[] = {TransferState::accessDue,  TransferState::listingDue,
                                     TransferState::listingDue, TransferState::listingDue,
                                     TransferState::none,       TransferState::downloadDue,
                                     TransferState::uploadDue,  TransferState::idle};
    if (phase == drivesPhase) copy.remoteLevel = 0;
    if (phase == existencePhase) {
        requestExistenceCheck();
    } else if (due[phase] != TransferState::idle) {
        session.transferState = due[phase];
        advanceConnectionState(ConnectionState::ready, ConnectionState::handlingMessage);
        startTransferRequest(due[phase]);
    } else {
        session.transferState = TransferState::idle;
    }
    // The first pass's reply was the header of the second.
    if (phase == filesPhase && session.transferState() == TransferState::directoriesRequested)
        session.transferState = TransferState::filesRequested;
    if (setup & kCancelled)
        session.transfer.transferError = phase == uploadPhase ? TransferError::uploadCancelled
                                                              : TransferError::downloadCancelled;
}

// The main loop's part between two passes of the connection thread: the
// follow-ups first, so that a request they make due goes out before the
// thread reads on.
void mainLoopPass() {
    const ConnectionState state = session.connectionState();
    if (awaitsUi(state)) advanceConnectionState(state, ConnectionState::ready);
    transferFollowUps();
    if (session.connectionState() == ConnectionState::ready) {
        const TransferState transfer = session.transferState();
        if (isRequestDue(transfer) &&
            advanceConnectionState(ConnectionState::ready, ConnectionState::handlingMessage))
            startTransferRequest(transfer);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        makeFolders();
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    openFuzzConnection(data + 1, size - 1, ConnectionState::ready);
    session.remoteWidth = 640;
    session.remoteHeight = 480;
    session.bytesPerPixel = 1;
    copy = CopyRecord{};
    resetTransferProtocol();
    startPhase(data[0]);
    // The stream ends with a failed receive, which ends the connection.
    for (int steps = 0; steps < kMaxSteps && isConnected(session.connectionState()); ++steps) {
        // An update's end shows the remote screen: nothing must wait for a user.
        session.viewerPage = ViewerPage::chooser;
        mainLoopPass();
        if (!awaitsUi(session.connectionState())) messageLoopStep();
    }
    // What the connection's end does in the program (no page is up here to do it).
    abandonTransferFiles();
    endConnectionSocket(true);
    if (session.transfer.localFile() >= 0) {
        fprintf(stderr, "a local file stays open\n");
        abort();
    }
    checkScratch();
    return 0;
}
