#include "rfb/vnc_auth.h"

#include "rfb/des.h"

namespace {
uint8_t reverseBits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<uint8_t>((r << 1) | ((b >> i) & 1));
    return r;
}

// Clears memory that held password-derived data; volatile so the stores
// survive even though nothing reads them afterwards.
void wipe(void* p, unsigned n) {
    auto* bytes = static_cast<volatile uint8_t*>(p);
    for (unsigned i = 0; i < n; ++i)
        bytes[i] = 0;
}
} // namespace

void vncResponse(uint8_t challenge[16], const char* password) {
    // VNC servers read each key byte starting from its least significant bit,
    // the reverse of DES's usual order; only the first eight bytes count.
    uint8_t key[8] = {};
    for (int i = 0; i < 8 && password[i] != '\0'; ++i)
        key[i] = reverseBits(static_cast<uint8_t>(password[i]));
    DesKeySchedule schedule;
    desKeySchedule(key, &schedule);
    // Two independent blocks, no chaining.
    desEncryptBlock(&schedule, challenge);
    desEncryptBlock(&schedule, challenge + 8);
    wipe(key, sizeof key);
    wipe(&schedule, sizeof schedule);
}
