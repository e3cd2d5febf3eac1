// The connecting page: the backdrop, "Connecting please wait...", the status
// line and the progress dots of the first update, and the Cancel button in
// the corner that cancels.
#pragma once
#include "ui/page_target.h"

// The bottom-right corner of the page, where the Cancel button is drawn.
extern const PageTarget cancelCornerTarget;

// The connection starts: ConnectionState openSocket, released, so that the
// target the chooser filled in goes with it to the thread. A command of the
// UI's: it wins over the thread's conditional way from dropped to idle.
void startConnection();
// ViewerPage startConnecting: the backdrop, the connection started unless it
// runs already, then ViewerPage connecting.
void startConnectingPage();
// Every pass of ViewerPage connecting: the lines that changed.
void drawConnectingPage();
// A tap on the page: the corner cancels (back to the chooser), the rest does nothing.
void connectingPageTap();
