// What the targets that feed a connected session share: a new connection per
// input to an in-memory peer, with fresh decoder state and cleared receive
// buffers (ZlibHex walks whatever an inflate left in bulkBuffer), so that a
// crash reproduces from its input alone. Nothing waits for a user: errors end
// the connection without a page.
#pragma once
#include "state/states.h"

#include <cstddef>
#include <cstdint>

// A fresh session record whose peer sends `bytes`, then closes; the connection
// starts in `connectionState`. The caller sets the geometry afterwards.
void openFuzzConnection(const uint8_t* bytes, size_t count, ConnectionState connectionState);
