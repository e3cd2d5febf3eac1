// The files the program keeps beside itself: config.txt (settings and the
// last host), buttons.dat (the button map) and connections.txt (saved
// connections). 0 on success. Where they are kept: store/settings_dir.h.
#pragma once
#include <cstdint>

// readConfig: 0 when config.txt was read; kConfigMissing when there is none
// (a first run: the start-up values stay); -1 when one is there but cannot be
// read or has a size no config.txt has.
constexpr int kConfigMissing = 1;
int readConfig();
int writeConfig();
// A valid buttons.dat loads the map and sets wizardStep to -1; a missing,
// short (under 10 bytes) or unmarked one leaves both as they are.
int readButtons();
int writeButtons();
int readConnections();
int writeConnections(); // a record named login.saveName, with the password if login.savePassword
// Loads the record whose settings block starts at `offset` of connectionsData.
void applyConnection(int32_t offset);

// connections.txt as last read: the whole file, and the bytes accepted (0 none).
constexpr int kConnectionsDataSize = 1024;
struct ConnectionsData {
    uint8_t bytes[kConnectionsDataSize];
    uint32_t connectionsSize; // set only by readConnections
};
extern ConnectionsData connectionsData;

// One record of connectionsData, checked byte by byte.
struct RecordView {
    int32_t nameLength;
    int32_t settingsOffset; // the byte after the name's separator
    int32_t next;           // the byte after the record's LF
};
// True when the record starting at `offset` is well-formed and ends (with its
// LF) before `limit`; nothing outside [offset, limit) is read.
bool checkRecord(int32_t offset, int32_t limit, RecordView* record);
