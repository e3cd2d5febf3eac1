#include "transfer/local_files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
constexpr int kCardFolderCount = 2;
constexpr char kTempPattern[] = ".kestrel-download-XXXXXX";
constexpr mode_t kNewFileMode = 0666; // less the umask, as any program's new file
constexpr int kMaxNameBytes = kFileNameSize - 1;
constexpr char kSeparator = '/';

char rootFolder[kLocalPathSize] = {};
char cardFolders[kCardFolderCount][kLocalPathSize] = {};
bool cardFoldersSet = false;
std::atomic<mode_t> newFileMode{kNewFileMode & ~mode_t{022}};

bool copyText(char* out, int size, const char* text) {
    const int n = snprintf(out, static_cast<size_t>(size), "%s", text);
    return n >= 0 && n < size;
}

const char* userName() {
    const char* user = getenv("USER");
    if (user && *user) return user;
    const passwd* entry = getpwuid(getuid());
    return entry ? entry->pw_name : nullptr;
}

void defaultCardFolders() {
    if (cardFoldersSet) return;
    cardFoldersSet = true;
    const char* user = userName();
    if (!user || strchr(user, kSeparator)) return;
    snprintf(cardFolders[0], sizeof cardFolders[0], "/media/%s", user);
    snprintf(cardFolders[1], sizeof cardFolders[1], "/run/media/%s", user);
}

bool isDirectory(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The mount folder of the card of that name, if one is there.
bool findCard(const char* cardName, char* out, int size) {
    defaultCardFolders();
    if (!isSafeLocalName(cardName)) return false;
    for (const char* folder : cardFolders) {
        if (!*folder) continue;
        const int n = snprintf(out, static_cast<size_t>(size), "%s/%s", folder, cardName);
        if (n > 0 && n < size && isDirectory(out)) return true;
    }
    return false;
}

void visitFolder(const char* path, bool cards, void (*visit)(const LocalEntry&, void*),
                 void* context) {
    DIR* dir = opendir(path);
    if (!dir) return;
    const int dirFd = dirfd(dir);
    while (const dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        struct stat info {};
        if (fstatat(dirFd, d->d_name, &info, 0) != 0) continue; // a broken link, say
        const bool directory = S_ISDIR(info.st_mode);
        if (cards && !directory) continue;
        LocalEntry entry{d->d_name, directory, cards,
                         directory ? 0 : static_cast<uint64_t>(info.st_size)};
        visit(entry, context);
    }
    closedir(dir);
}

int64_t freeSpaceOf(const char* path) {
    struct statvfs info {};
    if (statvfs(path, &info) != 0) return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

// Writes all of count, through interruptions.
int writeAll(int file, const uint8_t* data, int count) {
    while (count > 0) {
        const ssize_t n = write(file, data, static_cast<size_t>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        data += n;
        count -= static_cast<int>(n);
    }
    return 0;
}
} // namespace

int setLocalRoot(const char* folder) {
    char resolved[PATH_MAX];
    if (!folder || !*folder || !realpath(folder, resolved) || !isDirectory(resolved)) return -1;
    // "/" stays as it is; every other root is kept without its trailing "/".
    if (!copyText(rootFolder, sizeof rootFolder, resolved)) return -1;
    return 0;
}

const char* localRoot() {
    if (!*rootFolder) {
        const char* home = getenv("HOME");
        if (!home || setLocalRoot(home) != 0) copyText(rootFolder, sizeof rootFolder, "/");
    }
    return rootFolder;
}

void setCardFolders(const char* first, const char* second) {
    cardFoldersSet = true;
    copyText(cardFolders[0], sizeof cardFolders[0], first ? first : "");
    copyText(cardFolders[1], sizeof cardFolders[1], second ? second : "");
}

int localFilePath(int level, const char* name, char* out, int size) {
    if (level < 0 || level > kPathLevels) return -1;
    const char* root = localRoot();
    const char* rest = level > 0 ? copy.localPath[level] : "";
    char base[kLocalPathSize];
    if (level > 0 && copy.localOnCard) {
        // localPath[1] is the card's name and a "/": the card's own folder
        // takes its place.
        char cardName[kPathLevelSize];
        const char* slash = strchr(rest, kSeparator);
        const int length = slash ? static_cast<int>(slash - rest) : static_cast<int>(strlen(rest));
        snprintf(cardName, sizeof cardName, "%.*s", length, rest);
        if (!findCard(cardName, base, sizeof base)) return -1;
        rest = slash ? slash + 1 : "";
    } else {
        if (!copyText(base, sizeof base, strcmp(root, "/") == 0 ? "" : root)) return -1;
    }
    const int n = snprintf(out, static_cast<size_t>(size), "%s/%s%s", base, rest, name);
    return n > 0 && n < size ? 0 : -1;
}

int listLocalDirectory(int level, void (*visit)(const LocalEntry&, void*), void* context) {
    char path[kLocalPathSize];
    if (localFilePath(level, "", path, sizeof path) != 0 || !isDirectory(path)) return -1;
    visitFolder(path, false, visit, context);
    if (level == 0) {
        defaultCardFolders();
        for (const char* folder : cardFolders)
            if (*folder) visitFolder(folder, true, visit, context);
    }
    return 0;
}

int64_t localFreeSpace(int level) {
    char path[kLocalPathSize];
    if (localFilePath(level, "", path, sizeof path) != 0) return -1;
    return freeSpaceOf(path);
}

int64_t cardFreeSpace(const char* cardName) {
    char path[kLocalPathSize];
    if (!findCard(cardName, path, sizeof path)) return -1;
    return freeSpaceOf(path);
}

bool isSafeLocalName(const char* name) {
    const size_t length = strnlen(name, kMaxNameBytes + 1);
    if (length == 0 || length > kMaxNameBytes) return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < ' ' || c == '\\' || c == '/' || c == ':') return false;
    }
    return true;
}

bool localFileExists(const char* path) {
    struct stat info {};
    return lstat(path, &info) == 0;
}

int openSourceFile(const char* path, uint64_t* size) {
    // Not blocking on a FIFO's open; only a regular file is a source.
    const int file = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) return -1;
    struct stat info {};
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(file);
        return -1;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return file;
}

int readSourceFile(int file, uint8_t* buffer, int count) {
    int got = 0;
    while (got < count) {
        const ssize_t n = read(file, buffer + got, static_cast<size_t>(count - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<int>(n);
    }
    return got;
}

int createDownloadFile(const char* targetPath, char* tempPath) {
    const char* slash = strrchr(targetPath, kSeparator);
    if (!slash) return -1;
    const int folderLength = static_cast<int>(slash - targetPath) + 1;
    const int n =
        snprintf(tempPath, kLocalPathSize, "%.*s%s", folderLength, targetPath, kTempPattern);
    if (n <= 0 || n >= kLocalPathSize) return -1;
    // The mode a new file gets here; read (and put back) on the UI thread,
    // before the connection thread finishes the file.
    const mode_t mask = umask(0);
    umask(mask);
    newFileMode = kNewFileMode & ~mask;
    const int file = mkostemp(tempPath, O_CLOEXEC);
    if (file < 0) tempPath[0] = 0;
    return file;
}

int writeDownloadFile(int file, const uint8_t* data, int count) {
    return writeAll(file, data, count);
}

int finishDownloadFile(int file, const char* tempPath, const char* targetPath) {
    const bool written = fchmod(file, newFileMode.load()) == 0;
    const bool closed = close(file) == 0;
    if (written && closed && rename(tempPath, targetPath) == 0) return 0;
    unlink(tempPath);
    return -1;
}

void discardDownloadFile(int file, const char* tempPath) {
    if (file >= 0) close(file);
    if (*tempPath) unlink(tempPath);
}
