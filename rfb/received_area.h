// Which remote pixels the frame buffer holds as the server has them. An
// incremental request only brings changes (RFC 6143), so an area that comes
// into view without having been received whole must be asked for whole once.
// One bit per remote pixel, in a fixed array; the UI thread alone uses it.
#pragma once

// Forgets everything: the frame buffer now holds nothing of a remote screen of
// width x height. Also forgets the requests still unanswered.
void clearReceivedArea(int width, int height);
// The size the record was last cleared for.
int receivedAreaWidth();
int receivedAreaHeight();
// The area, cut to the remote screen, is now held as the server has it.
void markAreaReceived(int x, int y, int w, int h);
// True when every pixel of the area, cut to the remote screen, is held; an
// area that is all outside is. False for anything while the screen is larger
// than the record can hold.
bool areaReceived(int x, int y, int w, int h);
// A non-incremental request for the area has gone out.
void noteWholeAreaRequested(int x, int y, int w, int h);
// The server has answered what was requested: those areas are held now.
void markRequestedAreasReceived();
