// Turning recorded server rectangles into inputs of the fuzz targets and
// writing them as corpus files.
#pragma once
#include "fuzz/seeds/server_updates.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Files larger than this are not written: a corpus of small seeds mutates fastest.
constexpr size_t kSeedMaxBytes = 5000;

// The input of a rectangle target (fuzz/rectangle_fuzz.h): the setup byte for
// the pixel size and the smallest frame buffer, then each rectangle whose
// encoding is in `family`, in order, with its header cut to the target's form.
std::vector<uint8_t> rectangleInput(std::span<const WireRectangle> rects, int bytesPerPixel,
                                    std::span<const int32_t> family);
// The same rectangles moved so that the first one straddles the bottom-right
// corner of that frame buffer.
std::vector<uint8_t> rectangleInputAtEdge(std::span<const WireRectangle> rects, int bytesPerPixel,
                                          std::span<const int32_t> family);
// The input of message_loop_fuzz: its setup byte and whole server messages.
std::vector<uint8_t> messageLoopInput(std::span<const ServerUpdate> updates, int bytesPerPixel);

// Writes dir/target/name, unless a file of the same bytes was already written
// for the target; false (with a message on stderr) when it cannot.
bool writeSeed(const std::string& dir, const char* target, const std::string& name,
               const std::vector<uint8_t>& bytes);
