#include "ui/pages.h"

void drawOptionsMenu() {}
void drawSettingsMenu() {}
void drawNetstats() {}
void drawSaveConnection() {}
void drawRemoteBrowser() {}
void drawLocalBrowser() {}
void drawTransferConfirmation() {}
void drawConfirmationNameLine() {}
void drawTransferPage(bool, uint32_t) {}
void drawTransferEndPage(uint32_t) {}
void drawChooserOverlay() {}

void optionsTap() {}
void settingsTap() {}
void netstatsTap() {}
void saveConnectionTap() {}
void browserTap() {}
void confirmPageKeys() {}
void transferPageTap() {}
void overlayTap() {}
