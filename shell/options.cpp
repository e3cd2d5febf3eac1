// The command line: one table gives getopt_long its options and the usage its
// lines, so no option can be taken without being listed.
#include "shell/options.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <iterator>

namespace {
// What an option does: sets a device choice, or one of these.
enum class Action { Choice, Host, Files, Scale, Seconds, Help };

struct OptionEntry {
    const char* name;
    Action action;
    PlatChoice PlatDeviceOptions::*choice; // for Action::Choice
    PlatChoice value;
    const char* valueName; // after the name in the usage; null when it takes none
    const char* help;
    uint32_t ProgramOptions::*seconds = nullptr; // for Action::Seconds
};
constexpr PlatChoice kOn = PlatChoice::On, kOff = PlatChoice::Off, kUnset = PlatChoice::Unset;
static_assert(kPlatMaxScale == 8, "the usage of --scale names the largest scale");
static_assert(kDefaultHandshakeTimeout == 30 && kDefaultStallTimeout == 60,
              "the usage names the defaults");
constexpr OptionEntry kOptions[] = {
    {"host", Action::Host, nullptr, kUnset, "HOST[:PORT]",
     "the server typed on the chooser at start (host, host:display or host:port)"},
    {"files", Action::Files, nullptr, kUnset, "DIR",
     "the folder file copies show as the handheld's (also KESTREL_FILES_DIR; default: home)"},
    {"hires", Action::Choice, &PlatDeviceOptions::hiRes, kOn, nullptr,
     "a hi-res device: 640 x 480 picture, raw frame buffer"},
    {"lores", Action::Choice, &PlatDeviceOptions::hiRes, kOff, nullptr,
     "a lo-res device: 320 x 240 picture (the default)"},
    {"555", Action::Choice, &PlatDeviceOptions::colour565, kOff, nullptr, "5-5-5 display pixels"},
    {"565", Action::Choice, &PlatDeviceOptions::colour565, kOn, nullptr,
     "5-6-5 display pixels (the default)"},
    {"landscape-memory", Action::Choice, &PlatDeviceOptions::landscapeMemory, kOn, nullptr,
     "display memory laid out landscape"},
    {"portrait-memory", Action::Choice, &PlatDeviceOptions::landscapeMemory, kOff, nullptr,
     "display memory laid out portrait (the default)"},
    {"scale", Action::Scale, nullptr, kUnset, "N", "window pixels per picture pixel, 1 to 8"},
    {"stderr-messages", Action::Choice, &PlatDeviceOptions::stderrMessages, kOn, nullptr,
     "message boxes are written to stderr"},
    {"handshake-timeout", Action::Seconds, nullptr, kUnset, "SECONDS",
     "a server's time to begin its first update (default 30; 0: no limit)",
     &ProgramOptions::handshakeTimeout},
    {"stall-timeout", Action::Seconds, nullptr, kUnset, "SECONDS",
     "a server's longest silence inside a message (default 60; 0: no limit)",
     &ProgramOptions::stallTimeout},
    {"help", Action::Help, nullptr, kUnset, nullptr, "this list (also -h)"},
};
constexpr size_t kOptionCount = std::size(kOptions);
// getopt_long answers a long option with kFirstOption + its place in kOptions:
// past every character, so no short option is taken by it.
constexpr int kFirstOption = 256;
constexpr int kShortHelp = 'h';
// Past the "--", the name and the value's name: the usage's first column.
constexpr int kUsageColumn = 28;

constexpr std::array<option, kOptionCount + 1> longOptions() {
    std::array<option, kOptionCount + 1> table{}; // ends with the all-zero entry
    for (size_t i = 0; i < kOptionCount; ++i)
        table[i] = {kOptions[i].name, kOptions[i].valueName ? required_argument : no_argument,
                    nullptr, kFirstOption + static_cast<int>(i)};
    return table;
}
constexpr std::array<option, kOptionCount + 1> kLongOptions = longOptions();

// '+': stop at the first word that is no option (it is refused); ':': a
// missing value is told apart from an unknown option, and getopt says nothing.
constexpr char kShortOptions[] = "+:h";

// A whole number from lo to hi, digits only.
bool parseNumber(const char* text, long lo, long hi, long* out) {
    if (*text < '0' || *text > '9') return false; // no sign, no space
    char* end = nullptr;
    const long n = strtol(text, &end, 10);
    if (*end || n < lo || n > hi) return false;
    *out = n;
    return true;
}

// getopt_long takes "--hi" for "--hires"; we take whole names only, so that
// an option added later cannot change what a command line meant.
bool wholeName(const char* word, const OptionEntry& option) {
    const size_t length = strlen(option.name);
    return strncmp(word + 2, option.name, length) == 0 &&
           (word[2 + length] == 0 || word[2 + length] == '=');
}

const OptionEntry* findEntry(const char* name, size_t length) {
    for (const OptionEntry& o : kOptions)
        if (strlen(o.name) == length && strncmp(o.name, name, length) == 0) return &o;
    return nullptr;
}

// What getopt_long refused in `word` ('?' unknown, ':' its value missing), in
// words that say what to do instead.
void badWord(FILE* errors, const char* program, const char* word, int refusal) {
    const bool isLong = strncmp(word, "--", 2) == 0;
    const char* equals = isLong ? strchr(word, '=') : nullptr;
    const size_t length = !isLong  ? 0
                          : equals ? static_cast<size_t>(equals - word - 2)
                                   : strlen(word + 2);
    const OptionEntry* known = isLong ? findEntry(word + 2, length) : nullptr;
    if (known && refusal == ':') {
        fprintf(errors, "%s: \"%s\" needs %s: %s\n", program, word, known->valueName, known->help);
    } else if (known && equals && !known->valueName) {
        fprintf(errors, "%s: \"%s\": --%s takes no value\n", program, word, known->name);
    } else {
        fprintf(errors, "%s: unknown option \"%s\"; --help lists them, written in full\n", program,
                word);
    }
}

// A word after the options: the server is given with --host.
void strayWord(FILE* errors, const char* program, const char* word) {
    fprintf(errors, "%s: \"%s\" is not an option; a server is given as --host %s\n", program, word,
            *word == '-' ? "HOST" : word);
}
} // namespace

OptionsOutcome parseOptions(int argc, char** argv, ProgramOptions* out, FILE* errors) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "kestrel";
    *out = {};
    // 0, not 1: glibc then starts afresh, so that every parse reads its own words.
    optind = 0;
    for (;;) {
        const int word = optind > 0 ? optind : 1; // the word getopt is about to read
        const int id = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), nullptr);
        if (id == -1) break;
        if (id == kShortHelp) return OptionsOutcome::Help;
        const size_t at = static_cast<size_t>(id - kFirstOption);
        if (id < kFirstOption || at >= kOptionCount || !wholeName(argv[word], kOptions[at])) {
            badWord(errors, program, argv[word], id);
            return OptionsOutcome::Bad;
        }
        const OptionEntry& option = kOptions[at];
        switch (option.action) {
        case Action::Choice:
            out->device.*option.choice = option.value;
            break;
        case Action::Host:
            out->host = optarg;
            break;
        case Action::Files:
            out->filesDir = optarg;
            break;
        case Action::Help:
            return OptionsOutcome::Help;
        case Action::Scale:
        case Action::Seconds: {
            const bool scale = option.action == Action::Scale;
            const long lo = scale ? 1 : 0, hi = scale ? kPlatMaxScale : kMaxTimeout;
            long n = 0;
            if (!parseNumber(optarg, lo, hi, &n)) {
                fprintf(errors,
                        "%s: bad value \"%s\" for \"--%s\": %s is a whole number from %ld to %ld\n",
                        program, optarg, option.name, option.valueName, lo, hi);
                return OptionsOutcome::Bad;
            }
            if (scale) {
                out->device.scale = static_cast<int>(n);
            } else {
                out->*option.seconds = static_cast<uint32_t>(n);
            }
            break;
        }
        }
    }
    if (optind < argc) {
        strayWord(errors, program, argv[optind]);
        return OptionsOutcome::Bad;
    }
    if (!out->filesDir) {
        const char* fromEnvironment = getenv(kFilesVariable);
        if (fromEnvironment && *fromEnvironment) out->filesDir = fromEnvironment;
    }
    return OptionsOutcome::Run;
}

void printUsage(FILE* to, const char* program) {
    fprintf(to, "usage: %s [options]\n", program ? program : "kestrel");
    for (const OptionEntry& o : kOptions) {
        char name[kUsageColumn + 1];
        snprintf(name, sizeof name, "--%s%s%s", o.name, o.valueName ? " " : "",
                 o.valueName ? o.valueName : "");
        fprintf(to, "  %-*s %s\n", kUsageColumn, name, o.help);
    }
    fprintf(to,
            "KESTREL_DEVICE may hold the device options without dashes, e.g. \"hires scale=2\";\n"
            "the command line comes after it.\n");
}
