// The form a saved password takes in connections.txt: its first eight bytes
// mixed with the record's host and fixed constants, so that it cannot be read
// off the file at a glance. It is not encryption.
#pragma once
#include <cstdint>

constexpr int kStoredPasswordSize = 8;

// host and password are zero-terminated; only their first eight bytes count.
// Passwords of characters 32..126 give stored bytes 32..127.
void scramblePassword(const char* host, const char* password, uint8_t* stored);
// The reverse: up to eight characters and a terminating zero into password
// (at least 9 bytes).
void unscramblePassword(const char* host, const uint8_t* stored, char* password);
