#include "transfer/local_directory.h"

#include "state/session_state.h"
#include "transfer/copy_record.h"
#include "transfer/local_files.h"

#include <cstdio>

namespace {
constexpr int64_t kFreeMargin = 1024;
constexpr uint32_t kUnknownSpace = 0xFFFFFFFF;

// The free bytes of a store less the margin, or -1 when unknown.
int64_t usableSpace(int64_t free) {
    if (free < 0) return -1;
    return free > kFreeMargin ? free - kFreeMargin : 0;
}

// One listing of the page: the running index of the entries counted so far,
// relative to the page start, and the rows the page holds.
struct PageFill {
    int index;
    int rows;
};

void storeRow(PageFill* fill, EntryKind kind, const char* name, int64_t size) {
    const int row = fill->index++;
    if (row < 0 || row >= fill->rows) return;
    BrowserEntry& entry = copy.localEntries[row];
    entry.entryKind = kind;
    if (size < 0) {
        entry.sizeLow = entry.sizeHigh = kUnknownSpace;
    } else {
        entry.sizeLow = static_cast<uint32_t>(size);
        entry.sizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32);
    }
    snprintf(entry.entryName, sizeof entry.entryName, "%s", name);
}

// First pass: folders (not the hidden ones) and cards, each card with its space.
void directoryRow(const LocalEntry& entry, void* context) {
    if (!entry.directory || entry.name[0] == '.') return;
    auto* fill = static_cast<PageFill*>(context);
    if (entry.card) {
        // Its space is asked for only when the row is on the page.
        const bool shown = fill->index >= 0 && fill->index < fill->rows;
        storeRow(fill, EntryKind::drive, entry.name,
                 shown ? usableSpace(cardFreeSpace(entry.name)) : 0);
    } else {
        storeRow(fill, EntryKind::directory, entry.name, 0);
    }
}

// Second pass: everything that is not a folder.
void fileRow(const LocalEntry& entry, void* context) {
    if (entry.directory) return;
    storeRow(static_cast<PageFill*>(context), EntryKind::file, entry.name,
             static_cast<int64_t>(entry.size));
}
} // namespace

void readLocalDirectory() {
    const int level = copy.localLevel;
    PageFill fill{-session.localPageStart(),
                  session.transfer.copyFromServer() ? kBrowserRows - 1 : kBrowserRows};
    copy.localFreeHere = usableSpace(localFreeSpace(level));
    listLocalDirectory(level, directoryRow, &fill);
    listLocalDirectory(level, fileRow, &fill);
    copy.localCount = fill.index;
    for (int row = fill.index < 0 ? 0 : fill.index; row < kBrowserRows; ++row)
        copy.localEntries[row].entryName[0] = 0;
    session.screenState = ScreenState::localBrowser;
}
