// The program's command line: what each word asks for, what is refused, and
// a usage that lists every option there is.
#include "shell/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// A parse of "kestrel" and the words, with what it wrote about them.
struct Parsed {
    OptionsOutcome outcome;
    ProgramOptions options;
    std::string message;
};

Parsed parse(std::vector<const char*> words) {
    std::vector<char*> argv = {const_cast<char*>("kestrel")};
    for (const char* w : words)
        argv.push_back(const_cast<char*>(w));
    argv.push_back(nullptr);
    Parsed p;
    char* text = nullptr;
    size_t size = 0;
    FILE* errors = open_memstream(&text, &size);
    p.outcome = parseOptions(static_cast<int>(argv.size()) - 1, argv.data(), &p.options, errors);
    fclose(errors);
    p.message = text;
    free(text);
    return p;
}

std::string usage() {
    char* text = nullptr;
    size_t size = 0;
    FILE* to = open_memstream(&text, &size);
    printUsage(to, "kestrel");
    fclose(to);
    std::string out = text;
    free(text);
    return out;
}

constexpr PlatChoice U = PlatChoice::Unset, Off = PlatChoice::Off, On = PlatChoice::On;

struct Case {
    std::vector<const char*> words;
    const char* host;
    PlatChoice hiRes, colour565, landscape, stderrMessages;
    int scale;
};

TEST(ProgramOptions, EachWordFillsItsField) {
    const Case cases[] = {
        {{}, nullptr, U, U, U, U, 0},
        {{"--host", "example.org:1"}, "example.org:1", U, U, U, U, 0},
        {{"--host=10.0.0.2:5901"}, "10.0.0.2:5901", U, U, U, U, 0},
        {{"--host", "a", "--host", "b"}, "b", U, U, U, U, 0},
        {{"--hires"}, nullptr, On, U, U, U, 0},
        {{"--hires", "--lores"}, nullptr, Off, U, U, U, 0},
        {{"--555"}, nullptr, U, Off, U, U, 0},
        {{"--555", "--565"}, nullptr, U, On, U, U, 0},
        {{"--landscape-memory"}, nullptr, U, U, On, U, 0},
        {{"--portrait-memory"}, nullptr, U, U, Off, U, 0},
        {{"--stderr-messages"}, nullptr, U, U, U, On, 0},
        {{"--scale", "2"}, nullptr, U, U, U, U, 2},
        {{"--scale=8"}, nullptr, U, U, U, U, 8},
        {{"--scale", "1"}, nullptr, U, U, U, U, 1},
        // As tools/run and the window tests start the program.
        {{"--host", "127.0.0.1:5999", "--hires", "--scale", "2"}, "127.0.0.1:5999", On, U, U, U, 2},
        {{"--stderr-messages", "--scale", "2"}, nullptr, U, U, U, On, 2},
        {{"--stderr-messages", "--hires", "--landscape-memory", "--555"},
         nullptr,
         On,
         Off,
         On,
         On,
         0},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.words);
        const std::string words = testing::PrintToString(c.words);
        ASSERT_EQ(p.outcome, OptionsOutcome::Run) << words << ": " << p.message;
        EXPECT_EQ(p.message, "") << words;
        if (c.host)
            EXPECT_STREQ(p.options.host, c.host) << words;
        else
            EXPECT_EQ(p.options.host, nullptr) << words;
        const PlatDeviceOptions& d = p.options.device;
        EXPECT_EQ(d.hiRes, c.hiRes) << words;
        EXPECT_EQ(d.colour565, c.colour565) << words;
        EXPECT_EQ(d.landscapeMemory, c.landscape) << words;
        EXPECT_EQ(d.stderrMessages, c.stderrMessages) << words;
        EXPECT_EQ(d.scale, c.scale) << words;
    }
}

// Each refusal is one line that names the word and says what was wrong with it.
TEST(ProgramOptions, BadWordsAreRefusedWithWhatIsWrong) {
    const std::string unknown = "; --help lists them, written in full\n";
    const std::string scale = "\": N is a whole number from 1 to 8\n";
    const std::string seconds = "\": SECONDS is a whole number from 0 to 86400\n";
    const struct {
        std::vector<const char*> words;
        std::string message; // after "kestrel: "
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\"" + unknown},
        {{"-x"}, "unknown option \"-x\"" + unknown},
        // Only whole names: getopt_long would take these for --hires, --landscape-memory...
        {{"--hi"}, "unknown option \"--hi\"" + unknown},
        {{"--land"}, "unknown option \"--land\"" + unknown},
        {{"--sc", "2"}, "unknown option \"--sc\"" + unknown},
        {{"--hel"}, "unknown option \"--hel\"" + unknown},
        {{"--stall", "5"}, "unknown option \"--stall\"" + unknown},
        {{"--scale"}, "\"--scale\" needs N: window pixels per picture pixel, 1 to 8\n"},
        {{"--host"},
         "\"--host\" needs HOST[:PORT]: the server typed on the chooser at start "
         "(host, host:display or host:port)\n"},
        {{"--handshake-timeout"},
         "\"--handshake-timeout\" needs SECONDS: a server's time to "
         "begin its first update (default 30; 0: no limit)\n"},
        {{"--hires=1"}, "\"--hires=1\": --hires takes no value\n"},
        {{"--scale", "0"}, "bad value \"0\" for \"--scale" + scale},
        {{"--scale", "9"}, "bad value \"9\" for \"--scale" + scale},
        {{"--scale=x"}, "bad value \"x\" for \"--scale" + scale},
        {{"--scale", "2x"}, "bad value \"2x\" for \"--scale" + scale},
        {{"--scale="}, "bad value \"\" for \"--scale" + scale},
        {{"--handshake-timeout", "-1"}, "bad value \"-1\" for \"--handshake-timeout" + seconds},
        {{"--handshake-timeout", "+5"}, "bad value \"+5\" for \"--handshake-timeout" + seconds},
        {{"--stall-timeout", "1.5"}, "bad value \"1.5\" for \"--stall-timeout" + seconds},
        {{"--stall-timeout=86401"}, "bad value \"86401\" for \"--stall-timeout" + seconds},
        {{"--stall-timeout", ""}, "bad value \"\" for \"--stall-timeout" + seconds},
        {{"hires"}, "\"hires\" is not an option; a server is given as --host hires\n"},
        {{"myserver:1"},
         "\"myserver:1\" is not an option; a server is given as --host myserver:1\n"},
        {{"--hires", "extra"}, "\"extra\" is not an option; a server is given as --host extra\n"},
        {{"--hires", "-", "--lores"}, "\"-\" is not an option; a server is given as --host HOST\n"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.words);
        const std::string shown = testing::PrintToString(c.words);
        EXPECT_EQ(p.outcome, OptionsOutcome::Bad) << shown;
        EXPECT_EQ(p.message, "kestrel: " + c.message) << shown;
    }
}

TEST(ProgramOptions, HelpIsAskedForWhereverItStands) {
    for (const auto& words : std::vector<std::vector<const char*>>{
             {"--help"}, {"-h"}, {"--hires", "--help"}, {"--help", "--bogus"}}) {
        const Parsed p = parse(words);
        EXPECT_EQ(p.outcome, OptionsOutcome::Help) << testing::PrintToString(words);
    }
}

// Each option a user can give is on the usage, and each one there is taken.
TEST(ProgramOptions, TheUsageListsEveryOption) {
    const std::string text = usage();
    const std::vector<std::vector<const char*>> options = {
        {"--host", "HOST[:PORT]"},
        {"--files", "DIR"},
        {"--hires"},
        {"--lores"},
        {"--555"},
        {"--565"},
        {"--landscape-memory"},
        {"--portrait-memory"},
        {"--scale", "N"},
        {"--stderr-messages"},
        {"--handshake-timeout", "SECONDS"},
        {"--stall-timeout", "SECONDS"},
        {"--help"},
    };
    size_t listed = 0;
    for (const auto& o : options) {
        std::string line = "  " + std::string(o[0]) + (o.size() > 1 ? std::string(" ") + o[1] : "");
        EXPECT_NE(text.find(line + " "), std::string::npos) << line << "\n" << text;
        if (std::string(o[0]) != "--help") {
            std::vector<const char*> words = {o[0]};
            if (o.size() > 1) words.push_back("2");
            EXPECT_EQ(parse(words).outcome, OptionsOutcome::Run) << o[0];
        }
    }
    for (size_t at = text.find("\n  --"); at != std::string::npos; at = text.find("\n  --", at + 1))
        ++listed;
    EXPECT_EQ(listed, options.size()) << text;
    EXPECT_NE(text.find("KESTREL_DEVICE"), std::string::npos);
}
} // namespace

// The limits on a silent server: seconds, 30 and 60 unless given, 0 for none.
TEST(ProgramOptions, SilenceLimitsInSeconds) {
    const struct {
        std::vector<const char*> words;
        uint32_t handshake, stall;
    } cases[] = {
        {{}, 30, 60},
        {{"--handshake-timeout", "5"}, 5, 60},
        {{"--stall-timeout=2"}, 30, 2},
        {{"--handshake-timeout", "0", "--stall-timeout", "0"}, 0, 0},
        {{"--stall-timeout", "86400", "--host", "h"}, 30, 86400},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.words);
        const std::string words = testing::PrintToString(c.words);
        ASSERT_EQ(p.outcome, OptionsOutcome::Run) << words << ": " << p.message;
        EXPECT_EQ(p.options.handshakeTimeout, c.handshake) << words;
        EXPECT_EQ(p.options.stallTimeout, c.stall) << words;
    }
}

// The local root: --files wins over the environment, which fills in when it is absent.
TEST(ProgramOptions, FilesFolderFromTheOptionOrTheEnvironment) {
    unsetenv(kFilesVariable);
    EXPECT_EQ(parse({}).options.filesDir, nullptr);
    EXPECT_STREQ(parse({"--files", "/srv/a"}).options.filesDir, "/srv/a");
    setenv(kFilesVariable, "/srv/env", 1);
    EXPECT_STREQ(parse({}).options.filesDir, "/srv/env");
    EXPECT_STREQ(parse({"--files=/srv/a"}).options.filesDir, "/srv/a");
    setenv(kFilesVariable, "", 1);
    EXPECT_EQ(parse({}).options.filesDir, nullptr);
    unsetenv(kFilesVariable);
    EXPECT_EQ(parse({"--files"}).outcome, OptionsOutcome::Bad);
}
