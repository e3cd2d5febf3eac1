/*
 * Establishing a link fails with handle -1; releasing does nothing.
 */
#include "platform/platform.h"

int platEstablishLink(const uint8_t*, int32_t* handle, uint32_t) {
    *handle = -1;
    return -1;
}

void platReleaseLink(int32_t, int) {}

int platHangUpModems() {
    return 0;
}
