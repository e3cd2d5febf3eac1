// Which hardware buttons the user gave which job, and the button wizard's
// progress. UI thread only.
#pragma once
#include "platform/platform.h"

#include <cstdint>

struct ButtonMap {
    int16_t leftButtonKey = 0; // virtual-key codes; 0 unassigned (no button has it), -1 none
    int16_t rightButtonKey = 0;
    int16_t optionsKey = 0;
    int16_t quickExitKey = 0;
};
extern ButtonMap buttonMap; // buttons.dat at start-up; the wizard

struct WizardState {
    int16_t wizardStep = 0;  // -1 not running, 0 about to start, 1..4 waiting for a button
    int16_t capturedKey = 0; // window procedure: the button released while it runs
    uint32_t capturedKeyTick = 0;
};
extern WizardState wizard;

// The device's default button codes, fetched once at start-up.
extern PlatKeyList keyList;
