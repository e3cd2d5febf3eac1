// Writing the generated pictures to disk.
#pragma once
#include "tools/artwork/image.h"

int writeRaw(const char* path, const Image& image);               // the bytes, nothing else
int writeJpeg(const char* path, const Image& image, int quality); // baseline, 3 components
int writePng(const char* path, const Image& image);               // RGB, for people to look at
long fileSize(const char* path);
