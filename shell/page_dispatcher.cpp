#include "shell/page_dispatcher.h"

#include "display/view.h"
#include "input/button_map.h"
#include "input/keyboard_layout.h"
#include "input/keys.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "shell/pass_plan.h"
#include "shell/refresh_view.h"
#include "state/session_state.h"
#include "ui/connecting_page.h"
#include "ui/keyboard_drawing.h"
#include "ui/pages.h"

namespace {
// No connection runs while a connection page is up: whatever the thread is
// doing is dropped, on every pass, and this store must win like an abort.
void dropConnection() {
    session.connectionState = ConnectionState::dropped;
}

// An error after at least one complete update is not shown: the connection
// is rebuilt behind the remote screen instead.
void automaticRetry() {
    session.updateSeen = 0;
    releaseModifiers();
    session.viewerPage = ViewerPage::remoteScreen;
    session.refreshPhase = RefreshPhase::fullDue;
    session.screenState = ScreenState::viewer; // releases the thread held on the error page
    session.busyIconShown = 1;
    platAlert();
    startConnection();
}

// A chooser page drawn again only when the plan says something on it changed.
bool chooserPageDue(const PassPlan& plan) {
    dropConnection();
    if (plan.kind == PassKind::skip) return false;
    ShowPicture(ChooserBackdrop, chooserBackdropSize);
    return true;
}

void byViewerPage(const PassPlan& plan) {
    switch (session.viewerPage()) {
    case ViewerPage::remoteScreen:
        if (plan.kind != PassKind::skip) RefreshView(plan.area, plan.changed);
        break;
    case ViewerPage::connecting:
        drawConnectingPage();
        break;
    case ViewerPage::startConnecting:
        if (wizard.wizardStep != kWizardOff) {
            runWizard();
        } else {
            startConnectingPage();
        }
        break;
    case ViewerPage::password:
        if (!chooserPageDue(plan)) break;
        drawPasswordPage();
        drawKeyboard(kKeyboardOriginX, kKeyboardOriginY);
        break;
    case ViewerPage::chooser:
        if (!chooserPageDue(plan)) break;
        drawChooser();
        drawKeyboard(kKeyboardOriginX, kKeyboardOriginY);
        if (settingsOverlay) drawChooserOverlay();
        break;
    case ViewerPage::savedList:
        if (!chooserPageDue(plan)) break;
        drawConnectionList();
        break;
    default:
        break;
    }
}

// A page drawn over the remote screen, once; ScreenState then says it is up.
void overRemoteScreen(void (*draw)(), ScreenState page) {
    RefreshView();
    draw();
    session.screenState = shown(page);
}

// The parts of a page that are drawn again on every pass once it is up.
void redrawShownPage(ScreenState screen) {
    if (screen == shown(ScreenState::saveConnection)) {
        drawSaveLine();
    } else if (screen == shown(ScreenState::transferConfirm)) {
        if (session.transfer.targetExists() != 1) drawConfirmNameLine(); // not under the question
        drawKeyboard(kKeyboardOriginX, kKeyboardOriginY);
    }
}

// The page drawn becomes `next` unless the connection thread has asked for
// another one meanwhile (a copy's result, the error page), which is kept.
void drawnAs(ScreenState page, ScreenState next) {
    ScreenState expected = page;
    session.screenState.value.compare_exchange_strong(expected, next);
}

// A progress page drawn once; its bar then grows on every pass.
void progressPage(void (*draw)(), ScreenState page, ScreenState next) {
    draw();
    drawProgressBar();
    drawnAs(page, next);
}

// A file-copy page that waits for taps, drawn once.
void fullPage(void (*draw)(), ScreenState page) {
    draw();
    drawnAs(page, shown(page));
}
} // namespace

// No page animates by the time that passed: the progress bar follows the bytes.
void dispatchPages(uint32_t /*elapsedMs*/) {
    // Acquired: the error text comes with the error page.
    const ScreenState screen = session.screenState.acquire();
    const PassPlan plan = planPass(screen);
    switch (screen) {
    case ScreenState::viewer:
        byViewerPage(plan);
        break;
    case ScreenState::errorPage:
        if (session.updateSeen() && session.transferState() == TransferState::none &&
            !session.transfer.copyCutShort()) {
            automaticRetry();
        } else {
            session.transfer.copyCutShort = 0;
            overRemoteScreen(drawErrorPage, screen);
        }
        break;
    case ScreenState::optionsMenu:
        overRemoteScreen(drawOptionsMenu, screen);
        break;
    case ScreenState::settingsMenu:
        overRemoteScreen(drawSettingsMenu, screen);
        break;
    case ScreenState::netstats:
        overRemoteScreen(drawNetstats, screen);
        break;
    case ScreenState::saveConnection:
        overRemoteScreen(drawSavePage, screen);
        break;
    case ScreenState::remoteBrowser:
        fullPage(drawRemoteBrowser, screen);
        break;
    case ScreenState::localBrowser:
        fullPage(drawLocalBrowser, screen);
        break;
    case ScreenState::transferConfirm:
        fullPage(drawConfirmPage, screen);
        break;
    case ScreenState::downloadStart:
        progressPage(drawDownloadPage, screen, ScreenState::downloading);
        break;
    case ScreenState::uploadStart:
        progressPage(drawUploadPage, screen, ScreenState::uploading);
        break;
    case ScreenState::downloading:
    case ScreenState::uploading:
        drawProgressBar();
        break;
    case ScreenState::downloadFailed:
    case ScreenState::downloadDone:
        fullPage(drawDownloadResult, screen);
        break;
    case ScreenState::uploadFailed:
    case ScreenState::uploadDone:
        fullPage(drawUploadResult, screen);
        break;
    default:
        redrawShownPage(screen);
        break;
    }
    if (plan.kind == PassKind::skip) return;
    notePassDrawn(session.screenState());
    if (session.viewerPage() != ViewerPage::beforeStartup) PresentSurface(plan.shown);
}
