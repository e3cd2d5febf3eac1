#include "store/store_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads until count bytes arrived or the file ended; -1 on an error.
int readFully(int file, uint8_t* buffer, int count) {
    int got = 0;
    while (got < count) {
        ssize_t n = read(file, buffer + got, static_cast<size_t>(count - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<int>(n);
    }
    return got;
}

} // namespace

int readWholeFile(const char* path, uint8_t* buffer, int minSize, int maxSize) {
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return errno == ENOENT ? kFileMissing : -1;
    struct stat info {};
    int result = -1;
    if (fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= minSize &&
        info.st_size <= maxSize) {
        int size = static_cast<int>(info.st_size);
        if (readFully(file, buffer, size) == size) result = size;
    }
    close(file);
    return result;
}

int readFileStart(const char* path, uint8_t* buffer, int count) {
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    int got = readFully(file, buffer, count);
    close(file);
    return got;
}

int createFile(const char* path, bool privateFile) {
    mode_t mode = privateFile ? 0600 : 0644;
    int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (file < 0) return -1;
    // O_CREAT leaves an existing file's mode as it was.
    if (privateFile && fchmod(file, mode) != 0) {
        close(file);
        return -1;
    }
    return file;
}

int writeAll(int file, const void* data, int count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    int done = 0;
    while (done < count) {
        ssize_t n = write(file, bytes + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += static_cast<int>(n);
    }
    return 0;
}

void closeFile(int file) {
    if (file >= 0) close(file);
}
