#include "input/pointer.h"

#include "input/keys.h"
#include "rfb/client_messages.h"
#include "state/session_state.h"

void sendPointer() {
    PointerPass pass;
    if (!pointerChanged(&pass)) return;
    // The first event of a connection lets go of any modifier the last one left held.
    if (session.firstPointerPending()) {
        releaseModifiers();
        session.firstPointerPending = 0;
    }
    sendPointerEvent(pass);
}
