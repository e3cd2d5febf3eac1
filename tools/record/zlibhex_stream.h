// ZlibHex, which no server at hand sends: the update a server sent as
// Hextile, each of its Hextile rectangles encoded again as ZlibHex by the
// tests' encoder, from the picture that a Raw update of the same screen holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/hextile_encoder.h"
#include "tools/record/update_framing.h"

// The client pixels of a Raw update that covers the whole width x height screen.
bool pictureFromRaw(const std::vector<uint8_t>& update, const UpdateLayout& layout,
                    int bytesPerPixel, int width, int height, ClientPicture* picture,
                    std::string* error);

// The Hextile update with its Hextile rectangles as ZlibHex ones (one
// connection's streams across them) and every other rectangle as it was.
std::vector<uint8_t> zlibHexFromHextile(const std::vector<uint8_t>& update,
                                        const UpdateLayout& layout, const ClientPicture& picture,
                                        int bytesPerPixel);
