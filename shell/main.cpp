// The program: start-up, then the main loop until the window has gone.
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    if (platInit(argc, argv) != 0) return 2;
    if (!InitInstance()) return 0;
    return runMainLoop();
}
