// connections.txt: up to ten saved connections, newest first, then one zero
// byte. It holds passwords, so it is kept readable by its owner only.
#include "state/login_state.h"
#include "state/session_state.h"
#include "store/connection_record.h"
#include "store/password_scramble.h"
#include "store/settings_block.h"
#include "store/settings_dir.h"
#include "store/settings_files.h"
#include "store/store_file.h"

#include <cstring>

ConnectionsData connectionsData;

namespace {

constexpr int kPathSize = 4096;
constexpr int kSavedConnectionsMax = 10;
constexpr int kHostSearch = 45; // from the block's start: block, host and its end

// The raw file into connectionsData; its size, or 0 when there is none usable.
int loadFile(const char* path) {
    memset(connectionsData.bytes, 0, 4);
    int size = readWholeFile(path, connectionsData.bytes, 1, kConnectionsDataSize - 1);
    if (size < 0) {
        memset(connectionsData.bytes, 0, 4);
        return 0;
    }
    memset(connectionsData.bytes + size, 0, static_cast<size_t>(kConnectionsDataSize - size));
    return size;
}

// The record the save page asks for, from the current settings; its length.
int buildRecord(uint8_t* out) {
    int n = 0;
    size_t name = strnlen(login.saveName, kRecordNameMax);
    memcpy(out, login.saveName, name);
    n += static_cast<int>(name);
    out[n++] = kRecordSeparator;
    encodeSettingsBlock(out + n);
    n += kSettingsBlockSize;
    const char* host = session.settings.lastHost;
    size_t hostLength = strnlen(host, kRecordHostMax);
    memcpy(out + n, host, hostLength);
    n += static_cast<int>(hostLength);
    if (login.savePassword) {
        out[n++] = kRecordSeparator;
        scramblePassword(host, login.passwordText, out + n);
        n += kStoredPasswordSize;
    }
    out[n++] = kRecordCr;
    out[n++] = kRecordLf;
    return n;
}

// Copies up to nine old records after the new one, each with its LF; stops
// at the old file's zero byte, at bytes with no LF after them, or at a short
// write.
void copyOldRecords(int file, int oldSize) {
    const uint8_t* data = connectionsData.bytes;
    int at = 0;
    for (int kept = 0; kept < kSavedConnectionsMax - 1 && at < oldSize && data[at] != 0; ++kept) {
        const void* lf = memchr(data + at, kRecordLf, static_cast<size_t>(oldSize - at));
        if (!lf) return;
        int end = static_cast<int>(static_cast<const uint8_t*>(lf) - data) + 1;
        if (writeAll(file, data + at, end - at) != 0) return;
        at = end;
    }
}

} // namespace

int readConnections() {
    connectionsData.connectionsSize = 0;
    char path[kPathSize];
    if (settingsPath("connections.txt", path, sizeof path) != 0) return -1;
    int size = loadFile(path);
    RecordView first;
    // Only the first record is checked here; the list checks the others as
    // it draws them.
    if (size == 0 || !checkRecord(0, size, &first)) return -1;
    connectionsData.connectionsSize = static_cast<uint32_t>(size);
    return 0;
}

int writeConnections() {
    char path[kPathSize];
    if (settingsPathForWriting("connections.txt", path, sizeof path) != 0) return -1;
    int oldSize = loadFile(path);
    uint8_t record[kRecordSizeMax];
    int length = buildRecord(record);
    int file = createFile(path, true);
    if (file >= 0) {
        if (writeAll(file, record, length) == 0) copyOldRecords(file, oldSize);
        const uint8_t end = 0;
        writeAll(file, &end, 1);
        closeFile(file);
    }
    // What reached the file is what the list shows.
    readConnections();
    return 0;
}

void applyConnection(int32_t offset) {
    const uint8_t* data = connectionsData.bytes;
    auto limit = static_cast<int32_t>(connectionsData.connectionsSize);
    if (offset < 0 || offset >= limit) return;
    setBlockDefaults();
    int32_t blockEnd = offset + kSettingsBlockSize < limit ? offset + kSettingsBlockSize : limit;
    decodeSettingsBlock(data + offset, blockEnd - offset);
    // The host ends at CR, or at 0x7F when a password follows.
    int32_t searchEnd = offset + kHostSearch < limit ? offset + kHostSearch : limit;
    int32_t end = blockEnd;
    while (end < searchEnd && data[end] != kRecordCr && data[end] != kRecordSeparator)
        ++end;
    char* host = session.settings.lastHost;
    int32_t hostLength = end - blockEnd < kHostLength ? end - blockEnd : kHostLength;
    memcpy(host, data + blockEnd, static_cast<size_t>(hostLength));
    // Zero to the end, which also pads the host to the eight bytes the
    // password was mixed with.
    memset(host + hostLength, 0,
           sizeof session.settings.lastHost - static_cast<size_t>(hostLength));
    if (end < searchEnd && data[end] == kRecordSeparator &&
        limit - (end + 1) >= kStoredPasswordSize) {
        login.passwordFromRecord = 1;
        unscramblePassword(host, data + end + 1, login.passwordText);
    } else {
        // Another record's password must not go to this record's server.
        login.passwordFromRecord = 0;
    }
    session.settingsSaved = 0;
}
