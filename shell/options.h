// The command line of kestrel: the host to type on the chooser, the device to
// emulate and how long a silent server is waited for, read by one getopt_long
// table that the usage lists in full.
#pragma once
#include "platform/platform.h"

#include <cstdint>
#include <cstdio>

// The limits on a silent server, in seconds; 0 waits for ever.
constexpr uint32_t kDefaultHandshakeTimeout = 30, kDefaultStallTimeout = 60;
// The largest a limit may be: a day.
constexpr uint32_t kMaxTimeout = 86400;

struct ProgramOptions {
    const char* host = nullptr;     // --host HOST[:PORT], typed on the chooser at start
    const char* filesDir = nullptr; // --files DIR, else KESTREL_FILES_DIR: the local root
    PlatDeviceOptions device;       // for platInit
    // --handshake-timeout: from the connect to the first update's start.
    uint32_t handshakeTimeout = kDefaultHandshakeTimeout;
    // --stall-timeout: the longest silence inside a server message.
    uint32_t stallTimeout = kDefaultStallTimeout;
};

enum class OptionsOutcome { Run, Help, Bad };

// The environment's choice of the local root, under --files.
constexpr char kFilesVariable[] = "KESTREL_FILES_DIR";

// Exit status of a run refused for its options.
constexpr int kExitBadOptions = 2;

// Reads argv[1..argc-1] into *out. Bad (after a line on `errors`) for an
// unknown option, a missing or bad value, or a word that is no option.
OptionsOutcome parseOptions(int argc, char** argv, ProgramOptions* out, FILE* errors);
void printUsage(FILE* to, const char* program);
