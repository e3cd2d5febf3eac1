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

// The wizard's steps, in order: each waiting step takes the button named.
enum WizardStep : int16_t {
    kWizardOff = -1, // not running
    kWizardDue = 0,  // about to start: no buttons are defined yet
    kWizardLeftButton = 1,
    kWizardRightButton = 2,
    kWizardOptions = 3,
    kWizardQuickExit = 4,
};

struct WizardState {
    int16_t wizardStep = kWizardDue; // a WizardStep
    int16_t capturedKey = 0;         // window procedure: the button released while it runs
    uint32_t capturedKeyTick = 0;
};
extern WizardState wizard;

// The device's default button codes, fetched once at start-up.
extern PlatKeyList keyList;
