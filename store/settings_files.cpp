// Until the files are read and written for real, start-up goes on with the
// defaults, and the button map counts as read with no buttons assigned, so
// that connecting does not wait for the button wizard.
#include "store/settings_files.h"

#include "input/button_map.h"
#include "shell/session_state.h"

int readConfig() {
    return 0;
}

int writeConfig() {
    session.settingsSaved = 1;
    return 0;
}

int readButtons() {
    wizard.wizardStep = -1;
    return 0;
}

int writeButtons() {
    return 0;
}

int readConnections() {
    return 0;
}
