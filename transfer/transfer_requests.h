// The UI thread's file-transfer requests. Each publishes the TransferState
// that awaits the reply (a release store) before it sends, so that the
// connection thread, which may read the reply at once, finds it.
#pragma once

// The access check (TransferState accessSent).
void requestTransferAccess();
// The drive list at remoteLevel 0 (drivesRequested), otherwise the first pass
// over remotePath[remoteLevel] (directoriesRequested).
void requestRemoteListing();
// The existence check before an upload: the files of remotePath[remoteLevel]
// compared with targetName (existenceCheck).
void requestExistenceCheck();
// TransferState downloadDue: the local file and the download request.
void startDownload();
// TransferState uploadDue: the source file and the upload offer.
void startUpload();
// Whether the server can be asked for a path of that many bytes: libvncserver
// answers no request of 260 bytes or more, so its browser does not descend there.
bool remotePathFits(int length);
