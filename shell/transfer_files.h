// The local side of a file copy in progress. The transfer code opens the file;
// a connection abort on either thread closes it and removes a partial download.
#pragma once
#include "shell/session_state.h"

struct TransferFiles {
    Field<int32_t> copyFromServer{0}; // UI: browsers; cleared when a copy ends or aborts
    Field<int32_t> copyToServer{0};
    Field<int32_t> localFile{-1}; // conn: the download target or the upload source
    char localPath[512] = {};     // the download target, removed if incomplete
};

extern TransferFiles transferFiles;

// Ends the local side of a copy that a connection abort cut short.
void abandonTransferFiles();
