/* The demo desktop's Keyboard panel: what the viewer typed, a few lines of
 * it, and the last key event by name. */
#ifndef KESTREL_DEMO_KEYS_H
#define KESTREL_DEMO_KEYS_H

#include <stdint.h>

enum { kDemoKeyRows = 11, kDemoKeyColumns = 29 };

typedef struct {
    char lines[kDemoKeyRows][kDemoKeyColumns + 1];
    int row; /* the line typing goes to; the lines above it scroll away */
    char last[kDemoKeyColumns + 1];
} DemoKeys;

void demoKeysClear(DemoKeys* k);
/* A KeyEvent: characters are typed, Return starts a line, BackSpace erases. */
void demoKeysEvent(DemoKeys* k, uint32_t keysym, int down);

#endif
