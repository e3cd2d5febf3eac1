// What the SDL platform offers beyond platform.h: a look at its window, for
// its own tests and for tools that drive the running program.
#pragma once

// The X11 window id of the program's window; 0 when there is none or SDL
// does not run on X11.
unsigned long sdlX11Window();
// Window pixels per picture pixel.
int sdlScale();
// How many times a second instance has brought this one's window to the front.
int sdlRaiseRequests();
// Shows display memory in the window now, not at the next due refresh.
void sdlShowNow();
