// Reads what an RFB server sent a viewer that answered as version 3.5 (so
// the security type comes as 4 bytes) and counts the kinds of rectangle in
// it, without decoding a pixel: Tight's compressed data is skipped by its
// length. Enough for the servers the tests run and the encodings the viewer
// lists; a stream cut short is counted up to its last whole rectangle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct StreamTally {
    int updates = 0;         // FramebufferUpdate messages read to their end
    int endedByLastRect = 0; // of them, those closed by a LastRect rectangle
    int raw = 0, copyRect = 0, rre = 0, coRre = 0, hextile = 0, zlib = 0, tight = 0;
    int lastRect = 0, desktopSize = 0, cursor = 0; // cursor: RichCursor and XCursor
    // Tight rectangles by kind.
    int tightFill = 0, tightJpeg = 0, tightCopy = 0, tightPalette = 0, tightGradient = 0;
    int64_t jpegPixels = 0; // area of the JPEG rectangles
    std::string error;      // set when something not understood stopped the count
};

// bytesPerPixel: of the pixel format the viewer asked for (1 or 2).
StreamTally tallyServerStream(const uint8_t* data, size_t size, int bytesPerPixel);
