/*
 * Turns key events into a small page of text and a description of the last event. Each event first
 * updates the description; a press then also edits the lines by typing, erasing or starting a new
 * one. The editing relies on unused bytes being zero and on the lines below the current row being
 * empty, so demoKeysClear must run before the first event.
 */
#include "tests/server/demo_keys.h"

#include <stdio.h>
#include <string.h>

static const struct {
    uint32_t keysym;
    const char* name;
} kKeyNames[] = {
    {0xFF08, "BackSpace"}, {0xFF09, "Tab"},     {0xFF0D, "Return"},  {0xFF13, "Pause"},
    {0xFF1B, "Escape"},    {0xFF50, "Home"},    {0xFF51, "Left"},    {0xFF52, "Up"},
    {0xFF53, "Right"},     {0xFF54, "Down"},    {0xFF55, "Page_Up"}, {0xFF56, "Page_Down"},
    {0xFF57, "End"},       {0xFF61, "Print"},   {0xFF63, "Insert"},  {0xFF67, "Menu"},
    {0xFF8D, "KP_Enter"},  {0xFFE1, "Shift_L"}, {0xFFE2, "Shift_R"}, {0xFFE3, "Control_L"},
    {0xFFE4, "Control_R"}, {0xFFE7, "Meta_L"},  {0xFFE8, "Meta_R"},  {0xFFE9, "Alt_L"},
    {0xFFEA, "Alt_R"},     {0xFFEB, "Super_L"}, {0xFFEC, "Super_R"}, {0xFFFF, "Delete"},
    {0x0020, "space"},
};

void demoKeysClear(DemoKeys* k) {
    memset(k, 0, sizeof *k);
    snprintf(k->last, sizeof k->last, "no key yet");
}

/* On the last row the text moves up one line instead, the top line is lost and row stays where it
   is. */
static void newLine(DemoKeys* k) {
    if (k->row + 1 < kDemoKeyRows) {
        ++k->row;
        return;
    }
    memmove(k->lines[0], k->lines[1], sizeof k->lines - sizeof k->lines[0]);
    memset(k->lines[kDemoKeyRows - 1], 0, sizeof k->lines[0]);
}

/* Needs no terminator of its own, since the bytes after the text are already zero. A full line of
   29 wraps first, which keeps the last byte zero. */
static void type(DemoKeys* k, char c) {
    size_t used = strlen(k->lines[k->row]);
    if (used == kDemoKeyColumns) {
        newLine(k);
        used = 0;
    }
    k->lines[k->row][used] = c;
}

/* Back over the last character, and over the start of the line into the one above. */
static void erase(DemoKeys* k) {
    size_t used = strlen(k->lines[k->row]);
    if (used > 0)
        k->lines[k->row][used - 1] = '\0';
    else if (k->row > 0)
        --k->row;
}

static void describe(DemoKeys* k, uint32_t keysym, int down) {
    const char* name = NULL;
    for (size_t i = 0; i < sizeof kKeyNames / sizeof kKeyNames[0]; ++i)
        if (kKeyNames[i].keysym == keysym) name = kKeyNames[i].name;
    char own[16];
    /* Twelve keysyms in a row: 0xFFBE gives F1 and 0xFFC9 gives F12. */
    if (!name && keysym >= 0xFFBE && keysym <= 0xFFC9) {
        snprintf(own, sizeof own, "F%u", (unsigned)(keysym - 0xFFBE + 1));
        name = own;
    } else if (!name && keysym > 0x20 && keysym < 0x7F) {
        snprintf(own, sizeof own, "'%c'", (char)keysym);
        name = own;
    }
    snprintf(k->last, sizeof k->last, "%s 0x%x %s", name ? name : "key", (unsigned)keysym,
             down ? "down" : "up");
}

void demoKeysEvent(DemoKeys* k, uint32_t keysym, int down) {
    describe(k, keysym, down);
    if (!down) return;
    if (keysym == 0xFF0D || keysym == 0xFF8D) {
        newLine(k);
    } else if (keysym == 0xFF08) {
        erase(k);
    } else if (keysym == 0xFF09) {
        /* At least one space, then on to a multiple of 4: from column 5 to 8, from 4 also to 8. */
        do
            type(k, ' ');
        while (strlen(k->lines[k->row]) % 4 != 0);
    } else if (keysym >= 0x20 && keysym < 0x7F) {
        type(k, (char)keysym);
    } else if ((keysym >= 0xA0 && keysym <= 0xFF) || (keysym >> 24) == 0x01) {
        /* Latin-1 and Unicode keysyms, such as 0x010020AC, take one cell each. */
        type(k, '\x7F'); /* outside the font: drawn as a box */
    }
}
