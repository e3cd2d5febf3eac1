// The two pixel formats the client asks the server for.
#pragma once
#include <cstdint>

// 16-byte RFB PIXEL_FORMAT records: 8-bit r3g2b3 and 16-bit little-endian 5-6-5.
extern const uint8_t clientPixelFormat8[16];
extern const uint8_t clientPixelFormat16[16];
