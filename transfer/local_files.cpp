/*
 * Maps the browsers' levels and names to full paths and passes the file work on to the platform
 * layer. localFilePath is the centre: listing and free space by level go through it, and it picks
 * either the root folder or, through findCard, a card's mount folder as the base. The root and the
 * card folders are file-wide state, filled with defaults on first use unless a setter came
 * earlier.
 */
#include "transfer/local_files.h"

#include "platform/platform.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kCardFolderCount = 2;
constexpr char kTempPattern[] = ".kestrel-download-XXXXXX";
constexpr int kMaxNameBytes = kFileNameSize - 1;
constexpr char kSeparator = '/';

// Empty means not chosen yet; localRoot fills it on first use.
char rootFolder[kLocalPathSize] = {};
char cardFolders[kCardFolderCount][kLocalPathSize] = {};
// Kept apart from the folders' contents, so that folders deliberately set to empty are not
// replaced by the defaults.
bool cardFoldersSet = false;

// snprintf returns the length it needed, so n >= size means the text was cut; out then holds the
// shortened text.
bool copyText(char* out, int size, const char* text) {
    const int n = snprintf(out, static_cast<size_t>(size), "%s", text);
    return n >= 0 && n < size;
}

void defaultCardFolders() {
    if (cardFoldersSet) return;
    cardFoldersSet = true;
    const char* user = platUserName();
    // A "/" in the user name would lead to some other folder, so both entries stay empty and no
    // card is found.
    if (!user || strchr(user, kSeparator)) return;
    snprintf(cardFolders[0], sizeof cardFolders[0], "/media/%s", user);
    snprintf(cardFolders[1], sizeof cardFolders[1], "/run/media/%s", user);
}

// The mount folder of the card of that name, if one is there.
bool findCard(const char* cardName, char* out, int size) {
    // The folders are searched in order, so a name mounted in both resolves to the first. On
    // false, out may still hold a path that was tried.
    defaultCardFolders();
    if (!isSafeLocalName(cardName)) return false;
    for (const char* folder : cardFolders) {
        // An empty folder would turn the path into "/name" and search the file system's root.
        if (!*folder) continue;
        const int n = snprintf(out, static_cast<size_t>(size), "%s/%s", folder, cardName);
        if (n > 0 && n < size && platIsFolder(out)) return true;
    }
    return false;
}

struct Visit {
    bool cards; // the folder of cards: only its folders count, each a card
    void (*visit)(const LocalEntry&, void*);
    void* context;
};

void visitEntry(const PlatFolderEntry& entry, void* context) {
    const auto* v = static_cast<const Visit*>(context);
    // Loose files beside the mount folders are no cards.
    if (v->cards && !entry.folder) return;
    v->visit(LocalEntry{entry.name, entry.folder, v->cards, entry.size}, v->context);
}
} // namespace

int setLocalRoot(const char* folder) {
    char resolved[kLocalPathSize];
    if (!folder || !*folder || platResolvePath(folder, resolved, sizeof resolved) != 0 ||
        !platIsFolder(resolved))
        return -1;
    // "/" stays as it is; every other root is kept without a trailing "/".
    return copyText(rootFolder, sizeof rootFolder, resolved) ? 0 : -1;
}

const char* localRoot() {
    if (!*rootFolder) {
        const char* home = platHomeFolder();
        if (!home || setLocalRoot(home) != 0) copyText(rootFolder, sizeof rootFolder, "/");
    }
    return rootFolder;
}

void setCardFolders(const char* first, const char* second) {
    cardFoldersSet = true;
    copyText(cardFolders[0], sizeof cardFolders[0], first ? first : "");
    copyText(cardFolders[1], sizeof cardFolders[1], second ? second : "");
}

// With root "/home/u", level 2, localPath[2] "docs/old/" and name "a.txt", the result is
// "/home/u/docs/old/a.txt". The name is not checked here, so one from outside must pass
// isSafeLocalName first.
int localFilePath(int level, const char* name, char* out, int size) {
    if (level < 0 || level > kPathLevels) return -1;
    const char* root = localRoot();
    const char* rest = level > 0 ? copy.localPath[level] : "";
    char base[kLocalPathSize];
    if (level > 0 && copy.localOnCard) {
        // localPath[1] is the card's name and a "/": the card's own folder
        // takes its place.
        char cardName[kPathLevelSize];
        // For "CARD/pics/" the card name is "CARD" and rest becomes "pics/", which is appended to
        // the mount folder.
        const char* slash = strchr(rest, kSeparator);
        const int length = slash ? static_cast<int>(slash - rest) : static_cast<int>(strlen(rest));
        snprintf(cardName, sizeof cardName, "%.*s", length, rest);
        if (!findCard(cardName, base, sizeof base)) return -1;
        rest = slash ? slash + 1 : "";
    } else {
        // A root of "/" becomes an empty base, since the format below adds its own "/" and would
        // otherwise give "//".
        if (!copyText(base, sizeof base, strcmp(root, "/") == 0 ? "" : root)) return -1;
    }
    const int n = snprintf(out, static_cast<size_t>(size), "%s/%s%s", base, rest, name);
    return n > 0 && n < size ? 0 : -1;
}

int listLocalDirectory(int level, void (*visit)(const LocalEntry&, void*), void* context) {
    char path[kLocalPathSize];
    if (localFilePath(level, "", path, sizeof path) != 0) return -1;
    Visit entries{false, visit, context};
    if (platListFolder(path, visitEntry, &entries) != 0) return -1;
    if (level == 0) {
        defaultCardFolders();
        Visit cards{true, visit, context};
        // A card folder that cannot be listed is passed over, as the root's own entries have
        // already been delivered.
        for (const char* folder : cardFolders)
            if (*folder) platListFolder(folder, visitEntry, &cards);
    }
    return 0;
}

int64_t localFreeSpace(int level) {
    char path[kLocalPathSize];
    if (localFilePath(level, "", path, sizeof path) != 0) return -1;
    return platFreeSpace(path);
}

int64_t cardFreeSpace(const char* cardName) {
    char path[kLocalPathSize];
    if (!findCard(cardName, path, sizeof path)) return -1;
    return platFreeSpace(path);
}

bool isSafeLocalName(const char* name) {
    // Looking one byte past the limit is enough to tell a name that is too long, without reading a
    // long one to its end.
    const size_t length = strnlen(name, kMaxNameBytes + 1);
    if (length == 0 || length > kMaxNameBytes) return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        // Where char is signed, the bytes of UTF-8 letters would be negative and be refused as
        // control characters.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < ' ' || c == '\\' || c == '/' || c == ':') return false;
    }
    return true;
}

bool localFileExists(const char* path) {
    return platPathExists(path);
}

int openSourceFile(const char* path, uint64_t* size) {
    return platOpenRegularFile(path, size);
}

int readSourceFile(int file, uint8_t* buffer, int count) {
    return platReadFile(file, buffer, count);
}

int createDownloadFile(const char* targetPath, char* tempPath) {
    const char* slash = strrchr(targetPath, kSeparator);
    if (!slash) return -1;
    // The "/" is counted in: for "/home/u/a.txt" the length is 8, and the pattern follows
    // "/home/u/".
    const int folderLength = static_cast<int>(slash - targetPath) + 1;
    const int n =
        snprintf(tempPath, kLocalPathSize, "%.*s%s", folderLength, targetPath, kTempPattern);
    if (n <= 0 || n >= kLocalPathSize) return -1;
    const int file = platCreateUniqueFile(tempPath);
    // An empty path tells discardDownloadFile that there is nothing to delete.
    if (file < 0) tempPath[0] = 0;
    return file;
}

int writeDownloadFile(int file, const uint8_t* data, int count) {
    return platWriteFile(file, data, count);
}

int finishDownloadFile(int file, const char* tempPath, const char* targetPath) {
    return platCommitFile(file, tempPath, targetPath);
}

void discardDownloadFile(int file, const char* tempPath) {
    platFileClose(file);
    if (*tempPath) platFileDelete(tempPath);
}
