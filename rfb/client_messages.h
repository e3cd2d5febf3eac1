// The messages the UI thread sends: update requests, pointer and key events,
// clipboard text.
#pragma once
#include "state/states.h"

#include <cstdint>

// Once per main-loop pass: a FramebufferUpdateRequest when one is due.
void requestUpdate();
// The pointer as one main-loop pass reads it, once.
struct PointerPass {
    uint32_t now;
    ConnectionState state;
    uint8_t mask;
    bool maskChanged;
    int16_t x, y;
};
// The first step of a pointer pass: true when the pointer moved or its buttons
// changed, or the 500 ms repeat of a still pointer is due (input/pointer.h
// runs the whole pass).
bool pointerChanged(PointerPass* pass);
// The rest of it: the position staged, and the PointerEvent sent unless
// movement alone came within 250 ms of the last one.
void sendPointerEvent(const PointerPass& pass);
// One PointerEvent where the last one was, its buttons and `extra` held (a
// wheel's button); 0 on success.
int sendPointerButtons(uint8_t extra);
// One KeyEvent through the UI thread's send; 0 on success.
int sendKeyEvent(uint32_t keysym, bool down);
// One ClientCutText of the first `length` bytes of UTF-8 text, as Latin-1 (at
// most kCutTextLimit characters, rfb/cut_text.h); 0 on success.
int sendClientCutText(const char* text, int length);
// The non-incremental whole-screen request sent before renegotiating.
int sendFlushRequest();
// Puts the UI-side message buffers and times back to their start values.
void resetClientMessages();
