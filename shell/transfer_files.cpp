#include "shell/transfer_files.h"

#include "platform/platform.h"

TransferFiles transferFiles;

namespace {
constexpr int32_t kDownloading = 10;
constexpr int32_t kUploading = 14;
} // namespace

void abandonTransferFiles() {
    transferFiles.copyFromServer = 0;
    transferFiles.copyToServer = 0;
    int32_t state = session.transferState();
    if (state == kDownloading || state == kUploading) {
        int file = transferFiles.localFile.value.exchange(-1);
        platFileClose(file);
        // A download that did not finish is not a file the user can trust.
        if (state == kDownloading && file >= 0) platFileDelete(transferFiles.localPath);
    }
    session.transferState = 0;
}
