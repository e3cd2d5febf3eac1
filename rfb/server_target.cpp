#include "rfb/server_target.h"

#include <cstring>

ServerTarget serverTarget;

uint16_t portFromNumber(int32_t number) {
    if (number < 0) return 5900;
    if (number <= 9) return static_cast<uint16_t>(5900 + number);
    return static_cast<uint16_t>(number);
}

void setTargetPassword(const char* password) {
    size_t n = strnlen(password, kPasswordLength);
    memset(serverTarget.password, 0, sizeof serverTarget.password);
    memcpy(serverTarget.password, password, n);
}
