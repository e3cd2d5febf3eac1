// Whole small files in and out, straight on the POSIX calls. -1 is failure.
#pragma once
#include <cstdint>

// readWholeFile's answer when there is no such file at all.
constexpr int kFileMissing = -2;

// Opens an existing regular file and reads all of it into buffer when its size
// is minSize..maxSize (maxSize <= the buffer). The size read; kFileMissing when
// there is no file of that name; -1 when it cannot be opened, has another
// size, or reads short.
int readWholeFile(const char* path, uint8_t* buffer, int minSize, int maxSize);

// Reads at most count bytes from the start of an existing file; the count
// read (fewer at the end of the file), or -1 when it cannot be opened or read.
int readFileStart(const char* path, uint8_t* buffer, int count);

// Creates or truncates a file for writing; `privateFile` gives mode 0600 and
// narrows an existing file's mode to it, otherwise new files get 0644. The
// descriptor, or -1.
int createFile(const char* path, bool privateFile);

// Writes count bytes; 0 when all of them went out.
int writeAll(int file, const void* data, int count);

void closeFile(int file);
