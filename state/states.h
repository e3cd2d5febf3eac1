// The codes both threads poll. Their numbers are the ones the record has
// always held (the tests pin them), so every enum keeps the field's width and
// sign; comparisons between states only go through the named predicates below.
#pragma once
#include <cstdint>

// What the connection thread does on its next pass. The handshake steps must
// stay ordered: the predicates below depend on it.
enum class ConnectionState : int16_t {
    idle = -2,    // no connection; the thread sleeps
    dropped = -1, // dropped or abandoned; the thread closes the socket and goes idle
    // --- Handshake, in order ---
    openSocket = 0,      // start a connection: create the socket
    connect = 1,         // connect, with retries
    socketOptions = 2,   // TCP_NODELAY and the traffic snapshot
    protocolVersion = 3, // version exchange
    security = 4,        // the security type
    authenticate = 5,    // VNC authentication
    serverInit = 6,      // ServerInit
    setPixelFormat = 7,
    setEncodings = 8,
    setScale = 9, // scale factor, SetScale, the fit
    // --- Connected ---
    ready = 10,           // idle connection: the thread waits for a message type
    handlingMessage = 11, // a server message (or a UI transfer request) is under way
    receivingRectangles = 12,
    // --- Renegotiation, in order ---
    resendEncodings = 13,
    rescale = 14,
    resendPixelFormat = 15,
    // --- Waiting for the UI to take them back to ready ---
    updateComplete = 100,
    renegotiated = 101,
};

// A connection is wanted: the thread is between openSocket and renegotiated.
constexpr bool isActive(ConnectionState s) {
    return s >= ConnectionState::openSocket;
}
// The thread has made a socket that may need ending.
constexpr bool hasSocket(ConnectionState s) {
    return s > ConnectionState::openSocket;
}
// The socket may be connected, so it is shut down before it is closed.
constexpr bool mayBeConnected(ConnectionState s) {
    return s > ConnectionState::connect;
}
constexpr bool isHandshaking(ConnectionState s) {
    return s >= ConnectionState::openSocket && s <= ConnectionState::setScale;
}
// Still finding the host: the socket is not connected yet.
constexpr bool isFindingHost(ConnectionState s) {
    return s < ConnectionState::socketOptions;
}
// The handshake is over (renegotiation and the two UI hand-backs included).
constexpr bool isConnected(ConnectionState s) {
    return s >= ConnectionState::ready;
}
constexpr bool isRenegotiating(ConnectionState s) {
    return s >= ConnectionState::resendEncodings && s <= ConnectionState::resendPixelFormat;
}
// The thread is done and waits for the UI to write ready again.
constexpr bool awaitsUi(ConnectionState s) {
    return s >= ConnectionState::updateComplete;
}

// The full-screen page. A positive value asks for the page to be drawn; the
// dispatcher stores its shown() value once it has, and taps are handled there.
enum class ScreenState : int32_t {
    viewer = 0, // the viewer family, chosen by ViewerPage
    errorPage = 1,
    optionsMenu = 2,
    settingsMenu = 3,
    netstats = 4,
    saveConnection = 5,
    remoteBrowser = 6,
    localBrowser = 7,
    transferConfirm = 8,
    downloadStart = 9, // the download page, first drawing
    downloading = 10,
    downloadFailed = 11,
    downloadDone = 12,
    uploadStart = 13,
    uploading = 14,
    uploadFailed = 15,
    uploadDone = 16,
};

// The value a page holds once it is drawn.
constexpr ScreenState shown(ScreenState s) {
    return static_cast<ScreenState>(-static_cast<int32_t>(s));
}
// A drawn page that waits for taps.
constexpr bool isShown(ScreenState s) {
    return s < ScreenState::viewer;
}
// The error page, asked for or drawn: nothing raises it a second time.
constexpr bool isErrorPage(ScreenState s) {
    return s == ScreenState::errorPage || s == shown(ScreenState::errorPage);
}

// The page of the viewer family, while ScreenState is viewer.
enum class ViewerPage : int32_t {
    beforeStartup = -4,
    savedList = -3,
    chooser = -2,
    password = -1,
    startConnecting = 0, // the wizard if it runs, else the connection starts
    connecting = 1,
    remoteScreen = 2,
};

// One of the pages before a connection exists: connection errors are not reported.
constexpr bool isConnectionPage(ViewerPage p) {
    return p < ViewerPage::startConnecting;
}
// The chooser or the password page: a side choice, the keyboard and the exit corner.
constexpr bool isLogOnPage(ViewerPage p) {
    return p == ViewerPage::chooser || p == ViewerPage::password;
}
// Connecting: the start page or the connecting page with its status line.
constexpr bool isConnectingPage(ViewerPage p) {
    return p == ViewerPage::startConnecting || p == ViewerPage::connecting;
}

// The connecting page's status line as last drawn (statusLineShown): the retry
// count while the host is being found, or one of these; any other value makes
// the next pass draw it again.
enum StatusLine : int16_t {
    kStatusLineApplied = -5,   // new settings applied: the line is out of date
    kStatusLineReceiving = -3, // "Receiving initial screen:"
    kStatusLineLoggingOn = -2, // "Host found, logging on..."
    kStatusLineNone = -1,      // a new socket: nothing drawn yet
};

// Full or incremental updates. Bit 0 is the incremental flag of every request
// and gates pointer events.
enum class RefreshPhase : uint8_t {
    fullRequested = 0, // requests stay non-incremental
    normal = 1,
    fullDue = 2, // the next request is non-incremental and goes out at once
};

constexpr bool isIncremental(RefreshPhase r) {
    return (static_cast<uint8_t>(r) & 1u) != 0;
}

// The phase of a file copy.
enum class TransferState : int32_t {
    none = 0, // no copy: the viewer is active
    accessDue = 1,
    accessSent = 2,
    accessAnswered = 3,
    listingDue = 4,
    drivesRequested = 5,
    directoriesRequested = 6, // first pass: the directories
    filesRequested = 7,       // second pass: the files
    listingReceived = 8,
    downloadDue = 9,
    downloading = 10,
    existenceCheck = 11,
    existenceChecked = 12,
    uploadDue = 13,
    uploading = 14,
    idle = 100, // a file page waits for the user
};

// The main loop sends the request that these states ask for.
constexpr bool isRequestDue(TransferState t) {
    return t == TransferState::accessDue || t == TransferState::listingDue ||
           t == TransferState::downloadDue || t == TransferState::uploadDue;
}
// The next server message must be the transfer's own reply.
constexpr bool awaitsTransferReply(TransferState t) {
    return t == TransferState::drivesRequested || t == TransferState::directoriesRequested ||
           t == TransferState::filesRequested || t == TransferState::downloading ||
           t == TransferState::existenceCheck;
}

// How a file copy ended: the result page shows its text.
enum class TransferError : int32_t {
    none = 0,                  // "Transfer completed successfully"
    remoteFileUnavailable = 1, // the file header refused the file
    localWriteFailed = 2,
    inflateFailed = 3,
    localCreateFailed = 4,
    localDrivesFailed = 5,
    notEnoughSpace = 6,
    serverAborted = 7,
    downloadCancelled = 8,
    uploadCancelled = 9,
    sourceOpenFailed = 10,
    remoteCreateFailed = 11,
    sourceReadFailed = 12,
};
constexpr int kTransferErrorCount = 13;

// How the remote screen is fitted to the device.
enum class ZoomMode : uint32_t {
    fullScreen = 0, // the whole remote screen, scaled to fit
    noZoom = 1,     // one remote pixel per device pixel, panned
    zoom = 2,       // doubled, or halved on big screens, panned
};

// The values of the cursorKind field: which remote cursor the display draws.
enum class CursorKind : int32_t {
    none = 0,   // no server picture: the built-in arrow, for a moment after input
    masked = 1, // the server's picture where its mask is set
    opaque = 2, // an X cursor: the picture's black pixels are transparent
};

// The settings menu's second command word.
enum class SessionCommand : int16_t {
    applyChanges = -1, // new settings on the live connection
    none = 0,
    reconnect = 1, // drop the connection and connect with the pending settings
};
