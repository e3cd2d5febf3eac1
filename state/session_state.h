// The one record both threads share. They never call each other: they meet
// only in these fields, polled on every pass. Every field is one atomic word;
// a comment names its writer (UI = the UI thread, conn = the connection thread).
// Plain loads and stores are relaxed; data handed from one thread to the other
// (the error text before ScreenState 1, the geometry before ConnectionState 10)
// is published with a release store and picked up with an acquire load.
#pragma once
#include "state/states.h"

#include <atomic>
#include <cstdint>

template <typename T> struct Field {
    std::atomic<T> value;
    constexpr Field(T initial) : value(initial) {}
    T operator()() const { return value.load(std::memory_order_relaxed); }
    void operator=(T v) { value.store(v, std::memory_order_relaxed); }
    T acquire() const { return value.load(std::memory_order_acquire); }
    void release(T v) { value.store(v, std::memory_order_release); }
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;
};

// A traffic counter: a low part kept below 2^30 and the number of wraps.
struct TrafficPair {
    uint32_t low = 0;
    uint32_t wraps = 0;
};
constexpr uint32_t kTrafficWrap = 1u << 30;

struct TrafficCounters {
    TrafficPair bytesReceived;         // transport, both threads
    TrafficPair bytesSent;             // transport, both threads
    TrafficPair pixelsReceived;        // conn: decoders, the area of every write
    TrafficPair transferBytesReceived; // UI: main loop, when a transfer ends
};

struct Settings {
    Field<int16_t> encodingIndex{0};                // UI; 0 Tight .. 6 Raw
    Field<int16_t> jpegQuality{0};                  // UI; 0 none, 1 high .. 4 maximum speed
    Field<int32_t> copyRect{1};                     // UI
    Field<int32_t> colour16{0};                     // UI; 1: 16-bit pixels
    Field<int32_t> optimiseFor{1};                  // UI; 0 speed, 1 quality, 2 highest quality
    Field<int32_t> scalingOff{0};                   // UI; never send SetScale
    Field<ZoomMode> zoomMode{ZoomMode::fullScreen}; // UI, and conn through the zoom reset rule
    Field<int32_t> updateVisibleOnly{1};            // UI
    Field<uint32_t> minRefreshMs{0};                // UI; 0..9900
    Field<int32_t> invertScreen{0};                 // UI
    Field<int32_t> magnify{0};                      // UI
    Field<int32_t> keyboardShown{0};                // UI
    Field<int32_t> keypadShown{0};                  // UI
    Field<int32_t> localLink{0};                    // UI
    char lastHost[33] = {};                         // UI only: host or host:port as typed
};

// The copies the settings menu edits (UI); they become current on
// reconnection (UI) or in resendEncodings and rescale (conn reads them).
struct PendingSettings {
    Field<int16_t> encodingIndex{0};
    Field<int16_t> jpegQuality{0};
    Field<int32_t> copyRect{1};
    Field<int32_t> colour16{0};
    Field<int32_t> optimiseFor{1};
};

constexpr int kErrorTextSize = 256;

// The cross-thread part of a file copy. The transfer code opens the local
// file; a connection abort on either thread closes it and removes a partial
// download. The browsers' paths and rows are UI-side (transfer/copy_record.h).
constexpr int kLocalPathSize = 4096;
struct TransferFiles {
    Field<int32_t> copyFromServer{0};    // UI: browsers; either thread clears it when a copy aborts
    Field<int32_t> copyToServer{0};      // same
    Field<int32_t> localFile{-1};        // conn: the download's temporary file or the upload source
    char localPath[kLocalPathSize] = {}; // UI, before the download starts: its temporary file
    Field<TransferError> transferError{TransferError::none}; // both: how the copy ended
    Field<int64_t> transferredBytes{-1}; // both: written or sent so far; -1 before the data
    Field<uint32_t> transferSize{0};     // both: the 32-bit size being copied
    Field<int32_t> accessGranted{0};     // conn: the access answer
    Field<int16_t> targetExists{0};      // UI; conn in the existence check
    // conn: the server has shown that it speaks libvncserver's dialect of the
    // file-transfer messages; reset with every connection.
    Field<int32_t> libvncDialect{0};
    // conn: when libvncServer's own access request went out after a refusal; 0
    // when none is outstanding. The UI gives up waiting for its answer.
    Field<uint32_t> accessProbeTick{0};
    // A connection abort cut a copy short (either thread): its error is shown,
    // not retried out of sight, so that the user learns the copy failed. The
    // dispatcher clears it as it shows the error, a new connection too.
    Field<int32_t> copyCutShort{0};
};

struct SessionState {
    // Codes polled by both threads.
    // conn: its steps, through advanceConnectionState; UI: drops (dropped),
    // starts (openSocket), renegotiates (resendEncodings/rescale), hands back (ready).
    Field<ConnectionState> connectionState{ConnectionState::idle};
    Field<ScreenState> screenState{ScreenState::viewer};     // UI; conn raises errorPage
    Field<ViewerPage> viewerPage{ViewerPage::beforeStartup}; // UI; conn at end of update, on resize
    Field<RefreshPhase> refreshPhase{RefreshPhase::fullDue}; // both
    Field<TransferState> transferState{TransferState::none}; // both, through the transfer code
    Field<SessionCommand> sessionCommand{SessionCommand::none}; // UI: settings menu, main loop
    Field<int32_t> newConnectionRequested{0};                   // UI
    Field<int32_t> connectionSocket{-1};  // conn opens and closes it; -1 when there is none
    Field<int32_t> serverMinorVersion{0}; // conn: the minor version the server announced

    Settings settings;
    PendingSettings pending;
    // UI when config.txt is read or written or a setting changes; conn clears it
    // when it takes the pending settings in resendEncodings and rescale.
    Field<int32_t> settingsSaved{0};

    // RemoteGeometry: conn writes, display and input read.
    Field<int16_t> remoteWidth{0};
    Field<int16_t> remoteHeight{0};
    Field<uint8_t> scaleFactor{1};
    Field<uint8_t> bytesPerPixel{1};
    Field<int32_t> fitStepX{0}, fitStepY{0}; // 16.16
    Field<int32_t> fitOffsetX{0}, fitOffsetY{0};
    Field<int32_t> fitHalfStepX{0}, fitHalfStepY{0};
    Field<CursorKind> cursorKind{CursorKind::none}; // conn; the shape is written first

    // Viewport: UI writes (conn only through the zoom reset rule and a server resize).
    Field<int32_t> deviceWidth{320}, deviceHeight{240};
    Field<int32_t> hiRes{0};
    Field<int32_t> panelHeight{100};
    Field<int32_t> viewX{0}, viewY{0};
    Field<int16_t> pointerX{160}, pointerY{120};
    Field<uint8_t> buttonMask{0};

    // Flags.
    Field<int32_t> appRunning{1};            // UI: cleared by orderly exit
    Field<int32_t> connectionThreadAlive{0}; // conn, on entry and exit of its loop
    Field<int32_t> exitRequested{0};         // UI: menus, error page, quick-exit button
    Field<int32_t> suspended{0};             // UI: focus lost / regained
    Field<int32_t> updateOutstanding{0};     // UI; conn on server resize and scale refusal
    Field<int32_t> requestDue{1};            // UI: viewport code
    Field<int32_t> viewportMoved{1};         // UI: viewport code
    Field<int32_t> updateSeen{0};            // conn at every completed update; UI clears
    Field<int32_t> busyIconShown{0};         // UI sets; conn clears
    Field<int32_t> slowUpdate{0};            // conn
    Field<int32_t> firstPointerPending{1};   // conn sets at socket creation; UI clears
    Field<uint32_t> mainLoopPasses{0};       // UI: counts its passes, each begun with a release

    // Connection bookkeeping.
    Field<int16_t> connectRetries{0};                // conn; UI resets it when connecting starts
    Field<int16_t> statusLineShown{kStatusLineNone}; // conn resets; UI: connecting page
    Field<int16_t> rectsRemaining{0};                // conn
    Field<uint32_t> pixelRate{0};                    // conn: pixels per 1024 ms
    Field<int32_t> recvRemaining{0};                 // conn; the abort routines write -1
    Field<int32_t> sendRemaining{0};                 // senders; the abort routines write -1
    Field<uint32_t> rateBaseline{0};                 // conn (UI when settings are applied)
    Field<uint32_t> rateStart{0}; // conn: tick count when the rate measurement was armed
    Field<int32_t> rateArmed{0};  // conn: the measurement runs over the next update

    // File-browser positions, reset at each connection (conn) and moved by the browsers (UI).
    Field<int32_t> remotePageStart{0};
    Field<int32_t> localPageStart{0};
    TransferFiles transfer;

    // ErrorText: written before ScreenState errorPage is released, read by the error page.
    char errorHeading[kErrorTextSize] = {};
    char errorMessage[kErrorTextSize] = {};
    char errorFootnote[kErrorTextSize] = {};
};

extern SessionState session;

// Every field back to its initial value (the traffic counters run on for the
// process). For tests and fuzzing, with no second thread running.
void resetState();

// Advance only if unchanged: ConnectionState becomes `to` only if it still holds
// `from`, so that a value the other thread wrote meanwhile wins. True if moved.
bool advanceConnectionState(ConnectionState from, ConnectionState to);

// Traffic counters: each a running total added to without a lock, read as its pair.
void addTraffic(TrafficPair TrafficCounters::*counter, uint32_t amount);
// The per-connection snapshot of all four pairs (taken at ConnectionState 2).
void snapshotTraffic();
// A copy of the totals and of the snapshot, taken together.
void readTraffic(TrafficCounters* totals, TrafficCounters* snapshot);
// total - snapshot, with the borrow from the wrap count when the low part goes negative.
TrafficPair trafficDifference(TrafficPair total, TrafficPair snapshot);
// The 2^30 wrap of one pair; exposed for tests.
void addToPair(TrafficPair* pair, uint32_t amount);

// Copies text into one of the ErrorText buffers, cut at 255 characters.
void setErrorText(char* buffer, const char* text);
