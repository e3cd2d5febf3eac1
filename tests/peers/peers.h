// Real RFB servers on 127.0.0.1 for tests: our libvncserver test server,
// x11vnc on Xvfb, TigerVNC's Xtigervnc and TightVNC's Xtightvnc.
//
// Each server runs in its own process group with its output in a log file of a
// private temporary directory, and is killed if the thread that started it
// exits, so start peers from a thread that outlives them (the test's own).
// Nothing here throws; failures come back as false with Peer::error set.
//
// Notes on the peers:
// - Xtightvnc runs without a password (it then offers security type None);
//   with one it is given a password file, like the others. It has no way to
//   turn off its lock-out: after 5 wrong passwords every client gets security
//   type 0, so a test of wrong passwords wants a fresh peer.
// - Debian's libvncserver cannot check an empty password (a correct response
//   is refused): test the empty password against TigerVnc.
#pragma once
#include <cstdint>
#include <sys/types.h>
#include <vector>

enum class PeerKind { TestServer, X11vnc, TigerVnc, TightVnc };

struct Peer {
    PeerKind kind;
    pid_t pids[2]; // [0] the RFB server, [1] the Xvfb under x11vnc; 0 when none
    int display;   // X display number, -1 for our server
    uint16_t port; // RFB port on 127.0.0.1
    int toServer;  // our server's stdin and stdout, else -1
    int fromServer;
    char dir[256];      // temporary directory: logs, password file
    char error[512];    // why the last call failed, with the end of the server's log
    char pending[4096]; // bytes read from our server beyond the last reply
    int pendingLen;
};

// A short name for messages and test names: "TestServer", "X11vnc", ...
const char* peerName(PeerKind kind);

// Whether everything the kind needs is installed (the test server is built).
bool peerAvailable(PeerKind kind);

// Starts a server with a width x height desktop, and returns once it answers
// RFB on peer->port. password nullptr: no authentication; else VNC
// authentication with it (the first 8 characters count). Retries on a taken
// port or display. On failure everything started is gone again and stopPeer
// is a no-op. serverFlags, for our server only: more of its command-line
// flags, a null-terminated list (e.g. {"-type4-resize", nullptr}). port: the
// one to listen on (a server started again where the last one was), else 0.
bool startPeer(Peer* peer, PeerKind kind, int width, int height, const char* password,
               const char* const* serverFlags = nullptr, uint16_t port = 0);

// Our server only: sends one command line (without the newline), waits for its
// one-line reply and copies it, without the newline, into reply. False when
// the server did not answer; an "ERR ..." reply still returns true.
bool peerCommand(Peer* peer, const char* line, char* reply, int replySize);

// Stops the server: SIGTERM to each process group, SIGKILL after 2 s, reaps
// them and removes the temporary directory. Safe to call more than once.
void stopPeer(Peer* peer);

// True when every socket the peer's processes listen on or bind (TCP, UDP,
// IPv4 and IPv6) is on 127.0.0.1; otherwise false with peer->error saying which.
bool peerListensOnLoopbackOnly(Peer* peer);

// A blocking TCP connection to 127.0.0.1:port, or -1.
int connectLoopback(uint16_t port);

// The colour our server starts with at x,y, as 0xRRGGBB.
uint32_t testPatternPixel(int x, int y, int width, int height);

// X peers only (x11vnc's Xvfb, Xtigervnc, Xtightvnc): puts the binary PPM at
// ppmPath on the root window of the peer's display with imagemagick's
// display, from its top-left corner. False with peer->error set on failure.
bool showOnDisplay(Peer* peer, const char* ppmPath);

// X peers only: the root window as the X server holds it (xwd -root), each
// pixel 0xRRGGBB, row-major. The display must be 24 bits deep.
bool captureDisplay(Peer* peer, int* width, int* height, std::vector<uint32_t>* rgb);
