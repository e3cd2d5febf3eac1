// The clipboard both ways, on the UI thread: the server's cut text onto the
// desktop's clipboard, and the desktop's clipboard text to the server when
// the window gains the focus (or the user asks), unless the server has it
// already.
#pragma once

// Once per main-loop pass: puts the server's latest text, if a new one came,
// on the desktop's clipboard (an empty one leaves it as it is), and sends an
// offered clipboard once the connection can take a message.
void clipboardPass();
// The window has gained the focus: the desktop's clipboard text goes to the
// server with the next pass that can send it, if it has changed since it was
// last sent or received.
void offerClipboardToServer();
// The desktop's clipboard text to the server now, changed or not: 0 when it
// was sent; -1 when there is no text or no connection that can take it.
int sendClipboardToServer();
// Nothing offered, nothing exchanged yet, nothing waiting from the server.
// With no connection thread running.
void resetClipboard();
