#include "shell/page_taps.h"

#include "input/taps.h"
#include "state/session_state.h"
#include "ui/error_page.h"
#include "ui/pages.h"

namespace {
// The save page takes the on-screen keyboard first.
void saveConnectionPageTap() {
    keyboardTap();
    saveKeys();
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
    {shown(ScreenState::remoteBrowser), remoteBrowserTap},
    {shown(ScreenState::localBrowser), localBrowserTap},
    {shown(ScreenState::transferConfirm), confirmPageTap},
    // The progress pages' bar grows on every pass, so they are tapped as asked for.
    {ScreenState::downloading, progressPageTap},
    {ScreenState::uploading, progressPageTap},
    {shown(ScreenState::downloadFailed), resultPageTap},
    {shown(ScreenState::downloadDone), resultPageTap},
    {shown(ScreenState::uploadFailed), resultPageTap},
    {shown(ScreenState::uploadDone), resultPageTap},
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
