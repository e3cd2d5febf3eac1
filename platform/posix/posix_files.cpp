#include "platform/platform.h"

#include <unistd.h>

void platFileClose(int file) {
    if (file >= 0) close(file);
}

int platFileDelete(const char* path) {
    return unlink(path) == 0 ? 0 : -1;
}
