// Inflating with a stream that lives for the whole connection, into a buffer
// of fixed room. Shared by the decoders that carry deflate data (ZlibHex, Zlib).
#pragma once
#include <cstdint>

#include <zlib.h>

// One inflate pass: initialises `stream` first when *initialised is false
// (then sets it), gives it inLength bytes at `in` and outRoom bytes of room at
// `out`, and calls inflate once with Z_SYNC_FLUSH. The stream keeps its window
// and dictionary from call to call, as the server's deflate stream does.
// Returns the number of bytes written at `out` (0 to outRoom), or -1 when
// initialisation failed or inflate returned a negative value (Z_BUF_ERROR,
// which an empty input gives, included). Reports nothing: the caller ends the
// connection with "Error inflating data".
int inflateInto(z_stream* stream, bool* initialised, const uint8_t* in, uint32_t inLength,
                uint8_t* out, uint32_t outRoom);

// Releases an initialised stream (inflateEnd) and marks it uninitialised, so
// that the next inflateInto starts a fresh stream. Does nothing to one never
// initialised.
void releaseInflateStream(z_stream* stream, bool* initialised);
