#include "store/password_scramble.h"

namespace {

// Five bits per position; changing them makes every saved password unreadable.
constexpr uint8_t kMix[kStoredPasswordSize] = {0x13, 0x07, 0x1D, 0x0A, 0x16, 0x01, 0x1B, 0x0E};
constexpr uint8_t kPasswordEnd = 0x7F; // pads a password shorter than eight bytes
constexpr uint8_t kLowBits = 0x1F;

// The host's first eight bytes, zero after its end.
void padHost(const char* host, uint8_t* padded) {
    bool ended = false;
    for (int j = 0; j < kStoredPasswordSize; ++j) {
        ended = ended || host[j] == 0;
        padded[j] = ended ? 0 : static_cast<uint8_t>(host[j]);
    }
}

uint8_t mask(const uint8_t* host, const uint8_t* stored, int j) {
    uint8_t chain = j == 0 ? 0 : stored[j - 1] & kLowBits;
    return static_cast<uint8_t>(((host[j] ^ kMix[j]) & kLowBits) ^ chain);
}

} // namespace

void scramblePassword(const char* host, const char* password, uint8_t* stored) {
    uint8_t h[kStoredPasswordSize];
    padHost(host, h);
    bool ended = false;
    for (int j = 0; j < kStoredPasswordSize; ++j) {
        ended = ended || password[j] == 0;
        uint8_t p = ended ? kPasswordEnd : static_cast<uint8_t>(password[j]);
        stored[j] = p ^ mask(h, stored, j);
    }
}

void unscramblePassword(const char* host, const uint8_t* stored, char* password) {
    uint8_t h[kStoredPasswordSize];
    padHost(host, h);
    int j = 0;
    for (; j < kStoredPasswordSize; ++j) {
        uint8_t p = stored[j] ^ mask(h, stored, j);
        if (p == kPasswordEnd) break;
        password[j] = static_cast<char>(p);
    }
    password[j] = 0;
}
