// The button wizard: the user presses, one after the other, the buttons for
// the left and right mouse buttons, the options menu and the quick exit.
#include "display/view.h"
#include "input/button_map.h"
#include "platform/platform.h"
#include "state/session_state.h"
#include "store/settings_files.h"
#include "ui/pages.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

namespace {
constexpr uint32_t kSettleMs = 250; // a button counts once it has stayed up this long

struct PromptLine {
    int y;
    const char* text;
};
constexpr PromptLine kOpening[] = {
    {12, "You can now (re)define your buttons,"},
    {24, "please note that the joypad is reserved."},
    {48, "Please press the button you wish"},
    {60, "to use as your PC's left mouse button."},
};
constexpr PromptLine kAfterLeft[] = {
    {84, "Please press the button you wish"},
    {96, "to use as your PC's right mouse button."},
};
constexpr PromptLine kAfterRight[] = {
    {120, "Please press the button you wish"},
    {132, "to use to bring up the options menu."},
};
constexpr PromptLine kAfterOptions[] = {
    {156, "Please press the button you wish"},
    {168, "to use as the 'quick exit' button."},
    {180, "On some PPCs press your 'home' button which will"},
    {192, "be used to send 'enter' keypresses to the server rather."},
    {204, "than exiting the program."},
    {216, "Press joypad centre ONLY if no other buttons react."},
};

template <size_t N> void drawPrompt(const PromptLine (&lines)[N]) {
    for (const PromptLine& line : lines)
        drawCentredLine(line.text, line.y, kInkWhite, 0);
}

bool isJoypadDirection(int16_t key) {
    return key == keyList.vkUp || key == keyList.vkDown || key == keyList.vkLeft ||
           key == keyList.vkRight;
}

// Whether step 1..4 takes the key: the joypad directions never, the centre
// only as the quick exit, and no button twice.
bool accepted(int step, int16_t key) {
    if (isJoypadDirection(key)) return false;
    if (key == keyList.vkStart && step != kWizardQuickExit) return false;
    if (step > kWizardLeftButton && key == buttonMap.leftButtonKey) return false;
    if (step > kWizardRightButton && key == buttonMap.rightButtonKey) return false;
    if (step > kWizardOptions && key == buttonMap.optionsKey) return false;
    return true;
}

void start() {
    wizard.wizardStep = kWizardLeftButton;
    ClearSurface();
    wizard.capturedKey = 0;
    drawPrompt(kOpening);
    buttonMap = ButtonMap{-1, -1, -1, -1};
}

void finish() {
    wizard.wizardStep = kWizardOff;
    writeButtons();
    // REDEFINE BUTTONS while connected goes back to the remote screen.
    if (isIncremental(session.refreshPhase()) && isConnected(session.connectionState()))
        session.viewerPage = ViewerPage::remoteScreen;
}

void take(int16_t key) {
    switch (wizard.wizardStep) {
    case kWizardLeftButton:
        buttonMap.leftButtonKey = key;
        drawPrompt(kAfterLeft);
        break;
    case kWizardRightButton:
        buttonMap.rightButtonKey = key;
        drawPrompt(kAfterRight);
        break;
    case kWizardOptions:
        buttonMap.optionsKey = key;
        drawPrompt(kAfterOptions);
        break;
    default: // kWizardQuickExit
        buttonMap.quickExitKey = key == keyList.vkStart ? -1 : key;
        break;
    }
    if (wizard.wizardStep == kWizardQuickExit) {
        finish();
    } else {
        ++wizard.wizardStep;
    }
}
} // namespace

void runWizard() {
    if (wizard.wizardStep == kWizardDue) {
        start();
        return;
    }
    const int16_t key = wizard.capturedKey;
    if (key == 0 || platTicks() - wizard.capturedKeyTick <= kSettleMs) return;
    wizard.capturedKey = 0;
    if (accepted(wizard.wizardStep, key)) take(key);
}
