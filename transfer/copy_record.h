// The file copy's own record: the two browsers' paths, levels and rows, the
// chosen names and the sizes the pages show. The UI thread writes it; the
// connection thread fills RemoteEntries and remoteCount during a listing and
// reads the paths and names of the request it answers. Each hand-over goes
// through TransferState: the UI publishes its request with a release store,
// the thread its listing with a release store of listingReceived or
// existenceChecked, and the other side reads TransferState with an acquire load.
#pragma once
#include "state/session_state.h"

#include <cstdint>

constexpr int kBrowserRows = 14;      // rows of a page without a Save as row
constexpr int kPathLevels = 30;       // deepest level of either browser
constexpr int kPathLevelSize = 280;   // one level's path: 279 characters and the NUL
constexpr int kEntryNameSize = 284;   // a row's name: 283 characters and the NUL
constexpr int kFileNameSize = 260;    // remoteFileName, localFileName, targetName: 259 and the NUL
constexpr int kListedNameLimit = 279; // a listed name is cut here

enum class EntryKind : int32_t {
    file = 0,
    directory = 1,
    drive = 2, // a remote drive, or a local storage card
};

struct BrowserEntry {
    uint32_t sizeLow = 0;
    uint32_t sizeHigh = 0; // for a card both are 0xFFFFFFFF when its space is unknown
    EntryKind entryKind = EntryKind::file;
    char entryName[kEntryNameSize] = {}; // empty: no more rows
};

// The armed item of the browser shown.
constexpr int32_t kSelectNone = -1;
constexpr int32_t kSelectParent = 14;
constexpr int32_t kSelectPrevious = 15;
constexpr int32_t kSelectNext = 16;
constexpr int32_t kSelectSaveAs = 17;
constexpr int32_t kSelectCancel = 18;

struct CopyRecord {
    // Remote browser. remotePath[1] is a drive ("C:\"), every deeper level the
    // one above, a directory name and a backslash; level 0 is the drive list.
    int32_t remoteLevel = 0;
    char remotePath[kPathLevels + 1][kPathLevelSize] = {};
    int32_t remoteCount = 0; // conn during a listing
    BrowserEntry remoteEntries[kBrowserRows];

    // Local browser. localPath[1] is a root entry's name and a "/", deeper
    // levels append a name and a "/"; level 0 is the root folder.
    // localOnCard: level 1 and below are on the storage card localPath[1] names.
    int32_t localLevel = 0;
    char localPath[kPathLevels + 1][kPathLevelSize] = {};
    int32_t localOnCard = 0;
    int32_t localCount = 0;
    BrowserEntry localEntries[kBrowserRows];

    char remoteFileName[kFileNameSize] = {};
    char localFileName[kFileNameSize] = {};
    char targetName[kFileNameSize] = {};
    uint64_t transferFileSize = 0; // the chosen file's size, from the listing
    int64_t maxLocalFree = 0;      // when a copy from the server starts
    int64_t localFreeHere = -1;    // the local directory shown; -1 unknown
    int32_t browserSelection = kSelectNone;

    // The local files' full paths: the download's target, the upload's source.
    char downloadTargetPath[kLocalPathSize] = {};
    char uploadSourcePath[kLocalPathSize] = {};
};
extern CopyRecord copy;

// The texts of the result pages, by TransferError.
extern const char* const TransferResultText[kTransferErrorCount];
