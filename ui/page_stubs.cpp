/*
 * Every body here is empty, so a call draws nothing and changes no state.
 */
#include "ui/pages.h"

void drawRemoteBrowser() {}
void drawLocalBrowser() {}
void drawTransferConfirmation() {}
void drawConfirmationNameLine() {}
void drawTransferPage(bool, uint32_t) {}
void drawTransferEndPage(uint32_t) {}

void browserTap() {}
void confirmPageKeys() {}
void transferPageTap() {}
