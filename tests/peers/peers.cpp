#include "tests/peers/peers.h"

#include "tests/support/loopback_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kStartMs = 15000; // a server must answer within this
constexpr int kReplyMs = 15000; // and our server must answer a command within this
constexpr int kGraceMs = 2000;  // between SIGTERM (or end of input) and SIGKILL
constexpr int kAttempts = 4;    // tries when a port or display turns out to be taken
constexpr int kFirstDisplay = 100, kDisplays = 500;

using Clock = std::chrono::steady_clock;

Clock::time_point after(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

int msLeft(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void setError(Peer* peer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void setError(Peer* peer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(peer->error, sizeof peer->error, format, args);
    va_end(args);
}

// The last few lines of a log, on one line, for error messages.
std::string logTail(const Peer* peer, const char* name) {
    std::string path = std::string(peer->dir) + "/" + name;
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return std::string(name) + ": no log";
    char buf[320];
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    long from =
        size > static_cast<long>(sizeof buf - 1) ? size - static_cast<long>(sizeof buf - 1) : 0;
    fseek(f, from, SEEK_SET);
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    std::string text(buf, n);
    if (from > 0 && text.find('\n') != std::string::npos) text.erase(0, text.find('\n') + 1);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    for (char& c : text)
        if (c == '\n') c = '|';
    return std::string(name) + ": " + text;
}

bool findOnPath(const char* name, std::string* path) {
    if (strchr(name, '/')) {
        *path = name;
        return access(name, X_OK) == 0;
    }
    const char* dirs = getenv("PATH");
    std::string list = dirs ? dirs : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string candidate = list.substr(start, end - start);
        candidate = (candidate.empty() ? "." : candidate) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            *path = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

// ---- processes -------------------------------------------------------------

struct Launch {
    std::vector<std::string> argv; // argv[0] is looked up on PATH
    int stdinFd = -1;              // -1: /dev/null
    int stdoutFd = -1;             // -1: the log
    const char* log = nullptr;     // file name in the peer's directory, for stderr
    bool unprivileged = false;     // run as nobody when we are root
};

// The server user of file copy peers when the tests run as root.
constexpr const char* kUnprivileged[] = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                         "--clear-groups"};

// A sanitizer's options may name a suppressions file in a folder the server's
// own user cannot read (a private build tree): the file is copied beside the
// peer's log, readable, and the option names the copy.
std::string readableOptions(Peer* peer, const std::string& variable) {
    static const std::string kKey = "suppressions=";
    const size_t equals = variable.find('=');
    if (equals == std::string::npos || equals < 8 ||
        variable.compare(equals - 8, 8, "_OPTIONS") != 0)
        return variable;
    const size_t at = variable.find(kKey);
    if (at == std::string::npos) return variable;
    const size_t start = at + kKey.size();
    const size_t end = variable.find(':', start);
    const std::string file = variable.substr(start, end - start);
    const std::string copy = std::string(peer->dir) + "/" + variable.substr(0, equals) + ".supp";
    std::ifstream in(file, std::ios::binary);
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
    chmod(copy.c_str(), 0644);
    return variable.substr(0, start) + copy +
           (end == std::string::npos ? "" : variable.substr(end));
}

// Starts a child in its own process group with the given standard streams; it
// gets SIGTERM when the calling thread ends. Returns its pid, or 0.
pid_t launch(Peer* peer, const Launch& what) {
    std::string path;
    if (!findOnPath(what.argv[0].c_str(), &path)) {
        setError(peer, "%s is not installed", what.argv[0].c_str());
        return 0;
    }
    std::string logPath = std::string(peer->dir) + "/" + what.log;
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (log < 0 || null < 0) {
        setError(peer, "cannot open %s: %s", logPath.c_str(), strerror(errno));
        if (log >= 0) close(log);
        if (null >= 0) close(null);
        return 0;
    }
    int in = what.stdinFd >= 0 ? what.stdinFd : null;
    int out = what.stdoutFd >= 0 ? what.stdoutFd : log;

    // Everything the child needs is prepared here: after fork it may only make
    // system calls. HOME points into the directory so nothing lands in ours.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "HOME=", 5) != 0)
            env.push_back(what.unprivileged && geteuid() == 0 ? readableOptions(peer, *e) : *e);
    env.push_back(std::string("HOME=") + peer->dir);
    std::vector<char*> envp, argv;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = what.argv;
    if (what.unprivileged && geteuid() == 0) {
        // setpriv takes the program's full path, then execs it in its own place:
        // the pid and the process group stay the child's. The new user loses
        // the parent-death signal; such a server still ends with its input
        // (our server) or its X display (x11vnc), which keep theirs.
        std::string setpriv;
        if (!findOnPath(kUnprivileged[0], &setpriv)) {
            setError(peer, "setpriv is not installed");
            close(log);
            close(null);
            return 0;
        }
        args[0] = path;
        args.insert(args.begin(), std::begin(kUnprivileged), std::end(kUnprivileged));
        path = setpriv;
    }
    for (auto& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();

    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127); // the parent is already gone
        // Out of the way of 0..2 first, in case one of them is a source.
        int a = fcntl(in, F_DUPFD_CLOEXEC, 10);
        int b = fcntl(out, F_DUPFD_CLOEXEC, 10);
        int c = fcntl(log, F_DUPFD_CLOEXEC, 10);
        if (a < 0 || b < 0 || c < 0 || dup2(a, 0) < 0 || dup2(b, 1) < 0 || dup2(c, 2) < 0)
            _exit(127);
        if (close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
        // Start from a clean slate whatever the test process set up.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGALRM})
            sigaction(sig, &dfl, nullptr);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int saved = errno;
    close(log);
    close(null);
    if (pid < 0) {
        setError(peer, "fork: %s", strerror(saved));
        return 0;
    }
    return pid;
}

// Reaps pid if it has ended; true then (and *status says how).
bool ended(pid_t pid, int* status = nullptr) {
    int st = 0;
    pid_t r;
    do
        r = waitpid(pid, &st, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (status) *status = st;
    return r == pid || (r < 0 && errno == ECHILD);
}

void signalGroup(pid_t pid, int sig) {
    if (kill(-pid, sig) != 0) kill(pid, sig);
}

// Whether pid has ended, leaving it unreaped: until it is reaped its number,
// and so its process group's, cannot go to another process.
bool hasEnded(pid_t pid, bool* reapedElsewhere) {
    siginfo_t info = {};
    int r;
    do
        r = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
    while (r < 0 && errno == EINTR);
    if (r < 0) *reapedElsewhere = true;
    return r < 0 || info.si_pid == pid;
}

// Ends a child's whole process group and reaps the child.
void terminate(pid_t pid, bool alreadyAsked = false) {
    if (pid <= 0) return;
    if (!alreadyAsked) signalGroup(pid, SIGTERM);
    bool lost = false;
    Clock::time_point end = after(kGraceMs);
    while (!hasEnded(pid, &lost) && msLeft(end) > 0)
        sleepMs(10);
    if (lost) return;
    signalGroup(pid, SIGKILL); // the child if it is still there, and whatever it left behind
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string describeExit(int status) {
    char buf[64];
    if (WIFEXITED(status))
        snprintf(buf, sizeof buf, "exited with status %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        snprintf(buf, sizeof buf, "killed by signal %d", WTERMSIG(status));
    else
        snprintf(buf, sizeof buf, "ended");
    return buf;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

void removeDir(const char* dir) {
    if (dir[0]) nftw(dir, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Peers still running, so that a test that forgets stopPeer or calls exit()
// does not leave servers or directories behind.
struct Live {
    pid_t pids[2];
    char dir[256];
};
std::mutex liveLock;
Live live[32];
pid_t liveOwner; // a forked copy of the test (a death test) must leave them alone

void stopAllAtExit() {
    if (getpid() != liveOwner) return;
    std::lock_guard<std::mutex> hold(liveLock);
    for (Live& l : live) {
        if (!l.pids[0] && !l.pids[1]) continue;
        terminate(l.pids[0]);
        terminate(l.pids[1]);
        removeDir(l.dir);
        l = Live{};
    }
}

void remember(const Peer* peer) {
    static bool registered = false;
    std::lock_guard<std::mutex> hold(liveLock);
    if (!registered) {
        liveOwner = getpid();
        atexit(stopAllAtExit);
        registered = true;
    }
    for (Live& l : live) {
        if (l.pids[0] || l.pids[1]) continue;
        l.pids[0] = peer->pids[0];
        l.pids[1] = peer->pids[1];
        memcpy(l.dir, peer->dir, sizeof l.dir);
        return;
    }
}

void forget(const Peer* peer) {
    std::lock_guard<std::mutex> hold(liveLock);
    for (Live& l : live)
        if (peer->pids[0] && l.pids[0] == peer->pids[0]) l = Live{};
}

// ---- sockets ---------------------------------------------------------------

// A port nobody listens on right now; the server may still lose it to someone
// else before it binds, which the callers notice and retry.
uint16_t freePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a = loopbackAddress(0);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Reads up to `count` bytes, waiting at most until `end`; returns how many came.
size_t readFor(int fd, char* buf, size_t count, Clock::time_point end) {
    size_t got = 0;
    while (got < count) {
        pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, msLeft(end));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        ssize_t n = read(fd, buf + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// Writes everything to a pipe. A reader that has gone away shows up as EPIPE
// in *error, not as a SIGPIPE that would end the test program.
bool writeAll(int fd, const char* data, size_t size, int* error) {
    sigset_t pipeSignal, old, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    size_t sent = 0;
    *error = 0;
    while (sent < size) {
        ssize_t n = write(fd, data + sent, size - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            break;
        }
        sent += static_cast<size_t>(n);
    }
    int sig;
    if (sent < size && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE))
        sigwait(&pipeSignal, &sig); // take back the SIGPIPE this write raised
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return sent == size;
}

std::vector<unsigned long> socketInodes(pid_t pid) {
    std::vector<unsigned long> inodes;
    std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(fdDir.c_str());
    if (!d) return inodes;
    while (dirent* e = readdir(d)) {
        char target[64];
        std::string link = fdDir + "/" + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        unsigned long inode;
        if (sscanf(target, "socket:[%lu]", &inode) == 1) inodes.push_back(inode);
    }
    closedir(d);
    return inodes;
}

struct SocketLine {
    std::string address; // hex as the kernel prints it
    unsigned port;
    unsigned state;
    unsigned long inode;
};

// The sockets of /proc/net/{tcp,tcp6,udp,udp6}.
std::vector<SocketLine> socketTable(const char* name) {
    std::vector<SocketLine> lines;
    std::string path = std::string("/proc/net/") + name;
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return lines;
    char line[512];
    if (!fgets(line, sizeof line, f)) { // the heading
        fclose(f);
        return lines;
    }
    while (fgets(line, sizeof line, f)) {
        char local[80];
        SocketLine s;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (sscanf(line, " %*s %79s %*s %x %*s %*s %*s %*s %*s %lu", local, &s.state, &s.inode) !=
            3)
            continue;
        char* colon = strrchr(local, ':');
        if (!colon) continue;
        *colon = '\0';
        s.address = local;
        s.port = static_cast<unsigned>(strtoul(colon + 1, nullptr, 16));
        lines.push_back(s);
    }
    fclose(f);
    return lines;
}

constexpr unsigned kListen = 0x0A;

bool isLoopbackV4(const std::string& hex) {
    return static_cast<uint32_t>(strtoul(hex.c_str(), nullptr, 16)) == htonl(INADDR_LOOPBACK);
}

bool contains(const std::vector<unsigned long>& v, unsigned long x) {
    for (unsigned long y : v)
        if (y == x) return true;
    return false;
}

// Whether pid itself listens on the port, and not some other program that
// happened to take it first. Which addresses is peerListensOnLoopbackOnly's job.
bool listensOn(pid_t pid, uint16_t port) {
    std::vector<unsigned long> mine = socketInodes(pid);
    for (const char* table : {"tcp", "tcp6"})
        for (const SocketLine& s : socketTable(table))
            if (s.state == kListen && s.port == port && contains(mine, s.inode)) return true;
    return false;
}

enum class Outcome { Ready, Retry, Fail };

// Waits for the server in pid to answer RFB on peer->port.
Outcome awaitRfb(Peer* peer, pid_t pid, const char* log) {
    Clock::time_point end = after(kStartMs);
    do {
        int status;
        if (ended(pid, &status)) {
            if (peer->pids[0] == pid) peer->pids[0] = 0;
            setError(peer, "%s %s (%s)", peerName(peer->kind), describeExit(status).c_str(),
                     logTail(peer, log).c_str());
            return Outcome::Retry;
        }
        int fd = connectLoopback(peer->port);
        if (fd >= 0) {
            char version[12];
            size_t n = readFor(fd, version, sizeof version, after(std::min(msLeft(end), 2000)));
            close(fd);
            if (n == sizeof version && memcmp(version, "RFB 003.", 8) == 0) {
                if (listensOn(pid, peer->port)) return Outcome::Ready;
                setError(peer, "port %u belongs to another program", peer->port);
                return Outcome::Retry;
            }
        }
        sleepMs(20);
    } while (msLeft(end) > 0);
    setError(peer, "%s did not answer on port %u within %d ms (%s)", peerName(peer->kind),
             peer->port, kStartMs, logTail(peer, log).c_str());
    return Outcome::Fail;
}

// ---- X displays ------------------------------------------------------------

std::atomic<unsigned> displaySeed{0};

bool displayLooksFree(int n) {
    char lock[64], sock[64];
    snprintf(lock, sizeof lock, "/tmp/.X%d-lock", n);
    snprintf(sock, sizeof sock, "/tmp/.X11-unix/X%d", n);
    return access(lock, F_OK) != 0 && access(sock, F_OK) != 0;
}

// A display number without a lock or socket; spread by pid so that test
// programs running side by side rarely try the same one.
int freeDisplay() {
    unsigned start = static_cast<unsigned>(getpid()) * 37u + displaySeed.fetch_add(1) * 101u;
    for (int i = 0; i < kDisplays; ++i) {
        int n = kFirstDisplay + static_cast<int>((start + static_cast<unsigned>(i)) % kDisplays);
        if (displayLooksFree(n)) return n;
    }
    return -1;
}

// Waits until the X server in pid owns display n: its lock names it and its
// socket is there. Another server may have won the number in the meantime.
Outcome awaitDisplay(Peer* peer, pid_t pid, int n, const char* log) {
    char lock[64], sock[64];
    snprintf(lock, sizeof lock, "/tmp/.X%d-lock", n);
    snprintf(sock, sizeof sock, "/tmp/.X11-unix/X%d", n);
    Clock::time_point end = after(kStartMs);
    do {
        int status;
        if (ended(pid, &status)) {
            if (peer->pids[1] == pid) peer->pids[1] = 0;
            setError(peer, "Xvfb on :%d %s (%s)", n, describeExit(status).c_str(),
                     logTail(peer, log).c_str());
            return Outcome::Retry;
        }
        char text[32] = {};
        FILE* f = fopen(lock, "re");
        if (f) {
            size_t got = fread(text, 1, sizeof text - 1, f);
            text[got] = '\0';
            fclose(f);
        }
        if (atol(text) == static_cast<long>(pid) && access(sock, F_OK) == 0) return Outcome::Ready;
        sleepMs(20);
    } while (msLeft(end) > 0);
    setError(peer, "Xvfb did not come up on :%d within %d ms (%s)", n, kStartMs,
             logTail(peer, log).c_str());
    return Outcome::Fail;
}

// ---- the servers -----------------------------------------------------------

bool writePasswordFile(Peer* peer, const char* password, std::string* file) {
    *file = std::string(peer->dir) + "/passwd";
    int out = open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int pipeFds[2];
    if (out < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        setError(peer, "cannot write %s: %s", file->c_str(), strerror(errno));
        if (out >= 0) close(out);
        return false;
    }
    Launch what;
    what.argv = {"tigervncpasswd", "-f"};
    what.stdinFd = pipeFds[0];
    what.stdoutFd = out;
    what.log = "tigervncpasswd.log";
    pid_t pid = launch(peer, what);
    close(pipeFds[0]);
    close(out);
    if (!pid) {
        close(pipeFds[1]);
        return false;
    }
    std::string line = std::string(password) + "\n";
    int writeError;
    writeAll(pipeFds[1], line.data(), line.size(), &writeError); // its exit status tells
    close(pipeFds[1]);
    Clock::time_point end = after(kStartMs);
    int status = 0;
    while (!ended(pid, &status) && msLeft(end) > 0)
        sleepMs(5);
    if (msLeft(end) == 0) terminate(pid);
    struct stat st;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || stat(file->c_str(), &st) != 0 ||
        st.st_size != 8) {
        setError(peer, "tigervncpasswd -f failed (%s)",
                 logTail(peer, "tigervncpasswd.log").c_str());
        return false;
    }
    return true;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// ":N". Formatted, not ":" + std::to_string(n): GCC 12 at -O2 and above warns
// falsely about that string insert (-Wrestrict, GCC bug 105329).
std::string displayName(int display) {
    char name[16];
    snprintf(name, sizeof name, ":%d", display);
    return name;
}

// Reads one line from our server into reply (may be null), waiting until end.
bool readReply(Peer* peer, char* reply, int replySize, Clock::time_point end) {
    bool truncated = false;
    for (;;) {
        char* nl = static_cast<char*>(memchr(peer->pending, '\n', peer->pendingLen));
        if (nl || peer->pendingLen == static_cast<int>(sizeof peer->pending)) {
            int len = nl ? static_cast<int>(nl - peer->pending) : peer->pendingLen;
            if (!truncated && reply && replySize > 0) {
                int n = std::min(len, replySize - 1);
                memcpy(reply, peer->pending, n);
                reply[n] = '\0';
            }
            int used = nl ? len + 1 : len;
            memmove(peer->pending, peer->pending + used, peer->pendingLen - used);
            peer->pendingLen -= used;
            if (nl) return true;
            truncated = true; // keep reading to the end of the overlong line
            continue;
        }
        pollfd p = {peer->fromServer, POLLIN, 0};
        int r = poll(&p, 1, msLeft(end));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            setError(peer, "no reply within %d ms", kReplyMs);
            return false;
        }
        ssize_t n = r > 0 ? read(peer->fromServer, peer->pending + peer->pendingLen,
                                 sizeof peer->pending - peer->pendingLen)
                          : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            setError(peer, "the test server closed its output (%s)",
                     logTail(peer, "server.log").c_str());
            return false;
        }
        peer->pendingLen += static_cast<int>(n);
    }
}

Outcome startTestServer(Peer* peer, int width, int height, const char* password,
                        const char* const* flags) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        setError(peer, "pipe: %s", strerror(errno));
        return Outcome::Fail;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        setError(peer, "pipe: %s", strerror(errno));
        close(toChild[0]);
        close(toChild[1]);
        return Outcome::Fail;
    }
    Launch what;
    what.argv = {KESTREL_TEST_SERVER, "-port", std::to_string(peer->port), "-size",
                 sizeText(width, height)};
    if (password) what.argv.insert(what.argv.end(), {"-password", password});
    for (; flags && *flags; ++flags)
        what.argv.emplace_back(*flags);
    if (peer->share[0]) {
        // 3.6: the version libvncserver's own file copy clients announce themselves with.
        what.argv.insert(what.argv.end(), {"-permitfiletransfer", "-rfbversion", "3.6"});
        what.unprivileged = true;
    }
    what.stdinFd = toChild[0];
    what.stdoutFd = fromChild[1];
    what.log = "server.log";
    peer->pids[0] = launch(peer, what);
    close(toChild[0]);
    close(fromChild[1]);
    peer->toServer = toChild[1];
    peer->fromServer = fromChild[0];
    peer->pendingLen = 0;
    if (!peer->pids[0]) return Outcome::Fail;

    char line[64];
    if (!readReply(peer, line, sizeof line, after(kStartMs))) {
        int status;
        if (ended(peer->pids[0], &status)) {
            peer->pids[0] = 0;
            setError(peer, "the test server %s (%s)", describeExit(status).c_str(),
                     logTail(peer, "server.log").c_str());
            return Outcome::Retry; // most likely someone took the port
        }
        return Outcome::Fail;
    }
    unsigned port = 0;
    if (sscanf(line, "READY %u", &port) != 1 || port != peer->port) {
        setError(peer, "the test server said '%s' instead of READY %u", line, peer->port);
        return Outcome::Fail;
    }
    return Outcome::Ready;
}

Outcome startX11vnc(Peer* peer, int width, int height, const std::string& passwordFile,
                    const char* const* flags) {
    Launch x;
    std::string display = displayName(peer->display);
    x.argv = {"Xvfb", display, "-screen", "0", sizeText(width, height) + "x24"};
    x.argv.insert(x.argv.end(), {"-nolisten", "tcp", "-noreset"});
    x.log = "Xvfb.log";
    peer->pids[1] = launch(peer, x);
    if (!peer->pids[1]) return Outcome::Fail;
    Outcome o = awaitDisplay(peer, peer->pids[1], peer->display, x.log);
    if (o != Outcome::Ready) return o;

    Launch v;
    v.argv = {"x11vnc", "-display", display, "-rfbport", std::to_string(peer->port)};
    if (passwordFile.empty())
        v.argv.push_back("-nopw");
    else
        v.argv.insert(v.argv.end(), {"-rfbauth", passwordFile});
    // -localhost -noipv6: -listen alone still listens on every IPv6 address.
    v.argv.insert(v.argv.end(), {"-localhost", "-noipv6", "-forever", "-shared", "-noxdamage",
                                 "-nolookup", "-norc", "-nowf", "-noxrecord"});
    if (!flags) v.argv.push_back("-nosel");
    for (; flags && *flags; ++flags)
        v.argv.push_back(*flags);
    if (peer->share[0]) {
        v.argv.push_back("-ultrafilexfer"); // -rfbversion 3.6 -permitfiletransfer
        v.unprivileged = true;
    }
    v.log = "x11vnc.log";
    peer->pids[0] = launch(peer, v);
    if (!peer->pids[0]) return Outcome::Fail;
    return awaitRfb(peer, peer->pids[0], v.log);
}

Outcome startXvnc(Peer* peer, int width, int height, const std::string& passwordFile) {
    Launch v;
    bool tiger = peer->kind == PeerKind::TigerVnc;
    v.argv = {tiger ? "Xtigervnc" : "Xtightvnc", displayName(peer->display)};
    v.argv.insert(v.argv.end(), {"-geometry", sizeText(width, height), "-depth", "24"});
    v.argv.insert(v.argv.end(), {"-rfbport", std::to_string(peer->port), "-localhost"});
    v.argv.insert(v.argv.end(), {"-interface", "127.0.0.1", "-nolisten", "tcp"});
    if (tiger) {
        v.argv.insert(v.argv.end(), {"-UseIPv6=0", "-AlwaysShared"});
        if (passwordFile.empty())
            v.argv.insert(v.argv.end(), {"-SecurityTypes", "None"});
        else // without the threshold five failures lock every client out
            v.argv.insert(v.argv.end(), {"-SecurityTypes", "VncAuth", "-rfbauth", passwordFile,
                                         "-BlacklistThreshold=1000000"});
    } else {
        v.argv.push_back("-alwaysshared");
        if (!passwordFile.empty()) v.argv.insert(v.argv.end(), {"-rfbauth", passwordFile});
    }
    v.log = tiger ? "Xtigervnc.log" : "Xtightvnc.log";
    peer->pids[0] = launch(peer, v);
    if (!peer->pids[0]) return Outcome::Fail;
    return awaitRfb(peer, peer->pids[0], v.log);
}

// Ends the processes and closes the pipes, leaving the directory.
void stopProcesses(Peer* peer) {
    bool askedToEnd = false;
    if (peer->toServer >= 0) {
        close(peer->toServer); // end of input: our server exits by itself
        peer->toServer = -1;
        askedToEnd = true;
    }
    if (peer->fromServer >= 0) {
        close(peer->fromServer);
        peer->fromServer = -1;
    }
    terminate(peer->pids[0], askedToEnd);
    terminate(peer->pids[1]);
    peer->pids[0] = peer->pids[1] = 0;
    peer->pendingLen = 0;
}

} // namespace

const char* peerName(PeerKind kind) {
    switch (kind) {
    case PeerKind::TestServer:
        return "TestServer";
    case PeerKind::X11vnc:
        return "X11vnc";
    case PeerKind::TigerVnc:
        return "TigerVnc";
    case PeerKind::TightVnc:
        return "TightVnc";
    }
    return "?";
}

bool peerAvailable(PeerKind kind) {
    std::string path;
    switch (kind) {
    case PeerKind::TestServer:
        return access(KESTREL_TEST_SERVER, X_OK) == 0;
    case PeerKind::X11vnc:
        return findOnPath("x11vnc", &path) && findOnPath("Xvfb", &path);
    case PeerKind::TigerVnc:
        return findOnPath("Xtigervnc", &path);
    case PeerKind::TightVnc:
        return findOnPath("Xtightvnc", &path);
    }
    return false;
}

int connectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a = loopbackAddress(port);
    int r;
    do
        r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    while (r < 0 && errno == EINTR);
    if (r != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

namespace {
// Makes a folder, or finds it there, with exactly `mode`.
bool makeFolder(Peer* peer, const std::string& path, mode_t mode) {
    if ((mkdir(path.c_str(), mode) != 0 && errno != EEXIST) || chmod(path.c_str(), mode) != 0) {
        setError(peer, "cannot make %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    return true;
}

// The served folder inside the peer's directory, which the server's user may
// pass through but not list: up/ is its own, ro/ nobody's to write.
bool makeShare(Peer* peer) {
    std::string share = std::string(peer->dir) + "/share";
    if (share.size() >= sizeof peer->share) {
        setError(peer, "the share's path %s is too long", share.c_str());
        return false;
    }
    if (chmod(peer->dir, 0711) != 0 || !makeFolder(peer, share, 0755) ||
        !makeFolder(peer, share + "/up", 0755) || !makeFolder(peer, share + "/ro", 0555)) {
        if (!peer->error[0])
            setError(peer, "cannot open %s to others: %s", peer->dir, strerror(errno));
        return false;
    }
    if (geteuid() == 0) {
        const passwd* user = getpwnam("nobody");
        const group* users = getgrnam("nogroup");
        if (!user || !users || chown((share + "/up").c_str(), user->pw_uid, users->gr_gid) != 0) {
            setError(peer, "cannot give %s/up to nobody:nogroup", share.c_str());
            return false;
        }
    }
    memcpy(peer->share, share.c_str(), share.size() + 1);
    return true;
}

bool startPeerWith(Peer* peer, PeerKind kind, int width, int height, const char* password,
                   const char* const* serverFlags, uint16_t port, bool fileTransfer) {
    *peer = Peer{};
    peer->kind = kind;
    peer->display = -1;
    peer->toServer = peer->fromServer = -1;
    if (width < 1 || height < 1) {
        setError(peer, "bad size %dx%d", width, height);
        return false;
    }
    if (!peerAvailable(kind)) {
        setError(peer, "%s is not installed", peerName(kind));
        return false;
    }
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrel-peer-XXXXXX";
    if (pattern.size() >= sizeof peer->dir) pattern = "/tmp/kestrel-peer-XXXXXX";
    memcpy(peer->dir, pattern.c_str(), pattern.size() + 1);
    if (!mkdtemp(peer->dir)) {
        setError(peer, "mkdtemp %s: %s", pattern.c_str(), strerror(errno));
        peer->dir[0] = '\0';
        return false;
    }

    std::string passwordFile;
    bool ok = kind == PeerKind::TestServer || !password ||
              writePasswordFile(peer, password, &passwordFile);
    ok = ok && (!fileTransfer || makeShare(peer));
    Outcome o = ok ? Outcome::Retry : Outcome::Fail;
    for (int attempt = 0; o == Outcome::Retry && attempt < kAttempts; ++attempt) {
        stopProcesses(peer);
        peer->port = port ? port : freePort();
        peer->display = kind == PeerKind::TestServer ? -1 : freeDisplay();
        if (!peer->port || (kind != PeerKind::TestServer && peer->display < 0)) {
            setError(peer, "no free port or X display");
            o = Outcome::Fail;
            break;
        }
        switch (kind) {
        case PeerKind::TestServer:
            o = startTestServer(peer, width, height, password, serverFlags);
            break;
        case PeerKind::X11vnc:
            o = startX11vnc(peer, width, height, passwordFile, serverFlags);
            break;
        case PeerKind::TigerVnc:
        case PeerKind::TightVnc:
            o = startXvnc(peer, width, height, passwordFile);
            break;
        }
    }
    if (o != Outcome::Ready) {
        stopProcesses(peer);
        removeDir(peer->dir);
        peer->dir[0] = '\0';
        return false;
    }
    peer->error[0] = '\0';
    remember(peer);
    return true;
}
} // namespace

bool startPeer(Peer* peer, PeerKind kind, int width, int height, const char* password,
               const char* const* serverFlags, uint16_t port) {
    return startPeerWith(peer, kind, width, height, password, serverFlags, port, false);
}

bool startFileTransferPeer(Peer* peer, PeerKind kind, int width, int height) {
    if (kind != PeerKind::X11vnc && kind != PeerKind::TestServer) {
        *peer = Peer{};
        peer->toServer = peer->fromServer = -1;
        setError(peer, "%s does not copy files", peerName(kind));
        return false;
    }
    return startPeerWith(peer, kind, width, height, nullptr, nullptr, 0, true);
}

std::string shareLocalPath(const Peer* peer, const char* relative) {
    return std::string(peer->share) + "/" + relative;
}

std::string shareRemotePath(const Peer* peer, const char* relative) {
    std::string path = "C:" + shareLocalPath(peer, relative);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

bool putShareFile(Peer* peer, const char* relative, const void* data, size_t size) {
    std::string path = shareLocalPath(peer, relative);
    for (size_t slash = strlen(peer->share) + 1; (slash = path.find('/', slash)) != path.npos;
         ++slash)
        if (!makeFolder(peer, path.substr(0, slash), 0755)) return false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int writeError = 0;
    bool ok = fd >= 0 && fchmod(fd, 0644) == 0 &&
              (size == 0 || writeAll(fd, static_cast<const char*>(data), size, &writeError));
    if (!ok)
        setError(peer, "cannot write %s: %s", path.c_str(),
                 strerror(writeError ? writeError : errno));
    if (fd >= 0 && close(fd) != 0) ok = false;
    return ok;
}

bool peerCommand(Peer* peer, const char* line, char* reply, int replySize) {
    if (reply && replySize > 0) reply[0] = '\0';
    if (peer->kind != PeerKind::TestServer || peer->toServer < 0) {
        setError(peer, "commands go to a running test server only");
        return false;
    }
    std::string text = std::string(line) + "\n";
    int writeError;
    if (!writeAll(peer->toServer, text.data(), text.size(), &writeError)) {
        setError(peer, "cannot send to the test server: %s (%s)", strerror(writeError),
                 logTail(peer, "server.log").c_str());
        return false;
    }
    return readReply(peer, reply, replySize, after(kReplyMs));
}

void stopPeer(Peer* peer) {
    if (!peer->pids[0] && !peer->pids[1] && !peer->dir[0]) return;
    forget(peer);
    stopProcesses(peer);
    removeDir(peer->dir);
    peer->dir[0] = '\0';
    peer->share[0] = '\0';
}

bool peerListensOnLoopbackOnly(Peer* peer) {
    std::vector<unsigned long> inodes;
    for (pid_t pid : peer->pids) {
        if (!pid) continue;
        std::vector<unsigned long> more = socketInodes(pid);
        inodes.insert(inodes.end(), more.begin(), more.end());
    }
    bool listening = false;
    for (const char* table : {"tcp", "tcp6", "udp", "udp6"}) {
        bool tcp = table[0] == 't';
        bool v6 = strchr(table, '6') != nullptr;
        for (const SocketLine& s : socketTable(table)) {
            if (!contains(inodes, s.inode)) continue;
            if (tcp ? s.state != kListen : s.port == 0) continue; // connected, or never bound
            if (v6 || !isLoopbackV4(s.address)) {
                setError(peer, "%s listens on %s %s port %u", peerName(peer->kind), table,
                         s.address.c_str(), s.port);
                return false;
            }
            listening = true;
        }
    }
    if (!listening) {
        setError(peer, "%s holds no listening socket", peerName(peer->kind));
        return false;
    }
    return true;
}

uint32_t testPatternPixel(int x, int y, int width, int height) {
    // Must match patternRgb() in tests/server/test_server.c.
    uint32_t r = width > 1 ? static_cast<uint32_t>(x * 255 / (width - 1)) : 0;
    uint32_t g = height > 1 ? static_cast<uint32_t>(y * 255 / (height - 1)) : 0;
    uint32_t b = (((x >> 4) ^ (y >> 4)) & 1) ? 0xE0 : 0x20;
    return (r << 16) | (g << 8) | b;
}

namespace {
constexpr int kToolMs = 15000; // a helper program must be done within this

// Runs an X helper program on the peer's display to its end; its output goes
// to outFd (-1: the log). True when it exited with a status in `accepted`.
bool runOnDisplay(Peer* peer, std::vector<std::string> argv, int outFd,
                  std::initializer_list<int> accepted) {
    if (peer->kind == PeerKind::TestServer || peer->display < 0 || !peer->pids[0]) {
        setError(peer, "%s runs on an X peer only", argv[0].c_str());
        return false;
    }
    argv.insert(argv.begin() + 1, {"-display", displayName(peer->display)});
    Launch what;
    what.argv = argv;
    what.stdoutFd = outFd;
    std::string log = argv[0] + ".log";
    what.log = log.c_str();
    pid_t pid = launch(peer, what);
    if (!pid) return false;
    Clock::time_point end = after(kToolMs);
    int status = 0;
    bool done;
    while (!(done = ended(pid, &status)) && msLeft(end) > 0)
        sleepMs(5);
    if (!done) {
        terminate(pid);
        setError(peer, "%s did not finish within %d ms", argv[0].c_str(), kToolMs);
        return false;
    }
    bool ok = WIFEXITED(status) &&
              std::find(accepted.begin(), accepted.end(), WEXITSTATUS(status)) != accepted.end();
    if (!ok)
        setError(peer, "%s %s (%s)", argv[0].c_str(), describeExit(status).c_str(),
                 logTail(peer, log.c_str()).c_str());
    return ok;
}

uint32_t bigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The 8 bits of a channel whose mask is 8 bits wide.
uint32_t channelOf(uint32_t pixel, uint32_t mask) {
    int shift = __builtin_ctz(mask);
    return (pixel & mask) >> shift;
}

// An XWD file of a ZPixmap, 32 bits a pixel, three 8-bit channel masks.
bool parseXwd(Peer* peer, const std::vector<uint8_t>& file, int* width, int* height,
              std::vector<uint32_t>* rgb) {
    enum { kHeaderSize, kFormat = 2, kDepth, kWidth, kHeight, kByteOrder = 7 };
    enum { kBitsPerPixel = 11, kBytesPerLine, kRedMask = 14, kGreenMask, kBlueMask };
    enum { kColours = 19, kFields = 25, kColourSize = 12 };
    uint32_t h[kFields];
    if (file.size() < sizeof h) {
        setError(peer, "xwd wrote %zu bytes", file.size());
        return false;
    }
    for (int i = 0; i < kFields; ++i)
        h[i] = bigEndian32(file.data() + 4 * i);
    bool eightBits = true;
    for (int m : {kRedMask, kGreenMask, kBlueMask})
        eightBits = eightBits && h[m] && (h[m] >> __builtin_ctz(h[m])) == 0xFF;
    size_t start = static_cast<size_t>(h[kHeaderSize]) + size_t{h[kColours]} * kColourSize;
    size_t rows = h[kHeight], line = h[kBytesPerLine];
    if (h[kFormat] != 2 || h[kDepth] != 24 || h[kBitsPerPixel] != 32 || !eightBits ||
        line < size_t{h[kWidth]} * 4 || start > file.size() ||
        (file.size() - start) / line < rows) {
        setError(peer, "xwd wrote an image of depth %u, %u bits a pixel, masks %x %x %x", h[kDepth],
                 h[kBitsPerPixel], h[kRedMask], h[kGreenMask], h[kBlueMask]);
        return false;
    }
    *width = static_cast<int>(h[kWidth]);
    *height = static_cast<int>(rows);
    rgb->resize(static_cast<size_t>(*width) * rows);
    bool msbFirst = h[kByteOrder] == 1;
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < static_cast<size_t>(*width); ++x) {
            const uint8_t* p = file.data() + start + y * line + x * 4;
            uint32_t v = msbFirst
                             ? bigEndian32(p)
                             : static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
            (*rgb)[y * static_cast<size_t>(*width) + x] = channelOf(v, h[kRedMask]) << 16 |
                                                          channelOf(v, h[kGreenMask]) << 8 |
                                                          channelOf(v, h[kBlueMask]);
        }
    return true;
}
} // namespace

bool showOnDisplay(Peer* peer, const char* ppmPath) {
    // display gives 1 even when the picture went on the root window; the
    // caller's capture tells whether it is there.
    return runOnDisplay(peer, {"display", "-window", "root", ppmPath}, -1, {0, 1});
}

bool captureDisplay(Peer* peer, int* width, int* height, std::vector<uint32_t>* rgb) {
    std::string path = std::string(peer->dir) + "/root.xwd";
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        setError(peer, "cannot write %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    bool ok = runOnDisplay(peer, {"xwd", "-root", "-silent"}, out, {0});
    close(out);
    std::vector<uint8_t> file;
    FILE* f = ok ? fopen(path.c_str(), "rbe") : nullptr;
    if (f) {
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            file.insert(file.end(), buf, buf + n);
        fclose(f);
    }
    remove(path.c_str());
    return ok && parseXwd(peer, file, width, height, rgb);
}

std::vector<uint8_t> randomBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 11);
    }
    return bytes;
}
