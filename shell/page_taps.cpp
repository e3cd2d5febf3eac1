#include "shell/page_taps.h"

#include "input/taps.h"
#include "state/session_state.h"
#include "ui/error_page.h"
#include "ui/pages.h"

namespace {
// The pages with typed text take the on-screen keyboard first.
void saveConnectionPageTap() {
    keyboardTap();
    saveKeys();
}

void confirmPageTap() {
    keyboardTap();
    confirmPageKeys();
}

struct PageTaps {
    ScreenState screen;
    void (*tap)();
};
constexpr PageTaps kPageTaps[] = {
    {shown(ScreenState::errorPage), errorPageTap},
    {shown(ScreenState::optionsMenu), optionsTap},
    {shown(ScreenState::settingsMenu), settingsTap},
    {shown(ScreenState::netstats), netstatsTap},
    {shown(ScreenState::saveConnection), saveConnectionPageTap},
    {shown(ScreenState::remoteBrowser), browserTap},
    {shown(ScreenState::localBrowser), browserTap},
    {shown(ScreenState::transferConfirm), confirmPageTap},
    // The progress pages are redrawn on every pass, so they are tapped as asked for.
    {ScreenState::downloading, transferPageTap},
    {ScreenState::uploading, transferPageTap},
    {shown(ScreenState::downloadFailed), transferPageTap},
    {shown(ScreenState::downloadDone), transferPageTap},
    {shown(ScreenState::uploadFailed), transferPageTap},
    {shown(ScreenState::uploadDone), transferPageTap},
};
} // namespace

void pageTap() {
    const ScreenState screen = session.screenState();
    for (const PageTaps& p : kPageTaps) {
        if (p.screen != screen) continue;
        p.tap();
        return;
    }
}
