// The blinking cursor of edited text. One tick count drives every entry line.
#pragma once
#include <cstdint>

constexpr char kHiddenCursor = 127; // DEL: the room of "_", drawn blank

// Tick count the current blink period started at. UI thread.
extern uint32_t blinkStart;

// Appends the hidden cursor for 256 ms, then "_" for 256 ms, to the text in
// a buffer of `size` bytes (nothing when it is full); restarts the period
// after 512 ms. Draw the result with drawCentredLine.
void textCursor(char* text, int size);
