// The program: its command line, start-up, then the main loop until the
// window has gone.
#include "net/transport.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "transfer/local_files.h"

#include <cstdio>

int main(int argc, char** argv) {
    ProgramOptions options;
    switch (parseOptions(argc, argv, &options, stderr)) {
    case OptionsOutcome::Help:
        printUsage(stdout, argv[0]);
        return 0;
    case OptionsOutcome::Bad:
        printUsage(stderr, argv[0]);
        return kExitBadOptions;
    case OptionsOutcome::Run:
        break;
    }
    startup.typedHost = options.host;
    constexpr uint32_t kMsPerSecond = 1000;
    setSilenceLimits(options.handshakeTimeout * kMsPerSecond, options.stallTimeout * kMsPerSecond);
    if (options.filesDir && setLocalRoot(options.filesDir) != 0) {
        fprintf(stderr, "%s: \"%s\" is not a folder\n", argv[0], options.filesDir);
        return kExitBadOptions;
    }
    if (platInit(options.device) != 0) return kExitBadOptions;
    if (!InitInstance()) return 0;
    return runMainLoop();
}
