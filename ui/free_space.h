// What the local file browser measured when a copy from the server began:
// the most free bytes on any store, less 1024, at least 0. Written by the
// browser, read by the size texts. UI thread.
#pragma once
#include <cstdint>

extern uint64_t maxLocalFree;
