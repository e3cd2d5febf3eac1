// The picture files built into the program, by resource number (generated
// from resources/pictures at build time).
#pragma once
#include <cstdint>

struct EmbeddedPicture {
    int number;
    const uint8_t* bytes;
    uint32_t size;
};

extern const EmbeddedPicture embeddedPictures[];
extern const int embeddedPictureCount;
