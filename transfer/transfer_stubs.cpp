// Placeholders while the protocol and listing are written; removed once they land.
#include "transfer/transfer_messages.h"
#include "transfer/transfer_requests.h"

void requestTransferAccess() {}
void requestRemoteListing() {}
void requestExistenceCheck() {}
void startDownload() {}
void startUpload() {}
void handleTransferMessage() {}
void resetTransferProtocol() {}
