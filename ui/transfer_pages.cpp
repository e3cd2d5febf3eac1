// The progress pages of a download and an upload, with their bar and
// Cancel, and the result page each ends on.
#include "input/input_state.h"
#include "platform/platform.h"
#include "state/session_state.h"
#include "transfer/copy_record.h"
#include "ui/fills.h"
#include "ui/page_pixels.h"
#include "ui/page_target.h"
#include "ui/pages.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

namespace {
constexpr int kLevel = 144;
constexpr uint32_t kInkResult = 0xFF2020;

// The bar: a frame lit from the top left around 300 x 20 pixels of progress.
constexpr int kBarTop = 116, kBarLeft = 9, kBarLength = 302, kBarHeight = 21;
constexpr int kFillTop = 117, kFillLeft = 10, kFillHeight = 20, kFillWidth = 300;
constexpr UiColour kBarShadow{0x528A, 0x294A};
constexpr UiColour kBarFill{0xC618, 0x6318};

constexpr PageTarget kCancelTarget{kPageLeftOut, 156, kPageRightOut, 167};
constexpr int kResultRow = 157;
constexpr PageTarget kContinueTarget{kPageLeftOut, 228, kPageRightOut, kPageHeight};
constexpr int32_t kCancelArmed = 0;

const char* localDirectoryText() {
    return copy.localLevel > 0 ? copy.localPath[copy.localLevel] : "(root)";
}

struct ProgressLine {
    int y;
    uint32_t ink;
    const char* text; // null: a value
};
constexpr ProgressLine kDownloadLines[] = {
    {13, kInkWhite, "Reading file:"},
    {25, kInkBlack, nullptr},
    {37, kInkWhite, "From server directory:"},
    {49, kInkBlack, nullptr},
    {61, kInkWhite, "Writing to Pocket PC directory:"},
    {73, kInkBlack, nullptr},
    {85, kInkWhite, "As file:"},
    {97, kInkWhite, nullptr},
};
constexpr ProgressLine kUploadLines[] = {
    {13, kInkWhite, "Writing file:"},
    {25, kInkBlack, nullptr},
    {37, kInkWhite, "From Pocket PC directory:"},
    {49, kInkBlack, nullptr},
    {61, kInkWhite, "To server directory:"},
    {73, kInkBlack, nullptr},
    {85, kInkWhite, "As file:"},
    {97, kInkWhite, nullptr},
};

void drawProgressPage(const ProgressLine (&lines)[8], const char* const (&values)[4]) {
    fillRect(0, 0, kPageHeight, kPageWidth, deviceColour(PageGrey));
    int value = 0;
    for (const ProgressLine& line : lines)
        drawCentredLine(line.text ? line.text : values[value++], line.y, line.ink, kLevel);
    drawCentredLine("Cancel", lineRow(kCancelTarget), kInkBlack, kLevel);
    const uint16_t light = deviceColour(EdgeLight), shadow = deviceColour(kBarShadow);
    hLine(kBarTop, kBarLeft, kBarLength, light);
    vLine(kBarTop, kBarLeft, kBarHeight, light);
    hLine(kBarTop + kBarHeight, kBarLeft, kBarLength, shadow);
    vLine(kBarTop, kBarLeft + kBarLength - 1, kBarHeight, shadow);
    copy.browserSelection = kSelectNone;
}

// A copy that ended before its progress page was up shows the result alone.
bool endedBeforeProgress(TransferError e, bool download) {
    if (!download) return e == TransferError::sourceOpenFailed;
    return e == TransferError::localCreateFailed || e == TransferError::localDrivesFailed ||
           e == TransferError::notEnoughSpace;
}

void drawResult(bool download) {
    platAlert();
    const TransferError error = session.transfer.transferError();
    if (endedBeforeProgress(error, download)) {
        fillRect(0, 0, kPageHeight, kPageWidth, deviceColour(PageGrey));
    } else {
        if (download) {
            drawDownloadPage();
        } else {
            drawUploadPage();
        }
        drawProgressBar();
        fillRect(kResultRow, 0, kPageHeight - kResultRow, kPageWidth, deviceColour(PageGrey));
    }
    const auto code = static_cast<int>(error);
    if (code >= 0 && code < kTransferErrorCount)
        drawCentredLine(TransferResultText[code], kResultRow, kInkResult, kLevel);
    drawCentredLine("Continue", lineRow(kContinueTarget), kInkBlack, kLevel);
}
} // namespace

void drawDownloadPage() {
    const char* const values[4] = {copy.remoteFileName, copy.remotePath[copy.remoteLevel],
                                   localDirectoryText(), copy.targetName};
    drawProgressPage(kDownloadLines, values);
}

void drawUploadPage() {
    const char* const values[4] = {copy.localFileName, localDirectoryText(),
                                   copy.remotePath[copy.remoteLevel], copy.targetName};
    drawProgressPage(kUploadLines, values);
}

void drawProgressBar() {
    const int64_t done = session.transfer.transferredBytes();
    const uint32_t size = session.transfer.transferSize();
    if (done < 0 || size == 0) return;
    int64_t width = done * kFillWidth / size;
    if (width > kFillWidth) width = kFillWidth;
    fillRect(kFillTop, kFillLeft, kFillHeight, static_cast<int>(width), deviceColour(kBarFill));
}

void drawDownloadResult() {
    drawResult(true);
}

void drawUploadResult() {
    drawResult(false);
}

void progressPageTap() {
    const ScreenState screen = session.screenState();
    const TransferState transfer = session.transferState();
    const bool download = screen == ScreenState::downloading;
    if (!(download && transfer == TransferState::downloading) &&
        !(screen == ScreenState::uploading && transfer == TransferState::uploading))
        return;
    if (!hitsRows(kCancelTarget, input.pageY)) {
        // The whole page again: Cancel is no longer armed.
        if (download) {
            drawDownloadPage();
        } else {
            drawUploadPage();
        }
        drawProgressBar();
    } else if (copy.browserSelection != kCancelArmed) {
        copy.browserSelection = kCancelArmed;
        drawCentredLine("Cancel", lineRow(kCancelTarget), kInkWhite, kLevel);
    } else {
        // The transfer stops at its next check and shows the result page.
        session.transfer.transferError =
            download ? TransferError::downloadCancelled : TransferError::uploadCancelled;
    }
}

void resultPageTap() {
    if (!hitsRows(kContinueTarget, input.pageY)) return;
    session.transfer.transferError = TransferError::none;
    session.transferState = TransferState::none;
    session.transfer.copyFromServer = 0;
    session.transfer.copyToServer = 0;
    session.screenState = ScreenState::viewer;
}
