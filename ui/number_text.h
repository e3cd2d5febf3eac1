// Numbers as the pages show them.
#pragma once
#include <cstdint>

// Room for any size text: "1023.9 Kb", "too large".
constexpr int kFileSizeTextSize = 12;

// Copies text to out + n with its NUL; the new length.
int appendText(char* out, int n, const char* text);

// value 0..9999 in decimal, no leading zeros, NUL-terminated; the digit count.
int formatDecimal(int value, char* out);

// A byte count as "512 b", "1.5 Kb", "20.0 Mb" or "1.5 Gb", tenths cut off,
// or "too large" (1 TiB or more, or more than fits on the handheld while a
// copy from the server is being chosen). out holds kFileSizeTextSize bytes;
// the text's length.
int formatFileSize(uint64_t size, char* out);
