// The pointer pass of the main loop: the PointerEvent, and the modifiers the
// last connection may have left held. UI thread only.
#pragma once

// Once per main-loop pass: a PointerEvent when the pointer or buttons changed,
// paced to one per 250 ms while moving and repeated after 500 ms when still.
// The first event of a connection releases the modifiers before it goes out.
void sendPointer();
