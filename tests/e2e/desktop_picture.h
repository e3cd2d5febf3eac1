// Pictures made by the tests for the X servers' displays: flat areas, lines
// of text-like strokes, smooth photo-like areas and noise, the same every run.
#pragma once
#include "tests/e2e/server_picture.h"

#include <cstdint>
#include <string>

ServerPicture blankPicture(int width, int height, uint32_t rgb);
void fillArea(ServerPicture* p, int x, int y, int w, int h, uint32_t rgb);
// Strokes one pixel wide in 6x9 cells, a made-up glyph per character.
void drawText(ServerPicture* p, int x, int y, uint32_t rgb, const char* text);
// Soft colour waves with a little grain: thousands of colours, no edges.
void drawPhoto(ServerPicture* p, int x, int y, int w, int h, int seed);
// Columns of grey from 0 to 255, one a level: every channel value once.
void drawLevels(ServerPicture* p, int x, int y, int h);
// Every pixel a colour of its own.
void drawNoise(ServerPicture* p, int x, int y, int w, int h, int seed);

// Writes a binary PPM; false if it cannot.
bool writePpm(const ServerPicture& p, const std::string& path);
