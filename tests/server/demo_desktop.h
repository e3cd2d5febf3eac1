/* The demo desktop: a screen for a new user to see that the viewer works:
 * a clock, moving pictures, the keys typed and the pointer, behind a
 * password, on 127.0.0.1 only. Runs until SIGINT or SIGTERM. */
#ifndef KESTREL_DEMO_DESKTOP_H
#define KESTREL_DEMO_DESKTOP_H

/* 0 after a clean stop; 1 when it cannot listen on the port, 2 for bad
 * arguments. */
int runDemoDesktop(int port, const char* password);

#endif
