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
// - File copy peers (startFileTransferPeer) run as nobody when the tests run
//   as root: root ignores a folder's missing write permission, so an upload
//   into a read-only folder would not be refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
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
    char share[256]; // file copy peers: the folder served to clients, else empty
};

// A short name for messages and test names: "TestServer", "X11vnc", ...
const char* peerName(PeerKind kind);

// Whether everything the kind needs is installed (the test server is built).
bool peerAvailable(PeerKind kind);

// Starts a server with a width x height desktop, and returns once it answers
// RFB on peer->port. password nullptr: no authentication; else VNC
// authentication with it (the first 8 characters count). Retries on a taken
// port or display. On failure everything started is gone again and stopPeer
// is a no-op. serverFlags, for our server and x11vnc: more of its
// command-line flags, a null-terminated list (e.g. {"-type4-resize",
// nullptr}); given to x11vnc, they take the place of its -nosel, which
// otherwise keeps it off the X selections. port: the one to listen on (a
// server started again where the last one was), else 0.
bool startPeer(Peer* peer, PeerKind kind, int width, int height, const char* password,
               const char* const* serverFlags = nullptr, uint16_t port = 0);

// A server that lets clients copy files (libvncserver's type-7 messages):
// x11vnc with -ultrafilexfer, or our server with -permitfiletransfer
// -rfbversion 3.6; both announce RFB 003.006. Such a server serves its whole
// file system ("C:\" is its "/") with its user's rights. peer->share is a
// fresh folder it can read, holding up/ (writable by the server) and ro/
// (read-only for it); put files there with putShareFile. As root the server
// runs as nobody. kind: X11vnc or TestServer only.
bool startFileTransferPeer(Peer* peer, PeerKind kind, int width, int height);

// `relative` ("files/a.bin", "up/") inside the share: its path on this
// machine, and the path a client names for it, "C:" and "\" between levels.
std::string shareLocalPath(const Peer* peer, const char* relative);
std::string shareRemotePath(const Peer* peer, const char* relative);

// Writes a file of the share, making the folders on its way; the server's
// user can read them. False with peer->error set on failure.
bool putShareFile(Peer* peer, const char* relative, const void* data, size_t size);
// Bytes no compressor shrinks, the same for the same seed, for files to copy.
std::vector<uint8_t> randomBytes(size_t size, uint32_t seed);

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
