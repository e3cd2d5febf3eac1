// Reconnects in a row, measured: the whole program on the headless platform
// (the same socket code as the SDL window's) against our libvncserver test
// server, which is killed and started again on the same port each round.
//   reconnect_measure [ROUNDS]
// Two kinds of round, ROUNDS of each:
//   silent retry: the server is back before the program notices it went, and
//     the program's own retry rebuilds the connection behind the remote screen;
//   through the error page: the server stays away until the retry has failed,
//     the error page shows, RETRY leads to the chooser and the connection is
//     started again.
// Prints the program's open file descriptors and resident memory before and
// after each kind; exits 1 when a round does not come back.
#include "platform/headless/headless.h"
#include "state/session_state.h"
#include "tests/peers/peers.h"
#include "tests/program/program.h"
#include "tests/support/harness.h"
#include "ui/panels.h"

#include <dirent.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {
constexpr int kWidth = 640, kHeight = 480;
constexpr int kRetryX = 110, kRetryBelowMenuTop = 5;

int openFds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
        --n; // the directory's own
    }
    return n;
}

long statusKb(const char* field) {
    long kb = -1;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = strlen(field);
        while (fgets(line, sizeof line, f))
            if (strncmp(line, field, n) == 0 && line[n] == ':')
                kb = strtol(line + n + 1, nullptr, 10);
        fclose(f);
    }
    return kb;
}

void report(const char* when) {
    printf("%-34s fds %3d   RSS %6ld kB   peak %6ld kB\n", when, openFds(), statusKb("VmRSS"),
           statusKb("VmHWM"));
    fflush(stdout);
}

bool viewing(Program& p) {
    return p.passUntil([] {
        return session.screenState() == ScreenState::viewer &&
               session.viewerPage() == ViewerPage::remoteScreen &&
               isConnected(session.connectionState()) && session.busyIconShown() == 0;
    });
}

// The server dies as a killed process does, its sockets closed by the system.
bool killAndRestart(Peer* peer, const std::function<void()>& whileAway) {
    const uint16_t port = peer->port;
    if (peer->pids[0] > 0) kill(peer->pids[0], SIGKILL);
    stopPeer(peer);
    whileAway();
    return startPeer(peer, PeerKind::TestServer, kWidth, kHeight, nullptr, nullptr, port);
}

bool silentRetry(Program& p, Peer* peer) {
    // No passes while the server is away: the connection thread raises its
    // error and waits for the UI, or rests at the end of an update until the
    // UI asks for the next; either way the UI finds the server back.
    const auto noticed = [] {
        return session.screenState.acquire() == ScreenState::errorPage ||
               session.connectionState.acquire() == ConnectionState::updateComplete;
    };
    return killAndRestart(peer, [&] { waitFor(noticed); }) && viewing(p);
}

bool throughTheErrorPage(Program& p, Peer* peer) {
    bool errorPageUp = false;
    if (!killAndRestart(peer, [&] {
            errorPageUp =
                p.passUntil([] { return session.screenState() == shown(ScreenState::errorPage); });
        }))
        return false;
    if (!errorPageUp) return false;
    p.tap(kRetryX, menuTop + kRetryBelowMenuTop);
    if (session.viewerPage() != ViewerPage::chooser) return false;
    p.connectTo(peer->port);
    return viewing(p);
}

bool rounds(const char* kind, int count, Program& p, Peer* peer, bool (*round)(Program&, Peer*)) {
    for (int i = 0; i < count; ++i) {
        if (!round(p, peer)) {
            fprintf(stderr, "%s: round %d did not come back (error '%s', %s)\n", kind, i + 1,
                    session.errorMessage, peer->error);
            return false;
        }
    }
    char when[64];
    snprintf(when, sizeof when, "after %d, %s:", count, kind);
    report(when);
    return true;
}
} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? atoi(argv[1]) : 100;
    Peer peer{};
    if (!startPeer(&peer, PeerKind::TestServer, kWidth, kHeight, nullptr)) {
        fprintf(stderr, "no test server: %s\n", peer.error);
        return 1;
    }
    int status = 1;
    {
        Program p;
        p.connectTo(peer.port);
        if (p.started() && viewing(p)) {
            report("connected, before:");
            if (rounds("silent retry", count, p, &peer, silentRetry) &&
                rounds("through the error page", count, p, &peer, throughTheErrorPage))
                status = 0;
        } else {
            fprintf(stderr, "the first connection failed: '%s'\n", session.errorMessage);
        }
    }
    stopPeer(&peer);
    return status;
}
