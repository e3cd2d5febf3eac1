// The messages the UI thread sends: update requests, pointer and key events.
#pragma once
#include <cstdint>

// Once per main-loop pass: a FramebufferUpdateRequest when one is due.
void requestUpdate();
// Once per main-loop pass: a PointerEvent when the pointer or buttons changed,
// paced to one per 250 ms while moving and repeated after 500 ms when still.
void sendPointer();
// One KeyEvent; 0 on success.
int sendKeyEvent(uint32_t keysym, bool down);
// The non-incremental whole-screen request sent before renegotiating.
int sendFlushRequest();
// Puts the UI-side message buffers and times back to their start values.
void resetClientMessages();
