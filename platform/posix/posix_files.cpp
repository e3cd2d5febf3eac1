/*
 * Wraps POSIX file, path and user lookups, reporting failure as -1, false or null. Saving goes
 * through a temporary file: platCreateUniqueFile makes it, platWriteFile fills it, and
 * platCommitFile closes it and renames it over the target. Reading starts with
 * platOpenRegularFile, whose descriptor goes to platReadFile and then to platFileClose.
 */
#include "platform/platform.h"

#include <cerrno>
#include <climits>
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
constexpr mode_t kNewFileMode = 0666; // less the umask, as any program's new file
constexpr char kStatusFile[] = "/proc/self/status";
constexpr char kUmaskField[] = "Umask:";

// The process's umask, read without setting it: setting it, even for a
// moment, would change the mode of a file another thread creates meanwhile.
mode_t currentUmask() {
    FILE* status = fopen(kStatusFile, "re");
    char line[128];
    // Stands when the status file cannot be opened or has no such field.
    unsigned mask = 022;
    while (status && fgets(line, sizeof line, status)) {
        if (strncmp(line, kUmaskField, sizeof kUmaskField - 1) == 0) {
            sscanf(line + sizeof kUmaskField - 1, "%o", &mask);
            break;
        }
    }
    if (status) fclose(status);
    return static_cast<mode_t>(mask);
}
} // namespace

void platFileClose(int file) {
    if (file >= 0) close(file);
}

int platFileDelete(const char* path) {
    return unlink(path) == 0 ? 0 : -1;
}

int platListFolder(const char* path, void (*visit)(const PlatFolderEntry&, void*), void* context) {
    DIR* dir = opendir(path);
    if (!dir) return -1;
    const int dirFd = dirfd(dir);
    while (const dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        struct stat info {};
        // Flags of 0 follow symbolic links, so a link is listed as what it points to and a
        // dangling one is skipped.
        if (fstatat(dirFd, d->d_name, &info, 0) != 0) continue;
        const bool folder = S_ISDIR(info.st_mode);
        // The name lives in readdir's buffer, so visit must copy it to keep it past the call.
        visit(PlatFolderEntry{d->d_name, folder, folder ? 0 : static_cast<uint64_t>(info.st_size)},
              context);
    }
    closedir(dir);
    return 0;
}

bool platIsFolder(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool platPathExists(const char* path) {
    struct stat info {};
    // lstat does not follow a final link, so a dangling link still counts as existing.
    return lstat(path, &info) == 0;
}

int64_t platFreeSpace(const char* path) {
    struct statvfs info {};
    if (statvfs(path, &info) != 0) return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

int platResolvePath(const char* path, char* out, int size) {
    char resolved[PATH_MAX];
    if (!realpath(path, resolved)) return -1;
    const int n = snprintf(out, static_cast<size_t>(size), "%s", resolved);
    // snprintf returns the untruncated length: a 10-character path needs size 11, and with size 10
    // it is refused rather than cut short.
    return n > 0 && n < size ? 0 : -1;
}

const char* platHomeFolder() {
    const char* home = getenv("HOME");
    if (home && *home) return home;
    const passwd* entry = getpwuid(getuid());
    return entry ? entry->pw_dir : nullptr;
}

const char* platUserName() {
    const char* user = getenv("USER");
    if (user && *user) return user;
    const passwd* entry = getpwuid(getuid());
    return entry ? entry->pw_name : nullptr;
}

int platOpenRegularFile(const char* path, uint64_t* size) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here before fstat could
    // reject it; the flag is cleared again once the file proves regular.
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

// Loops over short reads, so a result below count means the end of the file; an error discards the
// count already read.
int platReadFile(int file, uint8_t* buffer, int count) {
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

// The template must end in XXXXXX, which is overwritten with the name chosen; that name is then
// platCommitFile's tempPath.
int platCreateUniqueFile(char* pathTemplate) {
    return mkostemp(pathTemplate, O_CLOEXEC);
}

int platWriteFile(int file, const uint8_t* data, int count) {
    while (count > 0) {
        const ssize_t n = write(file, data, static_cast<size_t>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        data += n;
        count -= static_cast<int>(n);
    }
    return 0;
}

// Takes over the descriptor and the temporary file: both are gone on return, whatever the result.
// With umask 022 the mode becomes 0666 & ~022 = 0644.
int platCommitFile(int file, const char* tempPath, const char* targetPath) {
    // A unique file is made private; the copy gets the mode of any new file.
    const bool moded = fchmod(file, kNewFileMode & ~currentUmask()) == 0;
    // Closed even if fchmod failed, and before the rename, so that a write error reported only at
    // close leaves the old target in place.
    const bool closed = close(file) == 0;
    if (moded && closed && rename(tempPath, targetPath) == 0) return 0;
    unlink(tempPath);
    return -1;
}
