// From process start to the first pass of the main loop, and back out.
#pragma once
#include <cstdint>

constexpr const char* kWindowClass = "KestrelHI";
constexpr const char* kWindowTitle = "KestrelHIRES";

// Brings the program up in its fixed order; 1 on success, 0 when the program
// must end (another instance runs, or a terminal error was shown).
int InitInstance();
// Closes the connection, lets the thread leave, closes the display and asks
// the window to close; the main loop ends when the window has gone.
void orderlyExit();

struct StartupState {
    char programDir[512] = {};       // the executable's directory
    const char* typedHost = nullptr; // --host: shown on the chooser in place of the remembered host
};
extern StartupState startup;
