// The program: start-up, then the main loop until the window has gone.
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

#include <cstring>

namespace {
// Takes "--host HOST[:PORT]" out of the command line: the host typed on the
// chooser at start, in place of the one remembered. The rest is the platform's.
void takeHostOption(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (strcmp(argv[i], "--host") == 0 && i + 1 < *argc) {
            startup.typedHost = argv[++i];
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
}
} // namespace

int main(int argc, char** argv) {
    takeHostOption(&argc, argv);
    if (platInit(argc, argv) != 0) return 2;
    if (!InitInstance()) return 0;
    return runMainLoop();
}
