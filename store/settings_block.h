// The ten printable bytes that hold the settings, in config.txt and in every
// saved connection.
#pragma once
#include <cstdint>

constexpr int kSettingsBlockSize = 10;

// The values a read block starts from (they differ from the start-up values
// in updateVisibleOnly).
void setBlockDefaults();
// Decodes the first `count` bytes of a block (count <= 10) into the current
// settings; the others keep their values. Out-of-range bytes decode to the
// fallbacks, never to an error.
void decodeSettingsBlock(const uint8_t* block, int count);
// The current settings as a block.
void encodeSettingsBlock(uint8_t* block);
// True when every byte is one the writer can produce (the rule a saved
// connection's block must pass).
bool settingsBlockValid(const uint8_t* block);
