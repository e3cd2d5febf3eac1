// What the targets that feed a connected session share: a new connection per
// input to an in-memory peer, with fresh decoder state and cleared receive
// buffers (ZlibHex walks whatever an inflate left in bulkBuffer), so that a
// crash reproduces from its input alone. Nothing waits for a user: errors end
// the connection without a page.
#pragma once
#include <cstddef>
#include <cstdint>

// The peer sends `bytes`, then closes; the connection starts in `connectionState`.
void openFuzzConnection(const uint8_t* bytes, size_t count, int16_t connectionState);
