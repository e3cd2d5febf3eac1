/*
 * Starts with no job assigned and the button wizard due.
 */
#include "input/button_map.h"

ButtonMap buttonMap;
WizardState wizard;
PlatKeyList keyList{};
