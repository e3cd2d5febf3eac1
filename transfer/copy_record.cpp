/*
 * Holds the single CopyRecord that both threads work on, and the result texts.
 */
#include "transfer/copy_record.h"

CopyRecord copy;

// The order must follow TransferError's values; a missing last text would still compile and leave
// a null pointer.
const char* const TransferResultText[kTransferErrorCount] = {
    "Transfer completed successfully", "Unable to access remote file",
    "Error writing Pocket PC file",    "Error uncompressing data",
    "Unable to create Pocket PC file", "Failed to access local drives",
    "Not enough space in directory",   "Server aborted file transfer",
    "Transfer from server aborted",    "Transfer to server aborted",
    "Unable to open source file",      "Unable to create remote file",
    "Error reading source file",
};
