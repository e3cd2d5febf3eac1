// The pointer pass of the main loop: the PointerEvent, the mouse wheel's
// notches, and the modifiers the last connection may have left held. UI
// thread only.
#pragma once
#include <cstdint>

// Once per main-loop pass: a PointerEvent when the pointer or buttons changed,
// paced to one per 250 ms while moving and repeated after 500 ms when still.
// The first event of a connection releases the modifiers before it goes out.
// Then the wheel's notches, each a press and a release of its button.
void sendPointer();

// A turn of the mouse wheel over the remote screen, in notches: dy away from
// the user (up), dx to the right. Kept for the next pointer pass.
void queueWheel(int dx, int dy);

// The PointerEvent button bits of the wheel, as desktop viewers send them:
// buttons 4 and 5 up and down, 6 and 7 left and right.
enum WheelButton : uint8_t {
    kWheelUp = 8,
    kWheelDown = 16,
    kWheelLeft = 32,
    kWheelRight = 64,
};
