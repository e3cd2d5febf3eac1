// The starts of a file copy, from the settings menu's COPY FILE FROM SERVER
// and COPY FILE TO SERVER rows.
#pragma once

// Each lifts the held modifiers, ends a keypad drag, takes the traffic mark
// for the copy's byte count and asks for the access check; the main loop
// then sends it. A copy from the server first measures the local free space:
// the largest store less a margin bounds the file that can be chosen.
void beginCopyFromServer();
void beginCopyToServer();
