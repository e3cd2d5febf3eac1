#include "store/settings_block.h"

#include "state/session_state.h"

#include <cstring>

namespace {

Settings& current() {
    return session.settings;
}

// Bytes 2..5 and 8: on/off settings, "1" for on.
struct FlagByte {
    int index;
    Field<int32_t> Settings::*field;
};
constexpr FlagByte kFlagBytes[] = {
    {2, &Settings::invertScreen}, {3, &Settings::magnify},           {4, &Settings::keyboardShown},
    {5, &Settings::keypadShown},  {8, &Settings::updateVisibleOnly},
};

// What a stored block may hold, byte by byte: (byte & mask) in low..high.
struct ByteRule {
    uint8_t mask, low, high;
};
constexpr ByteRule kBlockRules[kSettingsBlockSize] = {
    {0xFF, 0x30, 0x4F}, {0xB7, 0x30, 0x34}, {0xFF, '0', '2'}, {0xFF, '0', '2'}, {0xFF, '0', '2'},
    {0xFF, '0', '2'},   {0xFF, '0', '2'},   {0xFF, '0', '2'}, {0xFF, '0', '2'}, {0xFF, 32, 131},
};

constexpr uint8_t kRefreshBase = 32;   // byte 9: 32 + tenths of a second
constexpr uint32_t kRefreshSteps = 99; // up to 9900 ms
constexpr uint8_t kEncodingUnused = 7;

void decodeByte(int index, uint8_t byte) {
    Settings& s = current();
    switch (index) {
    case 0: {
        int encoding = byte & 7;
        s.encodingIndex = static_cast<int16_t>(encoding == kEncodingUnused ? 0 : encoding);
        s.colour16 = (byte >> 3) & 1;
        if ((static_cast<uint8_t>(byte - 0x10) & 0x10) != 0) s.copyRect = 0;
        break;
    }
    case 1: {
        int quality = byte & 0xB7;
        if (quality < 0x30 || quality > 0x34) break;
        s.jpegQuality = static_cast<int16_t>(quality - 0x30);
        s.localLink = (byte >> 3) & 1;
        s.scalingOff = (byte >> 6) & 1;
        break;
    }
    case 6: {
        int zoom = static_cast<int8_t>(byte) - '0';
        const bool known = zoom >= 0 && zoom <= static_cast<int>(ZoomMode::zoom);
        s.zoomMode = known ? static_cast<ZoomMode>(zoom) : ZoomMode::fullScreen;
        break;
    }
    case 7:
        s.optimiseFor = byte == '1' ? 0 : byte == '2' ? 2 : 1;
        break;
    case 9:
        if (byte >= kRefreshBase && byte <= kRefreshBase + kRefreshSteps)
            s.minRefreshMs = (byte - kRefreshBase) * 100u;
        break;
    default:
        for (const FlagByte& f : kFlagBytes)
            if (f.index == index && byte == '1') (s.*f.field) = 1;
        break;
    }
}

} // namespace

void setBlockDefaults() {
    Settings& s = current();
    s.colour16 = 0;
    s.encodingIndex = 0;
    s.jpegQuality = 0;
    s.localLink = 0;
    s.scalingOff = 0;
    s.invertScreen = 0;
    s.magnify = 0;
    s.keyboardShown = 0;
    s.keypadShown = 0;
    s.zoomMode = ZoomMode::fullScreen;
    s.optimiseFor = 1;
    s.copyRect = 1;
    s.updateVisibleOnly = 0;
    s.minRefreshMs = 0;
}

void decodeSettingsBlock(const uint8_t* block, int count) {
    for (int i = 0; i < count && i < kSettingsBlockSize; ++i)
        decodeByte(i, block[i]);
}

void encodeSettingsBlock(uint8_t* block) {
    const Settings& s = current();
    memcpy(block, "000000000 ", kSettingsBlockSize);
    block[0] = static_cast<uint8_t>(0x30 + s.encodingIndex() + (s.colour16() ? 8 : 0) +
                                    (s.copyRect() ? 0 : 16));
    block[1] = static_cast<uint8_t>((0x30 + s.jpegQuality()) | (s.localLink() ? 0x08 : 0) |
                                    (s.scalingOff() ? 0x40 : 0));
    for (const FlagByte& f : kFlagBytes)
        if ((s.*f.field)()) block[f.index] = '1';
    block[6] = static_cast<uint8_t>('0' + static_cast<uint32_t>(s.zoomMode()));
    int optimise = s.optimiseFor();
    block[7] = optimise == 0 ? '1' : optimise == 2 ? '2' : '0';
    uint32_t steps = s.minRefreshMs() / 100;
    block[9] = static_cast<uint8_t>(kRefreshBase + (steps > kRefreshSteps ? 0 : steps));
}

bool settingsBlockValid(const uint8_t* block) {
    for (int i = 0; i < kSettingsBlockSize; ++i) {
        int value = block[i] & kBlockRules[i].mask;
        if (value < kBlockRules[i].low || value > kBlockRules[i].high) return false;
    }
    return (block[0] & 7) != kEncodingUnused;
}
