#include "store/settings_dir.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDirSize = 4096;

// An environment variable's value, or null when unset or empty.
const char* nonEmptyEnv(const char* name) {
    const char* value = getenv(name);
    return value && value[0] ? value : nullptr;
}

// "dir/name" (or dir alone when name is null); fails instead of cutting it short.
int joinPath(char* out, int size, const char* dir, const char* name) {
    if (size < 1) return -1;
    int n = name ? snprintf(out, static_cast<size_t>(size), "%s/%s", dir, name)
                 : snprintf(out, static_cast<size_t>(size), "%s", dir);
    return n < 0 || n >= size ? -1 : 0;
}

// The base the per-user directory goes in: $XDG_CONFIG_HOME (absolute paths
// only, as that convention asks) or $HOME/.config.
int perUserBase(char* out, int size) {
    const char* xdg = nonEmptyEnv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return joinPath(out, size, xdg, nullptr);
    const char* home = nonEmptyEnv("HOME");
    if (!home) return -1;
    return joinPath(out, size, home, ".config");
}

int makeDir(const char* path) {
    return mkdir(path, 0700) == 0 || errno == EEXIST ? 0 : -1;
}

} // namespace

int settingsDirFor(const char* executableDir, char* out, int size, bool* perUser) {
    *perUser = false;
    if (const char* dir = nonEmptyEnv("KESTREL_CONFIG_DIR"))
        return joinPath(out, size, dir, nullptr);
    if (executableDir && executableDir[0] && access(executableDir, W_OK) == 0)
        return joinPath(out, size, executableDir, nullptr);
    char base[kDirSize];
    if (perUserBase(base, sizeof base) != 0) return -1;
    *perUser = true;
    return joinPath(out, size, base, "kestrel");
}

int settingsPathFor(const char* executableDir, const char* fileName, char* out, int size,
                    bool create) {
    char dir[kDirSize];
    bool perUser = false;
    if (settingsDirFor(executableDir, dir, sizeof dir, &perUser) != 0) return -1;
    if (create && perUser) {
        // The base itself may be missing on a fresh account.
        char base[kDirSize];
        if (perUserBase(base, sizeof base) != 0 || makeDir(base) != 0 || makeDir(dir) != 0)
            return -1;
    }
    return joinPath(out, size, dir, fileName);
}

namespace {
int pathBesideExecutable(const char* fileName, char* out, int size, bool create) {
    char executableDir[kDirSize];
    bool known = platExecutableDir(executableDir, sizeof executableDir) == 0;
    return settingsPathFor(known ? executableDir : nullptr, fileName, out, size, create);
}
} // namespace

int settingsPath(const char* fileName, char* out, int size) {
    return pathBesideExecutable(fileName, out, size, false);
}

int settingsPathForWriting(const char* fileName, char* out, int size) {
    return pathBesideExecutable(fileName, out, size, true);
}
