// The three files kept between runs: config.txt (settings and last host),
// connections.txt (saved connections) and buttons.dat (the button map), and
// where they are kept. Every test works in a fresh directory of its own.
#include "input/button_map.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "store/settings_block.h"
#include "store/settings_dir.h"
#include "store/settings_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sanitizer/asan_interface.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void resetSettings() {
    Settings& s = session.settings;
    s.encodingIndex = 0;
    s.jpegQuality = 0;
    s.copyRect = 1;
    s.colour16 = 0;
    s.optimiseFor = 1;
    s.scalingOff = 0;
    s.zoomMode = ZoomMode::fullScreen;
    s.updateVisibleOnly = 1;
    s.minRefreshMs = 0;
    s.invertScreen = 0;
    s.magnify = 0;
    s.keyboardShown = 0;
    s.keypadShown = 0;
    s.localLink = 0;
    memset(s.lastHost, 0, sizeof s.lastHost);
    session.settingsSaved = 0;
}

void setHost(const char* host) {
    memset(session.settings.lastHost, 0, sizeof session.settings.lastHost);
    strncpy(session.settings.lastHost, host, sizeof session.settings.lastHost - 1);
}

// An environment variable, put back as it was when the test ends.
class SavedEnv {
  public:
    explicit SavedEnv(const char* name) : name_(name) {
        if (const char* v = getenv(name)) value_ = v;
    }
    ~SavedEnv() {
        if (value_)
            setenv(name_, value_->c_str(), 1);
        else
            unsetenv(name_);
    }
    SavedEnv(const SavedEnv&) = delete;
    SavedEnv& operator=(const SavedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> value_;
};

class Store : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "kestrel_store_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        setenv("KESTREL_CONFIG_DIR", dir.c_str(), 1);
        resetSettings();
        login = LoginState{};
        buttonMap = ButtonMap{};
        wizard = WizardState{};
        memset(&connectionsData, 0, sizeof connectionsData);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    void put(const char* name, const Bytes& bytes) const {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    Bytes get(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    unsigned modeOf(const char* name) const {
        struct stat info {};
        EXPECT_EQ(stat((dir / name).c_str(), &info), 0);
        return info.st_mode & 0777;
    }

    SavedEnv configDir{"KESTREL_CONFIG_DIR"};
    fs::path dir;
};

// ---- config.txt ----------------------------------------------------------

TEST_F(Store, ConfigIsWrittenAsTheDocumentedExample) {
    Settings& s = session.settings;
    s.encodingIndex = 0; // Tight
    s.jpegQuality = 2;   // medium
    s.colour16 = 1;
    s.copyRect = 1;
    s.localLink = 1; // "Bluetooth/WiFi"
    s.scalingOff = 1;
    s.invertScreen = 1;
    s.keypadShown = 1;
    s.zoomMode = ZoomMode::zoom;
    s.optimiseFor = 1; // quality
    s.updateVisibleOnly = 0;
    s.minRefreshMs = 1500;
    setHost("pc:1");
    ASSERT_EQ(writeConfig(), 0);
    EXPECT_EQ(session.settingsSaved(), 1);
    const Bytes expected = {0x38, 0x7A, 0x31, 0x30, 0x30, 0x31, 0x32, 0x30,
                            0x30, 0x2F, 'p',  'c',  ':',  '1',  0};
    EXPECT_EQ(get("config.txt"), expected);
    EXPECT_EQ(modeOf("config.txt") & 0600, 0600u);

    // And it reads back to the same settings.
    resetSettings();
    ASSERT_EQ(readConfig(), 0);
    EXPECT_EQ(s.jpegQuality(), 2);
    EXPECT_EQ(s.colour16(), 1);
    EXPECT_EQ(s.copyRect(), 1);
    EXPECT_EQ(s.localLink(), 1);
    EXPECT_EQ(s.scalingOff(), 1);
    EXPECT_EQ(s.invertScreen(), 1);
    EXPECT_EQ(s.magnify(), 0);
    EXPECT_EQ(s.keypadShown(), 1);
    EXPECT_EQ(s.zoomMode(), ZoomMode::zoom);
    EXPECT_EQ(s.optimiseFor(), 1);
    EXPECT_EQ(s.updateVisibleOnly(), 0);
    EXPECT_EQ(s.minRefreshMs(), 1500u);
    EXPECT_STREQ(s.lastHost, "pc:1");
    EXPECT_EQ(session.settingsSaved(), 1);
}

TEST_F(Store, EveryWritableSettingRoundTrips) {
    struct Case {
        int16_t encoding, quality;
        int32_t copyRect, colour16, optimise;
        ZoomMode zoom;
        uint32_t refresh;
        uint8_t byte0, byte7, byte9;
    } cases[] = {
        {6, 4, 0, 1, 0, ZoomMode::noZoom, 9900, 0x4E, '1', 131},
        {3, 0, 0, 0, 2, ZoomMode::fullScreen, 50, 0x43, '2', 32},
        {5, 1, 1, 1, 1, ZoomMode::zoom, 10000, 0x3D, '0', 32}, // 100 steps or more store as 0
    };
    for (const Case& c : cases) {
        resetSettings();
        Settings& s = session.settings;
        s.encodingIndex = c.encoding;
        s.jpegQuality = c.quality;
        s.copyRect = c.copyRect;
        s.colour16 = c.colour16;
        s.optimiseFor = c.optimise;
        s.zoomMode = c.zoom;
        s.minRefreshMs = c.refresh;
        ASSERT_EQ(writeConfig(), 0);
        Bytes file = get("config.txt");
        ASSERT_EQ(file.size(), 11u);
        EXPECT_EQ(file[0], c.byte0);
        EXPECT_EQ(file[7], c.byte7);
        EXPECT_EQ(file[9], c.byte9);
        resetSettings();
        ASSERT_EQ(readConfig(), 0);
        EXPECT_EQ(s.encodingIndex(), c.encoding);
        EXPECT_EQ(s.jpegQuality(), c.quality);
        EXPECT_EQ(s.copyRect(), c.copyRect);
        EXPECT_EQ(s.colour16(), c.colour16);
        EXPECT_EQ(s.optimiseFor(), c.optimise);
        EXPECT_EQ(s.zoomMode(), c.zoom);
        EXPECT_EQ(s.minRefreshMs(), c.refresh < 10000 ? c.refresh / 100 * 100 : 0);
    }
}

// Bytes out of range decode to their fallbacks; the file is still accepted.
TEST_F(Store, ConfigBytesDecodeWithTheirFallbacks) {
    struct Case {
        const char* what;
        Bytes file;
        int16_t encoding, quality;
        int32_t localLink, scalingOff, copyRect;
        uint32_t zoom, refresh;
        int32_t optimise;
    } cases[] = {
        {"refresh 131", bytesOf(std::string("000000000\x83", 10) + "h"), 0, 0, 0, 0, 1, 0, 9900, 1},
        {"refresh 31", bytesOf(std::string("000000000\x1F", 10) + "h"), 0, 0, 0, 0, 1, 0, 0, 1},
        {"refresh 132", bytesOf(std::string("000000000\x84", 10) + "h"), 0, 0, 0, 0, 1, 0, 0, 1},
        {"quality 7 keeps defaults", bytesOf("0700000000h"), 0, 0, 0, 0, 1, 0, 1600, 1},
        {"quality with link and scaling", bytesOf("0z00000000h"), 0, 2, 1, 1, 1, 0, 1600, 1},
        {"encoding 7 gives Tight", bytesOf("?000000000h"), 0, 0, 0, 0, 1, 0, 1600, 1},
        {"byte 0x48: no CopyRect", bytesOf("H000000000h"), 0, 0, 0, 0, 0, 0, 1600, 1},
        {"zoom 3 gives 0", bytesOf("0000003000h"), 0, 0, 0, 0, 1, 0, 1600, 1},
        {"zoom below '0' gives 0", bytesOf("000000/000h"), 0, 0, 0, 0, 1, 0, 1600, 1},
        {"optimise '1' is speed", bytesOf("0000000100h"), 0, 0, 0, 0, 1, 0, 1600, 0},
        {"optimise 'x' is quality", bytesOf("0000000x00h"), 0, 0, 0, 0, 1, 0, 1600, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetSettings();
        session.settings.jpegQuality = 3; // overwritten by the defaults of a read file
        session.settings.localLink = 1;
        put("config.txt", c.file);
        ASSERT_EQ(readConfig(), 0);
        const Settings& s = session.settings;
        EXPECT_EQ(s.encodingIndex(), c.encoding);
        EXPECT_EQ(s.jpegQuality(), c.quality);
        EXPECT_EQ(s.localLink(), c.localLink);
        EXPECT_EQ(s.scalingOff(), c.scalingOff);
        EXPECT_EQ(s.copyRect(), c.copyRect);
        EXPECT_EQ(static_cast<uint32_t>(s.zoomMode()), c.zoom);
        EXPECT_EQ(s.minRefreshMs(), c.refresh);
        EXPECT_EQ(s.optimiseFor(), c.optimise);
        EXPECT_EQ(s.updateVisibleOnly(), 0);
    }
}

// A short file decodes only what it holds. Each read follows one of a full
// file, so bytes read past the data would bring the earlier values back.
TEST_F(Store, ShortConfigFilesDecodeOnlyTheirBytes) {
    const Bytes full = bytesOf(std::string("8z1111221\x83", 10) + "longhostname:5901");
    for (size_t size = 1; size <= 10; ++size) {
        SCOPED_TRACE(size);
        put("config.txt", full);
        ASSERT_EQ(readConfig(), 0);
        put("config.txt", Bytes(full.begin(), full.begin() + static_cast<long>(size)));
        resetSettings();
        ASSERT_EQ(readConfig(), 0);
        const Settings& s = session.settings;
        EXPECT_EQ(s.colour16(), 1);
        EXPECT_EQ(s.jpegQuality(), size > 1 ? 2 : 0);
        EXPECT_EQ(s.invertScreen(), size > 2 ? 1 : 0);
        EXPECT_EQ(s.keypadShown(), size > 5 ? 1 : 0);
        EXPECT_EQ(s.zoomMode(), size > 6 ? ZoomMode::zoom : ZoomMode::fullScreen);
        EXPECT_EQ(s.optimiseFor(), size > 7 ? 2 : 1);
        EXPECT_EQ(s.updateVisibleOnly(), size > 8 ? 1 : 0);
        EXPECT_EQ(s.minRefreshMs(), size > 9 ? 9900u : 0u);
        EXPECT_STREQ(s.lastHost, "");
        EXPECT_EQ(session.settingsSaved(), 1);
    }
}

TEST_F(Store, ConfigHostEndsAtItsZeroOrTheEndOfTheFile) {
    struct Case {
        std::string tail;
        const char* host;
    } cases[] = {
        {"pc:1", "pc:1"}, // no zero byte
        {std::string("pc:1\0junk", 9), "pc:1"},
        {std::string(40, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}, // cut to 32
        {"", ""},
    };
    for (const Case& c : cases) {
        put("config.txt", bytesOf("0000000000" + std::string(45, 'y')));
        ASSERT_EQ(readConfig(), 0);
        put("config.txt", bytesOf("0000000000" + c.tail));
        ASSERT_EQ(readConfig(), 0);
        EXPECT_STREQ(session.settings.lastHost, c.host);
    }
}

// A missing file is a first run (no warning); one that is there but has no
// size a config.txt has, or cannot be read, is refused (start-up warns).
TEST_F(Store, ConfigFilesOfTheWrongSizeAreRefusedWhole) {
    struct Case {
        const char* what;
        std::optional<Bytes> file;
        bool folder; // config.txt is a folder
        int result;
    } cases[] = {
        {"missing", std::nullopt, false, kConfigMissing},
        {"empty", Bytes{}, false, -1},
        {"61 bytes", bytesOf("8z11112211" + std::string(51, 'h')), false, -1},
        {"a folder", std::nullopt, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "config.txt");
        if (c.file) put("config.txt", *c.file);
        if (c.folder) fs::create_directory(dir / "config.txt");
        resetSettings();
        EXPECT_EQ(readConfig(), c.result);
        EXPECT_EQ(session.settings.colour16(), 0);
        EXPECT_EQ(session.settings.updateVisibleOnly(), 1); // the start-up value stays
        EXPECT_STREQ(session.settings.lastHost, "");
        EXPECT_EQ(session.settingsSaved(), 0);
    }
    fs::remove_all(dir / "config.txt");
    put("config.txt", bytesOf("8z11112211" + std::string(50, 'h'))); // 60 is the most
    EXPECT_EQ(readConfig(), 0);
}

// ---- connections.txt -----------------------------------------------------

const std::string kBlock = "0000000000";
const std::string kSep = "\x7f";
const std::string kEnd = "\r\n";

void loadData(const std::string& bytes) {
    memset(&connectionsData, 0, sizeof connectionsData);
    memcpy(connectionsData.bytes, bytes.data(), bytes.size());
}

// checkRecord on data cut at limit; with ASan, the bytes from limit on are
// poisoned, so that reading one of them stops the test.
bool checkWithin(int32_t offset, int32_t limit, RecordView* record) {
    uint8_t* tail = connectionsData.bytes + limit;
    size_t tailSize = static_cast<size_t>(kConnectionsDataSize - limit);
    ASAN_POISON_MEMORY_REGION(tail, tailSize);
    bool ok = checkRecord(offset, limit, record);
    ASAN_UNPOISON_MEMORY_REGION(tail, tailSize);
    return ok;
}

TEST_F(Store, ARecordOfTenZerosIsValidAndMeansTheDefaults) {
    const std::string file = "home" + kSep + kBlock + "10.0.0.1:1" + kEnd + std::string(1, '\0');
    put("connections.txt", bytesOf(file));
    session.settings.updateVisibleOnly = 1;
    session.settingsSaved = 1;
    ASSERT_EQ(readConnections(), 0);
    EXPECT_EQ(connectionsData.connectionsSize, file.size());
    RecordView record{};
    ASSERT_TRUE(checkWithin(0, static_cast<int32_t>(file.size()), &record));
    EXPECT_EQ(record.nameLength, 4);
    EXPECT_EQ(record.settingsOffset, 5);
    EXPECT_EQ(record.next, static_cast<int32_t>(file.size() - 1));
    EXPECT_FALSE(checkWithin(record.next, static_cast<int32_t>(file.size()), &record));

    applyConnection(5);
    const Settings& s = session.settings;
    EXPECT_EQ(s.encodingIndex(), 0);
    EXPECT_EQ(s.jpegQuality(), 0);
    EXPECT_EQ(s.colour16(), 0);
    EXPECT_EQ(s.copyRect(), 1);
    EXPECT_EQ(s.localLink(), 0);
    EXPECT_EQ(s.scalingOff(), 0);
    EXPECT_EQ(s.invertScreen() | s.magnify() | s.keyboardShown() | s.keypadShown(), 0);
    EXPECT_EQ(s.zoomMode(), ZoomMode::fullScreen);
    EXPECT_EQ(s.optimiseFor(), 1);
    EXPECT_EQ(s.updateVisibleOnly(), 0);
    EXPECT_EQ(s.minRefreshMs(), 1600u);
    EXPECT_STREQ(s.lastHost, "10.0.0.1:1");
    EXPECT_EQ(login.passwordFromRecord, 0);
    EXPECT_STREQ(login.passwordText, "*kestrel*"); // no password part: left alone
    EXPECT_EQ(session.settingsSaved(), 0);
}

// One record's bytes against the rules, in a file of that record alone.
TEST_F(Store, RecordsAreCheckedByteByByte) {
    const std::string pw8 = "ABCDEFGH";
    struct Case {
        const char* what;
        std::string record;
        bool valid;
    } cases[] = {
        {"no name, no host", kSep + kBlock + kEnd, true},
        {"30-character name", std::string(30, 'n') + kSep + kBlock + "h" + kEnd, true},
        {"31-character name", std::string(31, 'n') + kSep + kBlock + "h" + kEnd, false},
        {"control character in name", "a\tb" + kSep + kBlock + kEnd, false},
        {"32-character host", "n" + kSep + kBlock + std::string(32, 'h') + kEnd, true},
        {"33-character host", "n" + kSep + kBlock + std::string(33, 'h') + kEnd, false},
        {"8 password bytes", "n" + kSep + kBlock + "h" + kSep + pw8 + kEnd, true},
        {"password byte 127", "n" + kSep + kBlock + "h" + kSep + "ABCDEFG\x7f" + kEnd, true},
        {"7 password bytes", "n" + kSep + kBlock + "h" + kSep + "ABCDEFG" + kEnd, false},
        {"9 password bytes", "n" + kSep + kBlock + "h" + kSep + "ABCDEFGHI" + kEnd, false},
        {"password byte 31",
         "n" + kSep + kBlock + "h" + kSep +
             "ABC\x1f"
             "EFGH" +
             kEnd,
         false},
        {"block byte 0 'N'", "n" + kSep + "N000000000h" + kEnd, true},
        {"block byte 0 'O'", "n" + kSep + "O000000000h" + kEnd, false},
        {"block byte 0 '7'", "n" + kSep + "7000000000h" + kEnd, false},
        {"block byte 0 'P'", "n" + kSep + "P000000000h" + kEnd, false},
        {"block byte 1 'z'", "n" + kSep + "0z00000000h" + kEnd, true},
        {"block byte 1 '5'", "n" + kSep + "0500000000h" + kEnd, false},
        {"block byte 4 '2'", "n" + kSep + "0000200000h" + kEnd, true},
        {"block byte 4 '3'", "n" + kSep + "0000300000h" + kEnd, false},
        {"block byte 9 131", "n" + kSep + "000000000\x83h" + kEnd, true},
        {"block byte 9 132", "n" + kSep + "000000000\x84h" + kEnd, false},
        {"block byte 9 31", "n" + kSep + "000000000\x1fh" + kEnd, false},
        {"short block", "n" + kSep + "000000000" + kEnd, false},
        {"CR without LF", "n" + kSep + kBlock + "h\r\r", false},
        {"LF alone", "n" + kSep + kBlock + "h\n", false},
        {"no separator", "name" + kEnd, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("connections.txt", bytesOf(c.record + std::string(1, '\0')));
        EXPECT_EQ(readConnections() == 0, c.valid);
        EXPECT_EQ(connectionsData.connectionsSize, c.valid ? c.record.size() + 1 : 0u);
        loadData(c.record);
        RecordView record{};
        EXPECT_EQ(checkWithin(0, static_cast<int32_t>(c.record.size()), &record), c.valid);
        if (c.valid) {
            EXPECT_EQ(record.next, static_cast<int32_t>(c.record.size()));
        }
    }
}

// The record must end before the limit; the bytes after it (here the rest
// of a valid record) are never looked at.
TEST_F(Store, ARecordCutByTheLimitIsMalformed) {
    const std::string record = "name" + kSep + kBlock + "host:1" + kSep + "ABCDEFGH" + kEnd;
    loadData(record);
    RecordView view{};
    for (int32_t limit = 1; limit < static_cast<int32_t>(record.size()); ++limit)
        EXPECT_FALSE(checkWithin(0, limit, &view)) << limit;
    EXPECT_TRUE(checkWithin(0, static_cast<int32_t>(record.size()), &view));
}

TEST_F(Store, ALongNameHidesItsRecordAndTheRestOnly) {
    const std::string good = "first" + kSep + kBlock + "a" + kEnd;
    const std::string bad = std::string(31, 'n') + kSep + kBlock + "b" + kEnd;
    const std::string third = "third" + kSep + kBlock + "c" + kEnd;
    const std::string nul(1, '\0');

    put("connections.txt", bytesOf(bad + good + nul));
    EXPECT_NE(readConnections(), 0);
    EXPECT_EQ(connectionsData.connectionsSize, 0u);

    const std::string file = good + bad + third + nul;
    put("connections.txt", bytesOf(file));
    ASSERT_EQ(readConnections(), 0);
    auto limit = static_cast<int32_t>(connectionsData.connectionsSize);
    EXPECT_EQ(limit, static_cast<int32_t>(file.size()));
    RecordView record{};
    ASSERT_TRUE(checkWithin(0, limit, &record));
    EXPECT_FALSE(checkWithin(record.next, limit, &record));
}

TEST_F(Store, FilesOf1024BytesOrMoreAreNotUsed) {
    const std::string record = "n" + kSep + kBlock + "h" + kEnd;
    put("connections.txt", bytesOf(record + std::string(1023 - record.size(), '\0')));
    EXPECT_EQ(readConnections(), 0);
    EXPECT_EQ(connectionsData.connectionsSize, 1023u);
    put("connections.txt", bytesOf(record + std::string(1024 - record.size(), '\0')));
    EXPECT_NE(readConnections(), 0);
    EXPECT_EQ(connectionsData.connectionsSize, 0u);
    put("connections.txt", Bytes{});
    EXPECT_NE(readConnections(), 0);
    fs::remove(dir / "connections.txt");
    EXPECT_NE(readConnections(), 0);
}

TEST_F(Store, TheSavedRecordIsNameBlockHostCrLf) {
    strcpy(login.saveName, "office");
    setHost("192.168.0.5");
    ASSERT_EQ(writeConnections(), 0);
    // The start-up settings: all defaults but updating the visible area only.
    const std::string expected = "office" + kSep + "000000001 " + "192.168.0.5" + kEnd + '\0';
    EXPECT_EQ(get("connections.txt"), bytesOf(expected));
    EXPECT_EQ(connectionsData.connectionsSize, expected.size());
    EXPECT_EQ(memcmp(connectionsData.bytes, expected.data(), expected.size()), 0);
}

TEST_F(Store, AnEleventhSaveDropsTheOldest) {
    for (int i = 0; i <= 10; ++i) {
        snprintf(login.saveName, sizeof login.saveName, "name%d", i);
        std::string host = "host" + std::to_string(i);
        setHost(host.c_str());
        login.savePassword = i % 2;
        ASSERT_EQ(writeConnections(), 0);
    }
    Bytes file = get("connections.txt");
    ASSERT_EQ(connectionsData.connectionsSize, file.size());
    auto limit = static_cast<int32_t>(file.size());
    int32_t at = 0;
    RecordView record{};
    for (int i = 10; i >= 1; --i) {
        ASSERT_TRUE(checkWithin(at, limit, &record)) << i;
        std::string name(reinterpret_cast<const char*>(connectionsData.bytes + at),
                         static_cast<size_t>(record.nameLength));
        EXPECT_EQ(name, "name" + std::to_string(i));
        at = record.next;
    }
    ASSERT_EQ(at, limit - 1); // ten records, then the zero byte
    EXPECT_EQ(file.back(), 0);
}

TEST_F(Store, OldRecordsAreCopiedUpToTheLastCompleteOne) {
    const std::string old = "old" + kSep + kBlock + "a" + kEnd + "damaged" + kSep + "00";
    put("connections.txt", bytesOf(old));
    strcpy(login.saveName, "new");
    ASSERT_EQ(writeConnections(), 0);
    const std::string expected =
        "new" + kSep + "000000001 " + kEnd + "old" + kSep + kBlock + "a" + kEnd + '\0';
    EXPECT_EQ(get("connections.txt"), bytesOf(expected));
}

TEST_F(Store, ConnectionsFileIsPrivateToItsOwner) {
    put("connections.txt", bytesOf("x"));
    chmod((dir / "connections.txt").c_str(), 0644);
    strcpy(login.saveName, "n");
    ASSERT_EQ(writeConnections(), 0);
    EXPECT_EQ(modeOf("connections.txt"), 0600u);
    fs::remove(dir / "connections.txt");
    ASSERT_EQ(writeConnections(), 0);
    EXPECT_EQ(modeOf("connections.txt"), 0600u);
}

// The first record of the file is applied, as the list does on a double tap.
void saveAndApply(const char* host, const char* password) {
    strcpy(login.saveName, "n");
    setHost(host);
    strcpy(login.passwordText, password);
    login.savePassword = 1;
    ASSERT_EQ(writeConnections(), 0);
    ASSERT_NE(connectionsData.connectionsSize, 0u);
    setHost("other:2");
    strcpy(login.passwordText, "*kestrel*");
    login.passwordFromRecord = 0;
    RecordView record{};
    ASSERT_TRUE(checkRecord(0, static_cast<int32_t>(connectionsData.connectionsSize), &record));
    applyConnection(record.settingsOffset);
}

TEST_F(Store, PasswordsRoundTripTheirFirstEightBytes) {
    struct Case {
        const char* host;
        const char* password;
        const char* decoded;
    } cases[] = {
        {"ab", "pw", "pw"},
        {"server.example:5901", "abcdefgh", "abcdefgh"},
        {"server.example:5901", "abcdefghijk", "abcdefgh"},
        {"10.1.1.1", "", ""},
        {"", " ~~ ~~ ~", " ~~ ~~ ~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        saveAndApply(c.host, c.password);
        EXPECT_EQ(login.passwordFromRecord, 1);
        EXPECT_STREQ(login.passwordText, c.decoded);
        EXPECT_STREQ(session.settings.lastHost, c.host);
        // The host is zero-padded to byte 8, as the password was mixed with it.
        for (size_t j = strlen(c.host); j <= 8; ++j)
            EXPECT_EQ(session.settings.lastHost[j], 0) << j;
    }
}

// Mixing touches only the low five bits, so the stored bytes keep the top
// three bits of the password and of its 0x7F filler: never CR, LF or a
// control character, and not the password itself.
TEST_F(Store, StoredPasswordBytesKeepTheTopBitsOfThePasswordAndFiller) {
    strcpy(login.saveName, "n");
    setHost("ab");
    strcpy(login.passwordText, "pw");
    login.savePassword = 1;
    ASSERT_EQ(writeConnections(), 0);
    Bytes file = get("connections.txt");
    const size_t stored = 1 + 1 + kSettingsBlockSize + 2 + 1;
    ASSERT_EQ(file.size(), stored + 8 + 2 + 1);
    const uint8_t padded[8] = {'p', 'w', 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
    for (size_t j = 0; j < 8; ++j) {
        EXPECT_EQ(file[stored + j] & 0xE0, padded[j] & 0xE0) << j;
        EXPECT_GE(file[stored + j], 32) << j;
    }
    EXPECT_NE(memcmp(&file[stored], "pw", 2), 0);
    EXPECT_EQ(login.passwordText[2], 0); // the password in use stays as it was
}

// ---- buttons.dat ---------------------------------------------------------

TEST_F(Store, ButtonFilesAreReadWhenMarked) {
    const Bytes fields = {0xC1, 0x00, 0xC2, 0x00, 0x26, 0x00, 0xFF, 0xFF};
    auto with = [&](Bytes head, Bytes tail = {}) {
        head.insert(head.end(), fields.begin(), fields.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* what;
        std::optional<Bytes> file;
        bool loaded;
    } cases[] = {
        {"marker 0xFF 0x00", with({0xFF, 0x00}), true},
        {"marker 0xFF 0xFF", with({0xFF, 0xFF}), true},
        {"longer file", with({0xFF, 0xFF}, {1, 2, 3}), true},
        {"first byte 0xFE", with({0xFE, 0xFF}), false},
        {"short 0xFF file", Bytes{0xFF, 0xFF, 0xC1, 0x00, 0xC2}, false},
        {"one 0xFF byte", Bytes{0xFF}, false},
        {"empty", Bytes{}, false},
        {"missing", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "buttons.dat");
        if (c.file) put("buttons.dat", *c.file);
        buttonMap = ButtonMap{};
        wizard = WizardState{};
        readButtons();
        EXPECT_EQ(wizard.wizardStep, c.loaded ? -1 : 0);
        EXPECT_EQ(buttonMap.leftButtonKey, c.loaded ? 0xC1 : 0);
        EXPECT_EQ(buttonMap.rightButtonKey, c.loaded ? 0xC2 : 0);
        EXPECT_EQ(buttonMap.optionsKey, c.loaded ? 0x26 : 0);
        EXPECT_EQ(buttonMap.quickExitKey, c.loaded ? -1 : 0);
    }
}

TEST_F(Store, ButtonsAreWrittenAsTenBytes) {
    buttonMap.leftButtonKey = 0xC1;
    buttonMap.rightButtonKey = 0x1234;
    buttonMap.optionsKey = 0x26;
    buttonMap.quickExitKey = -1;
    ASSERT_EQ(writeButtons(), 0);
    const Bytes expected = {0xFF, 0xFF, 0xC1, 0x00, 0x34, 0x12, 0x26, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(get("buttons.dat"), expected);
    buttonMap = ButtonMap{};
    readButtons();
    EXPECT_EQ(buttonMap.rightButtonKey, 0x1234);
    EXPECT_EQ(buttonMap.quickExitKey, -1);
    EXPECT_EQ(wizard.wizardStep, -1);
}

// ---- Where the files are kept ----------------------------------------------

TEST_F(Store, TheConfigDirectoryVariableIsHonoured) {
    char path[4096];
    ASSERT_EQ(settingsPath("config.txt", path, sizeof path), 0);
    EXPECT_EQ(fs::path(path), dir / "config.txt");
    EXPECT_NE(settingsPath("config.txt", path, static_cast<int>(strlen(path))), 0); // no room
}

TEST_F(Store, AnUnwritableExecutableDirectoryFallsBackToThePerUserOne) {
    SavedEnv xdg("XDG_CONFIG_HOME");
    SavedEnv home("HOME");
    unsetenv("KESTREL_CONFIG_DIR");
    const fs::path missing = dir / "missing"; // cannot be written, even by root
    char path[4096];
    bool perUser = false;

    // A writable directory is used as it is.
    ASSERT_EQ(settingsDirFor(dir.c_str(), path, sizeof path, &perUser), 0);
    EXPECT_EQ(fs::path(path), dir);
    EXPECT_FALSE(perUser);

    struct Case {
        std::optional<std::string> xdg; // unset when empty
        std::string home, expected;
    } cases[] = {
        {(dir / "xdg").string(), "home1", "xdg/kestrel/config.txt"},
        {std::nullopt, "home2", "home2/.config/kestrel/config.txt"},
        {"", "home3", "home3/.config/kestrel/config.txt"},
        {"relative/xdg", "home4", "home4/.config/kestrel/config.txt"}, // ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::create_directory(dir / c.home);
        setenv("HOME", (dir / c.home).c_str(), 1);
        ASSERT_EQ(settingsPathFor(missing.c_str(), "config.txt", path, sizeof path, false), 0);
        EXPECT_EQ(fs::path(path), dir / c.expected);
        EXPECT_FALSE(fs::exists(fs::path(path).parent_path())); // reading creates nothing
        ASSERT_EQ(settingsPathFor(missing.c_str(), "config.txt", path, sizeof path, true), 0);
        struct stat info {};
        ASSERT_EQ(stat(fs::path(path).parent_path().c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // An unknown executable directory, and no per-user one either.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_NE(settingsPathFor(nullptr, "config.txt", path, sizeof path, false), 0);
}

} // namespace
