#include "decode/pixel_format.h"

// bpp, depth, big-endian, true-colour, red/green/blue max (big-endian), shifts, padding.
const uint8_t clientPixelFormat8[16] = {8, 8, 0, 1, 0, 7, 0, 3, 0, 7, 5, 3, 0, 0, 0, 0};
const uint8_t clientPixelFormat16[16] = {16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
