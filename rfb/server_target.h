// The server the next connection goes to, filled in by the connection pages.
#pragma once
#include <cstdint>

constexpr int kPasswordLength = 8; // only the first eight characters count

struct ServerTarget {
    uint32_t addressNet = 0; // IPv4, network byte order
    uint16_t port = 5900;
    char password[kPasswordLength + 1] = {};
};

extern ServerTarget serverTarget; // UI writes before openSocket; conn reads

// The port a number after the colon means: 0..9 is a display number (5900 + N),
// anything larger is the port itself; no number (-1) is 5900.
uint16_t portFromNumber(int32_t number);
// Keeps at most the first eight characters of the password.
void setTargetPassword(const char* password);
