// DES (FIPS 46), encryption only, one 8-byte block at a time: all VNC
// authentication needs.
#pragma once
#include <cstdint>

struct DesKeySchedule {
    uint64_t subkeys[16]; // 48-bit round keys K1..K16, right-aligned
};

// Key bits in the usual DES order: bit 1 is the most significant bit of key[0];
// the low bit of each byte is parity and is ignored.
void desKeySchedule(const uint8_t key[8], DesKeySchedule* schedule);
// Encrypts `block` in place.
void desEncryptBlock(const DesKeySchedule* schedule, uint8_t block[8]);
