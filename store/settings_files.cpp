// config.txt: the settings block, then the last host and a zero byte.
// buttons.dat: a 0xFFFF marker and the four button codes, little-endian.
#include "store/settings_files.h"

#include "input/button_map.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "store/settings_block.h"
#include "store/settings_dir.h"
#include "store/store_file.h"

#include <cstring>

namespace {

constexpr int kPathSize = 4096;
constexpr int kConfigSizeMax = 60;
constexpr int kButtonsSize = 10;
constexpr uint8_t kButtonsMarker = 0xFF;

int16_t* const kButtonFields[] = {&buttonMap.leftButtonKey, &buttonMap.rightButtonKey,
                                  &buttonMap.optionsKey, &buttonMap.quickExitKey};

} // namespace

int readConfig() {
    char path[kPathSize];
    if (settingsPath("config.txt", path, sizeof path) != 0) return -1;
    uint8_t data[kConfigSizeMax];
    int size = readWholeFile(path, data, 1, kConfigSizeMax);
    if (size == kFileMissing) return kConfigMissing;
    if (size < 0) return -1;
    setBlockDefaults();
    // A file shorter than the block decodes the bytes it has; the rest keep
    // the defaults.
    decodeSettingsBlock(data, size < kSettingsBlockSize ? size : kSettingsBlockSize);
    // The host runs to its zero byte or the end of the file, cut to fit.
    char* host = session.settings.lastHost;
    int length = 0;
    for (int i = kSettingsBlockSize; i < size && data[i] != 0 && length < kHostLength; ++i)
        host[length++] = static_cast<char>(data[i]);
    memset(host + length, 0, sizeof session.settings.lastHost - static_cast<size_t>(length));
    session.settingsSaved = 1;
    return 0;
}

int writeConfig() {
    // Marked saved first: a write that fails is not retried until the next change.
    session.settingsSaved = 1;
    uint8_t data[kSettingsBlockSize + kHostLength + 1];
    encodeSettingsBlock(data);
    size_t length = strnlen(session.settings.lastHost, kHostLength);
    memcpy(data + kSettingsBlockSize, session.settings.lastHost, length);
    data[kSettingsBlockSize + length] = 0;
    char path[kPathSize];
    if (settingsPathForWriting("config.txt", path, sizeof path) != 0) return -1;
    int file = createFile(path, false);
    if (file < 0) return -1;
    int result = writeAll(file, data, kSettingsBlockSize + static_cast<int>(length) + 1);
    closeFile(file);
    return result;
}

int readButtons() {
    char path[kPathSize];
    if (settingsPath("buttons.dat", path, sizeof path) != 0) return -1;
    // Only the first ten bytes mean anything; a longer file is read that far.
    uint8_t data[kButtonsSize];
    int size = readFileStart(path, data, kButtonsSize);
    // A short file has no complete map: as if there were none, the wizard runs.
    if (size < kButtonsSize) return -1;
    if (data[0] != kButtonsMarker) return 0;
    for (int i = 0; i < 4; ++i)
        *kButtonFields[i] = static_cast<int16_t>(data[2 + 2 * i] | data[3 + 2 * i] << 8);
    wizard.wizardStep = kWizardOff;
    return 0;
}

int writeButtons() {
    uint8_t data[kButtonsSize] = {kButtonsMarker, kButtonsMarker};
    for (int i = 0; i < 4; ++i) {
        auto code = static_cast<uint16_t>(*kButtonFields[i]);
        data[2 + 2 * i] = static_cast<uint8_t>(code);
        data[3 + 2 * i] = static_cast<uint8_t>(code >> 8);
    }
    char path[kPathSize];
    if (settingsPathForWriting("buttons.dat", path, sizeof path) != 0) return -1;
    int file = createFile(path, false);
    if (file < 0) return -1;
    int result = writeAll(file, data, kButtonsSize);
    closeFile(file);
    return result;
}
