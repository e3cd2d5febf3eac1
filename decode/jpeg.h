// JPEG data held in memory, decoded row by row through libjpeg straight into
// device pixels (5-6-5 or 5-5-5, whichever the colour tables were filled for).
// Each call owns its decompressor and source, so the two threads may decode at
// the same time.
#pragma once
#include <cstdint>

// Connection thread (Tight). The data must be a width x height colour picture;
// it is written into the FrameBuffer with its top-left at (x, y), clipped to the
// frame, and each row decoded counts width pixels in pixelsReceived. 0 on
// success; non-zero for data that is corrupt, cut short, not a JPEG or of
// another size, with the rows stored before a failure left in place. Rows are
// decoded through headerBuffer.
int decodeJpegRectangle(const uint8_t* data, uint32_t length, int x, int y, int width, int height);

// UI thread (the built-in pictures). The data must be exactly an outWidth x
// outHeight colour picture (outWidth at most 5,461); row r goes to
// out[r * outWidth] onwards. 0 on success, non-zero as above.
int DecodeJpegPicture(const uint8_t* data, uint32_t length, uint16_t* out, int outWidth,
                      int outHeight);
