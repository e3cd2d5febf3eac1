// The handheld's files on Linux: a root folder the user chooses (its
// subfolders are the directories) and the removable volumes mounted for the
// user (the storage cards). Local paths in the browsers use "/" between
// levels and are relative to the root, or to a card at level 1 and below.
#pragma once
#include "transfer/copy_record.h"

#include <cstdint>

// The folder shown as the root; 0 on success, -1 if it is no directory.
// Unset, the root is $HOME (or "/" without one).
int setLocalRoot(const char* folder);
const char* localRoot();

// The folders searched for the user's removable volumes, "/media/$USER" and
// "/run/media/$USER" by default; tests point them elsewhere. Either may be null.
void setCardFolders(const char* first, const char* second);

struct LocalEntry {
    const char* name;
    bool directory; // a folder, or a card
    bool card;      // a removable volume (root listing only)
    uint64_t size;  // files only
};
// Every entry of the directory of `level` (0: the root, whose listing also
// holds the cards), in the file system's order, "." and ".." left out; entries
// that cannot be examined are left out too. 0 on success, -1 when the
// directory cannot be read.
int listLocalDirectory(int level, void (*visit)(const LocalEntry& entry, void* context),
                       void* context);

// Free bytes available to the program in the directory of `level`; -1 when
// the file system cannot tell.
int64_t localFreeSpace(int level);
// The same for the card of that name; -1 when unknown or no such card.
int64_t cardFreeSpace(const char* cardName);

// The full path of `name` in the directory of `level` (name empty: the
// directory itself); 0 on success, -1 when it does not fit `size`.
int localFilePath(int level, const char* name, char* out, int size);

// A name the server or the user gives may name a local file only if it has 1
// to 259 bytes, no "\", "/", ":" or byte below 32, and is neither "." nor "..":
// then it cannot leave the folder it is put in.
bool isSafeLocalName(const char* name);

// Whether a file (or anything else) of that full path exists.
bool localFileExists(const char* path);

// Opens the upload's source for reading; *size its size. The descriptor, or -1.
int openSourceFile(const char* path, uint64_t* size);
// Reads up to count bytes; the count read, 0 at the end, -1 on an error.
int readSourceFile(int file, uint8_t* buffer, int count);

// A new temporary file beside targetPath for a download, its path in
// tempPath (kLocalPathSize bytes); the descriptor, or -1.
int createDownloadFile(const char* targetPath, char* tempPath);
// Writes all count bytes; 0 on success, -1 on an error.
int writeDownloadFile(int file, const uint8_t* data, int count);
// Closes a complete download and puts it in place of targetPath, replacing
// any file there only now; 0 on success, -1 (the temporary file removed) on an error.
int finishDownloadFile(int file, const char* tempPath, const char* targetPath);
// Closes and removes an incomplete download; the target is untouched.
void discardDownloadFile(int file, const char* tempPath);
