// Running the rectangle loop over bytes of a memory peer, as the connection
// thread would in the middle of an update.
#pragma once
#include "tests/support/fixture.h"

#include <cstdint>

// A connection at ConnectionState 12 with a width x height frame buffer,
// reading `stream` from a memory peer that then closes.
void openUpdate(const Fixture& stream, int width, int height, int bpp);
// Runs the rectangle loop until the update ends (100) or the connection fails (-1).
int16_t runUpdate();
// The low part of the pixel counter, and how far it has moved since `before`.
uint32_t pixelsReceived();
uint32_t pixelsSince(uint32_t before);
