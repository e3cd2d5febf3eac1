// The SetEncodings message the settings ask for.
#pragma once
#include "net/rfb_numbers.h"

#include <cstdint>

constexpr int kMaxEncodings = 12;
constexpr int kSetEncodingsMaxBytes = kSetEncodingsHeaderSize + 4 * kMaxEncodings;

// Fills `list` in the order sent and returns the count. localLink: the
// chooser's "Bluetooth/WiFi", a fast link on which the server compresses less.
int chooseEncodings(int32_t list[kMaxEncodings], int16_t encodingIndex, int32_t copyRect,
                    int16_t jpegQuality, bool localLink = false);
// Builds the whole message (header and numbers) from the current settings; returns its length.
int buildSetEncodings(uint8_t out[kSetEncodingsMaxBytes]);
