// Clipboard text between RFB's cut-text messages (ISO 8859-1, lines ending in
// LF alone) and the desktop's clipboard (UTF-8). Both ways a CR LF pair and a
// lone CR become LF, as desktop viewers do.
#pragma once
#include "state/cut_text_handoff.h"

#include <cstdint>

// Room for the UTF-8 form of a whole kept text (a Latin-1 character takes at
// most two bytes) and its NUL.
constexpr int kCutTextUtf8Size = 2 * kCutTextLimit + 1;

// Latin-1 to NUL-terminated UTF-8 in out (outSize >= 1): the bytes written
// before the NUL. NUL characters are dropped, since the clipboard takes a C
// string. outSize 2 x length + 1 holds any text; with less, the text ends
// before the first character that does not fit.
int latin1ToUtf8(const uint8_t* text, int length, char* out, int outSize);

// The first `length` bytes of UTF-8 text to Latin-1 in out: the count written,
// at most outSize. A character beyond Latin-1, and each malformed sequence
// (as its longest valid beginning), becomes '?'; a NUL ends the text.
int utf8ToLatin1(const char* text, int length, uint8_t* out, int outSize);

// How much of text's first `length` bytes to keep when a cut has ended it
// there: all of it, less a sequence the cut left incomplete.
int utf8WholeLength(const char* text, int length);
