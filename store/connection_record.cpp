// Checking a saved connection byte by byte, never past the data it is given.
#include "store/connection_record.h"

#include "store/password_scramble.h"
#include "store/settings_block.h"
#include "store/settings_files.h"

namespace {

bool printable(uint8_t byte) {
    return byte >= 32 && byte <= 126;
}

// A run of 0..max printable characters from *at; *at is left on the byte
// that ended it, which must lie before limit.
bool scanText(const uint8_t* data, int32_t* at, int32_t limit, int max) {
    int32_t start = *at;
    while (*at < limit && printable(data[*at])) {
        if (*at - start == max) return false;
        ++*at;
    }
    return *at < limit;
}

} // namespace

bool checkRecord(int32_t offset, int32_t limit, RecordView* record) {
    if (offset < 0 || limit > kConnectionsDataSize || offset >= limit) return false;
    const uint8_t* data = connectionsData.bytes;
    int32_t at = offset;
    if (!scanText(data, &at, limit, kRecordNameMax) || data[at] != kRecordSeparator) return false;
    int32_t nameLength = at - offset;
    int32_t settingsOffset = ++at;
    if (limit - at < kSettingsBlockSize || !settingsBlockValid(data + at)) return false;
    at += kSettingsBlockSize;
    if (!scanText(data, &at, limit, kRecordHostMax)) return false;
    if (data[at] == kRecordSeparator) {
        ++at;
        if (limit - at < kStoredPasswordSize) return false;
        for (int j = 0; j < kStoredPasswordSize; ++j, ++at)
            if (data[at] < 32 || data[at] > 127) return false;
    }
    // CR and LF, both before the limit.
    if (limit - at < 2 || data[at] != kRecordCr || data[at + 1] != kRecordLf) return false;
    record->nameLength = nameLength;
    record->settingsOffset = settingsOffset;
    record->next = at + 2;
    return true;
}
