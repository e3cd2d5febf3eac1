// The starts of a file copy, from the settings menu's COPY FILE FROM SERVER
// and COPY FILE TO SERVER rows.
#pragma once

// Each lifts the held modifiers, ends a keypad drag, takes the traffic mark
// for the copy's byte count and sets the copy's direction. The browsers and
// the file-transfer requests are not part of this program yet, so the copy
// then stops on the error page, whose RETRY goes back to the options menu
// and ends the copy.
void beginCopyFromServer();
void beginCopyToServer();
