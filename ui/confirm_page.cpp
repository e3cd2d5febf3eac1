// The confirmation page of a file copy: what goes where, the name of the
// copy typed on the keyboard, and the question when that name is taken.
#include "input/input_state.h"
#include "input/keyboard_layout.h"
#include "input/keys.h"
#include "input/taps.h"
#include "platform/platform.h"
#include "state/session_state.h"
#include "transfer/copy_record.h"
#include "transfer/local_files.h"
#include "transfer/transfer_requests.h"
#include "ui/browser_rows.h"
#include "ui/fills.h"
#include "ui/page_pixels.h"
#include "ui/page_target.h"
#include "ui/pages.h"
#include "ui/text_cursor.h"
#include "ui/text_entry.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <cstring>

namespace {
constexpr int kLevel = 144;
constexpr int kNameRow = 97, kAnswerRow = 109;
constexpr int kNameLineHeight = 10;
constexpr int kMaxNameLength = kFileNameSize - 1;
// libvncserver drops, without an answer, every request whose path has this many bytes.
constexpr size_t kLibvncPathLimit = 260;

// Cancel, and the two answers of the overwrite question.
constexpr PageTarget kCancelTarget{kPageLeftOut, 120, kPageRightOut, 131};
constexpr PageTarget kYesTarget{100, 109, 125, 120};
constexpr PageTarget kNoTarget{202, 109, 220, 120};

bool fromServer() {
    return session.transfer.copyFromServer() != 0;
}

const char* localDirectoryText() {
    return copy.localLevel > 0 ? copy.localPath[copy.localLevel] : "(root)";
}

// The page's fixed lines, top down, for each direction.
struct ConfirmLine {
    int y;
    uint32_t ink;
    const char* download;
    const char* upload;
};
constexpr ConfirmLine kConfirmLines[] = {
    {13, kInkWhite, "Transfer file:", "Transfer file:"},
    {25, kInkBlack, nullptr, nullptr}, // the file
    {37, kInkWhite, "From server directory:", "From Pocket PC directory:"},
    {49, kInkBlack, nullptr, nullptr}, // its directory
    {61, kInkWhite, "To Pocket PC directory:", "To server directory:"},
    {73, kInkBlack, nullptr, nullptr}, // the destination
    {85, kInkWhite, "As file:", "As file:"},
};

// The values in the black lines, in their order.
void valueLines(const char* values[3]) {
    const char* remote = copy.remotePath[copy.remoteLevel];
    if (fromServer()) {
        values[0] = copy.remoteFileName;
        values[1] = remote;
        values[2] = localDirectoryText();
    } else {
        values[0] = copy.localFileName;
        values[1] = localDirectoryText();
        values[2] = remote;
    }
}

void startCopy(TransferState transfer, ScreenState page) {
    session.transferState = transfer;
    session.screenState = page;
    releaseModifiers();
}

// Return: a name that is taken must be confirmed, a source that cannot be
// read is reported; otherwise the copy starts.
void checkTarget() {
    if (fromServer()) {
        if (localFilePath(copy.localLevel, copy.targetName, copy.downloadTargetPath,
                          kLocalPathSize) != 0)
            copy.downloadTargetPath[0] = 0; // the download cannot create it and says so
        if (copy.downloadTargetPath[0] && localFileExists(copy.downloadTargetPath)) {
            session.transfer.targetExists = 1;
            session.screenState = ScreenState::transferConfirm;
        } else {
            startCopy(TransferState::downloadDue, ScreenState::downloadStart);
        }
        return;
    }
    uint64_t size = 0;
    int file = -1;
    if (localFilePath(copy.localLevel, copy.localFileName, copy.uploadSourcePath, kLocalPathSize) ==
        0)
        file = openSourceFile(copy.uploadSourcePath, &size);
    if (file < 0) {
        session.transfer.targetExists = -1;
        session.screenState = ScreenState::transferConfirm;
        return;
    }
    platFileClose(file);
    // The remote directory is listed and compared with the name; the main
    // loop goes on from the answer.
    requestExistenceCheck();
}

// A name that may be the copy's: one that cannot leave the local folder it
// is put in, and one whose remote path libvncserver would answer.
bool acceptableName() {
    if (!isSafeLocalName(copy.targetName)) return false;
    const char* remote = copy.remotePath[copy.remoteLevel];
    return session.transfer.libvncDialect() == 0 ||
           strlen(remote) + strlen(copy.targetName) < kLibvncPathLimit;
}

void nameKey(uint32_t key) {
    if (key == kKeyReturn) {
        if (copy.targetName[0] != 0 && acceptableName()) checkTarget();
    } else {
        editText(copy.targetName, kMaxNameLength, key); // nothing for Escape or no key
    }
}

void overwriteAnswer() {
    if (hitsTarget(kYesTarget, input.pageX, input.pageY)) {
        if (fromServer()) {
            startCopy(TransferState::downloadDue, ScreenState::downloadStart);
        } else {
            startCopy(TransferState::uploadDue, ScreenState::uploadStart);
        }
    } else if (hitsTarget(kNoTarget, input.pageX, input.pageY)) {
        session.transfer.targetExists = 0;
        session.screenState = ScreenState::transferConfirm;
    }
}

// The remote listing of the existence check is under way.
bool checkRunning() {
    const TransferState t = session.transferState();
    return t == TransferState::existenceCheck || t == TransferState::existenceChecked;
}
} // namespace

void drawConfirmPage() {
    fillRect(0, 0, kPageHeight, kPageWidth, deviceColour(PageGrey));
    const char* values[3];
    valueLines(values);
    int value = 0;
    for (const ConfirmLine& line : kConfirmLines) {
        const char* text =
            line.download ? (fromServer() ? line.download : line.upload) : values[value++];
        drawCentredLine(text, line.y, line.ink, kLevel);
    }
    const int16_t exists = session.transfer.targetExists();
    if (exists == 1) {
        char question[kCentredLineSize];
        entryLine(question, copy.targetName, " exists already. Overwrite ?");
        drawCentredLine(question, kNameRow, kInkBlack, kLevel);
        drawCentredLine("Yes                           No", kAnswerRow, kInkBlack, kLevel);
    } else if (exists == -1) {
        drawCentredLine("Error opening source file", kAnswerRow, kInkRed, kLevel);
    }
    drawCentredLine("Cancel", lineRow(kCancelTarget), kInkBlack, kLevel);
}

void drawConfirmNameLine() {
    fillRect(kNameRow, 0, kNameLineHeight, kPageWidth, deviceColour(PageGrey));
    char line[kFileNameSize + 1];
    memcpy(line, copy.targetName, sizeof copy.targetName);
    if (session.transfer.targetExists() == -1) {
        // No cursor where no name can be typed; the line keeps its place.
        const size_t n = strlen(line);
        line[n] = kHiddenCursor;
        line[n + 1] = 0;
    } else {
        textCursor(line, sizeof line);
    }
    drawCentredLine(line, kNameRow, kInkWhite, kLevel);
}

void confirmPageTap() {
    // Cancel ends the copy; not while the existence check is out, whose
    // answer would start the upload after all.
    if (hitsRows(kCancelTarget, input.pageY)) {
        if (checkRunning()) return;
        session.transfer.copyFromServer = 0;
        session.transfer.copyToServer = 0;
        session.transferState = TransferState::none;
        session.screenState = ScreenState::viewer;
        return;
    }
    keyboardTap();
    // The question is answered by this tap alone: a key that comes later
    // must not answer it again from where the stylus was last.
    if (!checkRunning() && session.transfer.targetExists() == 1) {
        keyState.pendingTextKey = 0;
        overwriteAnswer();
        return;
    }
    confirmPageKeys();
}

void confirmPageKeys() {
    const uint32_t key = keyState.pendingTextKey;
    keyState.pendingTextKey = 0;
    // Nothing while the existence check runs, under the question (answered
    // by a tap) or while the source cannot be opened (only Cancel leaves).
    if (checkRunning() || session.transfer.targetExists() != 0) return;
    nameKey(key);
}
