// The saved-connection list: a first tap marks a name, a second on it loads it.
#include "ui/connection_list.h"

#include "state/login_state.h"
#include "state/session_state.h"
#include "store/settings_files.h"
#include "ui/pages.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <cstring>

namespace {
constexpr int kLevel = 255;
constexpr int kHeadingY = 96, kFirstRowY = 112, kRowPitch = 12;
constexpr int kLineHeight = 10; // a line's rows; the two below a list row are a gap

// The settings block of the record shown in `row`, found as the list draws it;
// -1 when that row holds no record.
int32_t settingsOfRow(int row) {
    const int32_t size = static_cast<int32_t>(connectionsData.connectionsSize);
    int32_t offset = 0;
    RecordView record;
    for (int r = 0; r <= row; ++r) {
        if (offset >= size || !checkRecord(offset, size, &record)) return -1;
        offset = record.next;
    }
    return record.settingsOffset;
}
} // namespace

// Each one text line high, both edges out.
constexpr PageTarget listHeadingTarget{kPageLeftOut, kHeadingY - 1, kPageRightOut,
                                       kHeadingY + kLineHeight};

PageTarget listRowTarget(int row) {
    const int top = kFirstRowY + kRowPitch * row - 1;
    return {kPageLeftOut, top, kPageRightOut, top + kLineHeight + 1};
}

void drawConnectionList() {
    drawCentredLine("Tap twice to select, tap here to cancel:", lineRow(listHeadingTarget),
                    kInkBlack, kLevel);
    const int32_t size = static_cast<int32_t>(connectionsData.connectionsSize);
    int32_t offset = 0;
    int row = 0;
    RecordView record;
    // A malformed record hides itself and every record after it.
    while (row < kListRowsMax && offset < size && checkRecord(offset, size, &record)) {
        char name[kSaveNameLength + 1];
        memcpy(name, connectionsData.bytes + offset, static_cast<size_t>(record.nameLength));
        name[record.nameLength] = 0;
        const bool selected = row == login.listSelection;
        drawCentredLine(name, lineRow(listRowTarget(row)), selected ? kInkRed : kInkBlack, kLevel);
        if (selected) login.selectedRecordOffset = record.settingsOffset;
        ++row;
        offset = record.next;
    }
    login.listRowCount = static_cast<int16_t>(row);
}

void connectionListTap(int pageY) {
    if (hitsRows(listHeadingTarget, pageY)) {
        session.viewerPage = ViewerPage::chooser;
        return;
    }
    int row = 0;
    while (row < kListRowsMax && !hitsRows(listRowTarget(row), pageY))
        ++row;
    if (row == kListRowsMax) return; // above the rows, in a gap or below them
    // The record is looked up again rather than taken from the last drawing,
    // which a quick second tap may come before.
    const int32_t settings = row == login.listSelection ? settingsOfRow(row) : -1;
    if (settings >= 0 && row < login.listRowCount) {
        login.selectedRecordOffset = settings;
        applyConnection(settings);
        session.viewerPage = ViewerPage::chooser;
        return;
    }
    login.listSelection = static_cast<int16_t>(row);
}
