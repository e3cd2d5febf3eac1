// JPEG data held in memory, decoded a few rows at a time through libjpeg into
// device pixels (5-6-5 or 5-5-5, whichever the colour tables were filled for).
// Each of the two functions has its own decompressor and rows, kept from call
// to call, so the two threads may decode at the same time.
#pragma once
#include <cstdint>

// Connection thread (Tight). The data must be a width x height colour picture;
// it is written into the FrameBuffer with its top-left at (x, y), clipped to the
// frame, and each row decoded counts width pixels in pixelsReceived. 0 on
// success; non-zero for data that is corrupt, cut short, not a JPEG or of
// another size, with the rows stored before a failure left in place.
int decodeJpegRectangle(const uint8_t* data, uint32_t length, int x, int y, int width, int height);

// Connection thread, for each new connection: the rectangles' decompressor is
// made afresh at its next picture, so that no table a server sent reaches a
// picture of another connection (libjpeg keeps tables from picture to picture).
void resetJpegState();

// UI thread (the built-in pictures). The data must be exactly an outWidth x
// outHeight colour picture (outWidth at most 5,461); row r goes to
// out[r * outWidth] onwards. 0 on success, non-zero as above.
int DecodeJpegPicture(const uint8_t* data, uint32_t length, uint16_t* out, int outWidth,
                      int outHeight);
