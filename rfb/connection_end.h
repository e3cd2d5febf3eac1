// What the end of a connection means: a quiet end, the error page, or a start
// again without scaling. The transport records how a link failed
// (net/transport.h); the steps of the connection thread apply it here when
// they end, and the UI thread's send at once.
#pragma once
#include <cstdint>

// Quiet end of the connection (connection thread, and UI cancel paths).
void abortConnection();
// Connection thread: a connection it starts again at once (a refused
// SetScale) ends as an abort does, but its marks are held only until the UI
// thread has passed them, not for the whole hold.
void endForRestart();
// The UI thread's variant: does nothing when no connection is up.
void abortConnectionUi();
// UI thread: the user's cancel of a connection. The page has already gone
// back to one with no connection, where abortConnectionUi would do nothing;
// this ends the link whatever page is shown, so that a receive blocked on a
// silent server returns now and frees the thread for the next connection.
void cancelConnectionUi();
// Connection thread: aborts and raises the error page with the message,
// waiting for the user (nothing is shown while no connection page is up).
void fatalProtocolError(const char* message);
// Connection thread: raises the error page and waits until it is dismissed.
void showErrorPage(const char* message);
// UI thread: raises the error page without waiting (heading and footnote are the caller's).
void showErrorPageNow(const char* message);

// Connection thread: applies the failure its transport recorded, if any. The
// connection steps call it as they end (connectionStep, messageLoopStep and
// rectangleStep), so that whoever drives a step sees the failure's outcome.
void applyLinkFailure();

// UI thread: one whole client message. 0 on success; non-zero on failure,
// which ends the connection and shows "Failed in send exact." unless someone
// had aborted, or the connection thread is left to judge a SetScale refusal.
int sendUiMessage(const void* data, int32_t n);

// Ends the local side of a copy that a connection abort cut short: the file is
// closed and a partial download removed.
void abandonTransferFiles();
