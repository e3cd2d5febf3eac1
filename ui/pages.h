// The pages the dispatcher draws and the window procedure routes taps to.
#pragma once
#include "ui/panels.h"

#include <cstdint>

// Drawing, on the remote screen or on a backdrop.
void drawErrorPage();
void drawOptionsMenu();
void drawSettingsMenu();
void drawNetstats();
void drawSavePage(); // the whole save-connection page, once
void drawSaveLine(); // its name line or question and the keyboard, every pass
void drawRemoteBrowser();
void drawLocalBrowser();
void drawConfirmPage();     // the confirmation of a copy, or its overwrite question
void drawConfirmNameLine(); // the blinking name of the copy, every pass while it is edited
void drawDownloadPage();    // the progress pages, once, and their bar on every pass
void drawUploadPage();
void drawProgressBar();
void drawDownloadResult(); // a result page: the alert, the text and Continue
void drawUploadResult();
void drawPasswordPage();
void drawChooser();
void drawChooserOverlay(); // the settings menu over the chooser, while it is open
void drawConnectionList();
// One pass of the button wizard, while wizard.wizardStep is not -1.
void runWizard();

// Taps, at input.pageX, input.pageY.
void optionsTap();
void settingsTap();
void netstatsTap();
void netstatsKeys(); // Escape or Return from a desktop keyboard close netstats
// The save page's typed key, after the keyboard's tap or from a desktop key.
void saveKeys();
void remoteBrowserTap();
void localBrowserTap();
// The confirmation page: Cancel, else the keyboard's tap, then the overwrite
// question's answer or confirmPageKeys.
void confirmPageTap();
// The key in pendingTextKey (after a tap, or from a desktop key) edits the
// name of the copy; Return checks it and starts the copy or asks.
void confirmPageKeys();
void progressPageTap();
void resultPageTap();
void connectionListTap(int pageY);
void overlayTap();
// The chooser's and the password page's taps: the exit strip, else the
// keyboard and then the page's keys, as chooserKeys and passwordKeys take them.
void chooserTap();
void passwordTap();
void chooserKeys();
void passwordKeys();

// The password page's target: "host (a.b.c.d) and tap Enter" for a name that
// was looked up, the address alone otherwise.
void passwordTargetText(char* out, int size);

// The chooser's settings overlay is open.
extern int32_t settingsOverlay;
