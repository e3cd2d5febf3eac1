// The connection thread's side of file transfer: every type-7 message the
// server sends, one message per call, with the replies and the upload's data.
#pragma once

// The message loop has read the type byte into headerBuffer[0].
void handleTransferMessage();
// A new connection: nothing of the last one's exchanges is held over.
void resetTransferProtocol();
