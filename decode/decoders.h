// One decoder per encoding; each reads exactly its rectangle's payload
// (rectHeader) and writes the frame buffer through the write primitives.
#pragma once

void decodeRaw();
void decodeCopyRect();
void decodeRre();
void decodeCorre();
void decodeHextile();
void decodeZlib();
void decodeTight();
void decodeZlibHex();
void decodeRichCursor();
void decodeXCursor();
