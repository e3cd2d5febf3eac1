// RFB numbers on the wire are big-endian.
#pragma once
#include <cstdint>

inline uint16_t readBig16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}
inline uint32_t readBig32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}
inline void putBig16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}
inline void putBig32(uint8_t* at, uint32_t v) {
    putBig16(at, v >> 16);
    putBig16(at + 2, v);
}
