// Where a FramebufferUpdate message ends: the payload size of each rectangle
// of the encodings a recording may hold. Shared by the recorder, which reads a
// message off a socket, and the decode benchmark, which checks a recording
// before it feeds it to the decoders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads exactly n bytes into `into`; false on failure.
using ReadExactFn = bool (*)(void* context, uint8_t* into, size_t n);

struct UpdateSummary {
    int rectangles = 0;
    uint64_t pixels = 0;    // the area of every rectangle that carries pixels
    int byEncoding[4] = {}; // Raw, CopyRect, RRE, CoRRE
};

// Reads one whole FramebufferUpdate (type byte included) through `read`,
// appending its bytes to `message`. Raw, CopyRect, RRE, CoRRE, RichCursor,
// LastRect and DesktopSize are understood; anything else is an error.
bool readFramebufferUpdate(ReadExactFn read, void* context, int bytesPerPixel,
                           std::vector<uint8_t>* message, UpdateSummary* summary,
                           std::string* error);

// The same for a message already in memory, which must be exactly one update.
bool checkFramebufferUpdate(const std::vector<uint8_t>& message, int bytesPerPixel,
                            UpdateSummary* summary, std::string* error);
