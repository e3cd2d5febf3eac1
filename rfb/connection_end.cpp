#include "rfb/connection_end.h"

#include "net/transport.h"
#include "platform/platform.h"
#include "rfb/scale_refusal.h"
#include "state/session_state.h"

namespace {
constexpr const char* kErrorHeading = "Pocket PC error";
constexpr const char* kErrorFootnote = "Connection failed";
constexpr uint32_t kErrorPagePollMs = 100;

// An end while a connection page is up: the file copy goes, the link ends and
// the marks are held against a store racing from the other thread.
void endAndHold(ConnectionState state) {
    abandonTransferFiles();
    writeAbortMarks();
    endLink(state);
    holdAbortMarks();
}

// The failure reported, unless the link was down already or no connection page is up.
void endWithError(const LinkFailure& failure) {
    if (!isActive(failure.state) || isConnectionPage(session.viewerPage())) {
        if (isActive(failure.state)) abortConnection();
        return;
    }
    abortConnection();
    showErrorPage(failure.message);
}
} // namespace

void abandonTransferFiles() {
    session.transfer.copyFromServer = 0;
    session.transfer.copyToServer = 0;
    const TransferState state = session.transferState();
    if (state != TransferState::none) session.transfer.copyCutShort = 1;
    if (state == TransferState::downloading || state == TransferState::uploading) {
        int file = session.transfer.localFile.value.exchange(-1);
        platFileClose(file);
        // A download that did not finish is not a file the user can trust.
        if (state == TransferState::downloading && file >= 0)
            platFileDelete(session.transfer.localPath);
    }
    session.transferState = TransferState::none;
}

void abortConnection() {
    const ConnectionState state = session.connectionState();
    if (isConnectionPage(session.viewerPage())) {
        // Nothing is reported and the transfer pages are not involved; but a
        // live socket must still end here, or the thread would go on calling
        // it after a failure.
        endLink(state);
        return;
    }
    endAndHold(state);
}

void endForRestart() {
    const ConnectionState state = session.connectionState();
    abandonTransferFiles();
    writeAbortMarks();
    endLink(state);
    holdAbortMarksPastUiPasses();
}

void abortConnectionUi() {
    const ConnectionState state = session.connectionState();
    if (isConnectionPage(session.viewerPage()) || !isActive(state)) return;
    endAndHold(state);
}

void cancelConnectionUi() {
    const ConnectionState state = session.connectionState();
    if (isActive(state)) endAndHold(state);
}

void fatalProtocolError(const char* message) {
    recordProtocolError(message);
    applyLinkFailure();
}

void applyLinkFailure() {
    const LinkFailure failure = takeLinkFailure();
    switch (failure.kind) {
    case LinkFailureKind::none:
        return;
    case LinkFailureKind::aborted:
        abortConnection();
        return;
    case LinkFailureKind::socketFailed:
        if (restartWithoutScaling(failure.state)) return;
        endWithError(failure);
        return;
    case LinkFailureKind::protocolError:
    case LinkFailureKind::timedOut:
        endWithError(failure);
        return;
    }
}

int sendUiMessage(const void* data, int32_t n) {
    const int result = sendExact(data, n);
    const LinkFailure failure = takeLinkFailure();
    if (failure.kind == LinkFailureKind::none) return result;
    if (failure.kind == LinkFailureKind::socketFailed && scaleRefusalWatched()) {
        // The connection thread meets the same close in its receive and decides
        // there whether it is the server refusing SetScale; the shutdown makes
        // sure its receive returns.
        endConnectionSocket(true);
        return result;
    }
    abortConnectionUi();
    // A link that was already down was ended by whoever dropped it.
    if (failure.kind == LinkFailureKind::socketFailed && isActive(failure.state)) {
        setErrorText(session.errorHeading, kErrorHeading);
        setErrorText(session.errorFootnote, kErrorFootnote);
        showErrorPageNow(failure.message);
    }
    return result;
}

void showErrorPage(const char* message) {
    if (!session.appRunning()) return;
    if (isErrorPage(session.screenState()) || isConnectionPage(session.viewerPage())) return;
    setErrorText(session.errorHeading, kErrorHeading);
    setErrorText(session.errorMessage, message);
    setErrorText(session.errorFootnote, kErrorFootnote);
    session.busyIconShown = 0; // nothing is being rebuilt any more: the page says so
    session.screenState.release(ScreenState::errorPage);
    while (session.screenState.acquire() != ScreenState::viewer && session.appRunning())
        platSleep(kErrorPagePollMs);
}

void showErrorPageNow(const char* message) {
    if (!session.appRunning()) return;
    if (isErrorPage(session.screenState())) return;
    setErrorText(session.errorMessage, message);
    session.screenState.release(ScreenState::errorPage);
}
