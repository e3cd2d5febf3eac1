#include "decode/zlib_streams.h"

int inflateInto(z_stream* stream, bool* initialised, const uint8_t* in, uint32_t inLength,
                uint8_t* out, uint32_t outRoom) {
    if (!*initialised) {
        *stream = z_stream{}; // zalloc, zfree and opaque zero: zlib's own allocator
        // The installed library's version string and stream size, through its macro.
        if (inflateInit(stream) != Z_OK) return -1;
        *initialised = true;
    }
    // zlib never writes through next_in; its type is const only with ZLIB_CONST.
    stream->next_in = const_cast<Bytef*>(in);
    stream->avail_in = inLength;
    stream->next_out = out;
    stream->avail_out = outRoom;
    stream->data_type = 0;
    if (inflate(stream, Z_SYNC_FLUSH) < 0) return -1;
    return static_cast<int>(outRoom - stream->avail_out);
}

void releaseInflateStream(z_stream* stream, bool* initialised) {
    if (*initialised) inflateEnd(stream);
    *initialised = false;
}
