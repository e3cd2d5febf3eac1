// How fast a file copy runs through the transfer code, beside the least the
// same copy can cost on the same loopback socket:
//   download  a scripted server sends a file as fast as the socket takes
//             (file header, 8192-byte data packets, the acknowledgement read
//             after every eleventh, the end); the client writes it to a file.
//             Bare: the same bytes read with plain recv and written with
//             plain write, acknowledged the same way.
//   upload    the client sends a file in 4096-byte blocks after the server's
//             answer; the server reads them to the end. Bare: plain read of
//             the file and one send per block.
//   zlib      the download with every packet zlib-compressed (size field
//             non-zero). Bare: the bare download, each packet put through
//             zlib's uncompress before it is written. Below the table, the
//             uncompress of the same packets alone, in memory, for scale.
// Then the client's CPU time while x11vnc paces a 10 MiB download: the
// connection thread's and the whole process's, over the wall time.
//
//   cmake --build BUILD --target transfer_bench
//   BUILD/bench/transfer_bench [--mib N] [--rounds N] [--no-x11vnc]
//
// Each case runs --rounds times (default 3), interleaved with its bare
// version; the table shows the medians. The copy's own work is the one thing
// measured: the connection is made before the clock starts.
#include "net/transport.h"
#include "platform/platform.h"
#include "rfb/connection.h"
#include "rfb/connection_end.h"
#include "rfb/message_loop.h"
#include "rfb/server_target.h"
#include "state/session_state.h"
#include "tests/peers/peers.h"
#include "tests/support/loopback_socket.h"
#include "transfer/copy_record.h"
#include "transfer/copy_start.h"
#include "transfer/local_files.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_requests.h"
#include "transfer/transfer_steps.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t kTransferType = 7;
// Content kinds, server to client and (3, 8) client to server.
constexpr uint8_t kFileHeader = 4, kFileData = 5, kEndOfFile = 6, kAbort = 7, kUploadAnswer = 9;
constexpr uint8_t kDownloadRequest = 3, kUploadOffer = 8;
constexpr int kHeaderSize = 12;
constexpr int kPacketSize = 8192;
constexpr int kAckEvery = 11;
constexpr int kUploadBlock = 4096;
constexpr int kInflateSize = 16384;
constexpr size_t kMiB = 1u << 20;
constexpr size_t kPacedSize = 10 * kMiB;
constexpr char kRemoteFolder[] = "C:\\bench\\";
constexpr char kRemoteName[] = "file.bin";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void putHeader(uint8_t* at, uint8_t kind, uint32_t size, uint32_t length) {
    at[0] = kTransferType;
    at[1] = kind;
    at[2] = at[3] = 0;
    for (int i = 0; i < 4; ++i) {
        at[4 + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
        at[8 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
}

uint32_t lengthOf(const uint8_t* header) {
    return static_cast<uint32_t>(header[8]) << 24 | header[9] << 16 | header[10] << 8 | header[11];
}

// What a download's server sends: every packet, header and data, one after
// the other, and where each group of eleven ends (an acknowledgement is read
// there).
struct PacketStream {
    std::vector<uint8_t> bytes;
    std::vector<size_t> groupEnds;
    std::vector<size_t> packetStarts; // for the bare uncompress
    size_t fileSize = 0;
};

PacketStream makeStream(const std::vector<uint8_t>& file, bool compressed) {
    PacketStream s;
    s.fileSize = file.size();
    std::vector<uint8_t> packed(compressBound(kPacketSize));
    size_t packets = 0;
    for (size_t at = 0; at < file.size(); at += kPacketSize) {
        const size_t n = std::min<size_t>(kPacketSize, file.size() - at);
        const uint8_t* data = file.data() + at;
        uLongf packedSize = packed.size();
        uint32_t sizeField = 0, length = static_cast<uint32_t>(n);
        if (compressed && compress(packed.data(), &packedSize, data, n) == Z_OK) {
            data = packed.data();
            sizeField = 1;
            length = static_cast<uint32_t>(packedSize);
        }
        s.packetStarts.push_back(s.bytes.size());
        const size_t start = s.bytes.size();
        s.bytes.resize(start + kHeaderSize + length);
        putHeader(s.bytes.data() + start, kFileData, sizeField, length);
        memcpy(s.bytes.data() + start + kHeaderSize, data, length);
        if (++packets % kAckEvery == 0) s.groupEnds.push_back(s.bytes.size());
    }
    if (s.groupEnds.empty() || s.groupEnds.back() != s.bytes.size())
        s.groupEnds.push_back(s.bytes.size());
    return s;
}

std::vector<uint8_t> randomFile(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(&bytes[i], &x, 8);
    }
    return bytes;
}

// Lines of words, as a text or source file compresses.
std::vector<uint8_t> textFile(size_t size) {
    static const char* const words[] = {"the",    "copy",  "server", "packet", "file",
                                        "socket", "while", "return", "int",    "buffer",
                                        "size",   "for",   "if",     "state",  "= 0;"};
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    uint32_t x = 12345;
    while (bytes.size() < size) {
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % 15];
        bytes.insert(bytes.end(), w, w + strlen(w));
        bytes.push_back(((x >> 8) & 7) == 0 ? '\n' : ' ');
    }
    bytes.resize(size);
    return bytes;
}

// ---- the scripted server ---------------------------------------------------

enum class Script { download, upload };

// One connection at a time, each served by the script set before it came.
struct ScriptedServer {
    LoopbackListener listener;
    std::atomic<Script> script{Script::download};
    const PacketStream* stream = nullptr;
    const std::vector<uint8_t>* expectedUpload = nullptr;
    // Every upload's bytes are compared with the source as they arrive.
    std::atomic<int> uploadsReceived{0}, uploadsIdentical{0};

    bool start() {
        return listener.start(4, [this] { serve(); });
    }

    void serve() {
        for (;;) {
            pollfd p[2] = {{listener.listenFd, POLLIN, 0}, {listener.wake[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 || (p[1].revents & POLLIN)) return;
            int fd = accept4(listener.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (script == Script::download)
                serveDownload(fd);
            else
                serveUpload(fd);
            closeFd(&fd);
        }
    }

    // Reads one client message, its data into `data` if given.
    static bool readMessage(int fd, uint8_t* header, std::vector<uint8_t>* data) {
        if (!recvAll(fd, header, kHeaderSize)) return false;
        std::vector<uint8_t> drop;
        std::vector<uint8_t>& into = data ? *data : drop;
        into.resize(lengthOf(header));
        return into.empty() || recvAll(fd, into.data(), into.size());
    }

    void serveDownload(int fd) {
        uint8_t header[kHeaderSize];
        if (!readMessage(fd, header, nullptr)) return; // the request
        putHeader(header, kFileHeader, static_cast<uint32_t>(stream->fileSize), 0);
        if (!sendAll(fd, header, kHeaderSize) || !readMessage(fd, header, nullptr)) return;
        size_t from = 0;
        const size_t groups = stream->groupEnds.size();
        for (size_t group = 0; group < groups; ++group) {
            const size_t end = stream->groupEnds[group];
            if (!sendAll(fd, stream->bytes.data() + from, end - from)) return;
            // Only a group of eleven is acknowledged; the last may be shorter.
            const bool full = group + 1 < groups || stream->packetStarts.size() % kAckEvery == 0;
            if (full && !readMessage(fd, header, nullptr)) return;
            from = end;
        }
        putHeader(header, kEndOfFile, 0, 0);
        sendAll(fd, header, kHeaderSize);
        char rest;
        while (recv(fd, &rest, 1, 0) > 0) { // until the client hangs up
        }
    }

    void serveUpload(int fd) {
        uint8_t header[kHeaderSize];
        std::vector<uint8_t> path, block;
        ++uploadsReceived;
        if (!readMessage(fd, header, &path)) return; // the offer
        std::vector<uint8_t> answer(kHeaderSize + path.size());
        putHeader(answer.data(), kUploadAnswer, 0, static_cast<uint32_t>(path.size()));
        memcpy(answer.data() + kHeaderSize, path.data(), path.size());
        if (!sendAll(fd, answer.data(), answer.size())) return;
        size_t received = 0;
        bool same = true;
        while (readMessage(fd, header, &block)) {
            if (header[1] == kEndOfFile || header[1] == kAbort) break;
            same = same && received + block.size() <= expectedUpload->size() &&
                   memcmp(expectedUpload->data() + received, block.data(), block.size()) == 0;
            received += block.size();
        }
        if (same && header[1] == kEndOfFile && received == expectedUpload->size())
            ++uploadsIdentical;
        char rest;
        while (recv(fd, &rest, 1, 0) > 0) {
        }
    }
};

// ---- Kestrel's side ----------------------------------------------------------

// The connection as the handshake leaves it, on a real socket to the server:
// the single thread here is the connection thread and plays the UI's part.
bool connectKestrel(uint16_t port) {
    resetState();
    copy = CopyRecord{};
    resetTransferProtocol();
    setConnectionThread(true);
    const int sock = platSocketOpen();
    if (sock < 0 || platConnect(sock, htonl(INADDR_LOOPBACK), port) != 0 ||
        platSetNoDelay(sock) != 0)
        return false;
    session.connectionSocket = sock;
    session.connectionState = ConnectionState::ready;
    copy.remoteLevel = 1;
    snprintf(copy.remotePath[1], sizeof copy.remotePath[1], "%s", kRemoteFolder);
    return true;
}

// The request (as the main loop sends it) and the connection thread's loop
// until the copy has ended; true when it ended well.
bool runKestrelCopy(TransferState due, ScreenState success) {
    session.transferState.release(due);
    advanceConnectionState(ConnectionState::ready, ConnectionState::handlingMessage);
    startTransferRequest(due);
    while (session.transferState() != TransferState::idle && isConnected(session.connectionState()))
        messageLoopStep();
    return session.screenState() == success &&
           session.transfer.transferError() == TransferError::none;
}

void closeKestrel() {
    endConnectionSocket(true);
    resetState();
}

double kestrelDownload(ScriptedServer& server, bool* ok) {
    if (!connectKestrel(server.listener.port)) return *ok = false, 0;
    snprintf(copy.remoteFileName, sizeof copy.remoteFileName, "%s", kRemoteName);
    snprintf(copy.targetName, sizeof copy.targetName, "kestrel.bin");
    copy.transferFileSize = server.stream->fileSize;
    const Clock::time_point start = Clock::now();
    *ok = runKestrelCopy(TransferState::downloadDue, ScreenState::downloadDone);
    const double seconds = secondsSince(start);
    closeKestrel();
    return seconds;
}

double kestrelUpload(ScriptedServer& server, const std::string& source, bool* ok) {
    if (!connectKestrel(server.listener.port)) return *ok = false, 0;
    snprintf(copy.targetName, sizeof copy.targetName, "%s", kRemoteName);
    snprintf(copy.uploadSourcePath, sizeof copy.uploadSourcePath, "%s", source.c_str());
    const Clock::time_point start = Clock::now();
    *ok = runKestrelCopy(TransferState::uploadDue, ScreenState::uploadDone);
    const double seconds = secondsSince(start);
    closeKestrel();
    return seconds;
}

// ---- the bare copies -----------------------------------------------------------

int connectBare(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    sockaddr_in a = loopbackAddress(port);
    int one = 1;
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        closeFd(&fd);
        return -1;
    }
    return fd;
}

std::vector<uint8_t> request(uint8_t kind, uint32_t size, const char* path) {
    std::vector<uint8_t> m(kHeaderSize + strlen(path));
    putHeader(m.data(), kind, size, static_cast<uint32_t>(strlen(path)));
    memcpy(m.data() + kHeaderSize, path, strlen(path));
    return m;
}

double bareDownload(ScriptedServer& server, const std::string& target, bool* ok) {
    int fd = connectBare(server.listener.port);
    if (fd < 0) return *ok = false, 0;
    static uint8_t data[kInflateSize], inflated[kInflateSize];
    uint8_t header[kHeaderSize];
    const Clock::time_point start = Clock::now();
    const std::string path = std::string(kRemoteFolder) + kRemoteName;
    const std::vector<uint8_t> ask = request(kDownloadRequest, 0, path.c_str());
    int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool good = out >= 0 && sendAll(fd, ask.data(), ask.size()) && recvAll(fd, header, kHeaderSize);
    if (good) {
        putHeader(header, kFileHeader, static_cast<uint32_t>(server.stream->fileSize), 0);
        good = sendAll(fd, header, kHeaderSize);
    }
    size_t written = 0;
    for (int packets = 0; good;) {
        good = recvAll(fd, header, kHeaderSize);
        if (!good || header[1] == kEndOfFile) break;
        uLongf n = lengthOf(header);
        good = n <= sizeof data && recvAll(fd, data, n);
        const uint8_t* bytes = data;
        if (good && header[4] | header[5] | header[6] | header[7]) { // compressed
            uLongf packed = n;
            n = sizeof inflated;
            good = uncompress(inflated, &n, data, packed) == Z_OK;
            bytes = inflated;
        }
        good = good && write(out, bytes, n) == static_cast<ssize_t>(n);
        written += n;
        if (++packets % kAckEvery == 0) {
            putHeader(header, kFileData, 0, 0);
            good = good && sendAll(fd, header, kHeaderSize);
        }
    }
    good = good && out >= 0 && close(out) == 0 && written == server.stream->fileSize;
    const double seconds = secondsSince(start);
    closeFd(&fd);
    *ok = good;
    return seconds;
}

double bareUpload(ScriptedServer& server, const std::string& source, bool* ok) {
    int fd = connectBare(server.listener.port);
    if (fd < 0) return *ok = false, 0;
    uint8_t message[kHeaderSize + kUploadBlock];
    uint8_t header[kHeaderSize];
    const Clock::time_point start = Clock::now();
    const std::string path = std::string(kRemoteFolder) + kRemoteName;
    const std::vector<uint8_t> offer =
        request(kUploadOffer, static_cast<uint32_t>(server.expectedUpload->size()), path.c_str());
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    bool good =
        in >= 0 && sendAll(fd, offer.data(), offer.size()) && recvAll(fd, header, kHeaderSize);
    std::vector<uint8_t> answer(good ? lengthOf(header) : 0);
    good = good && (answer.empty() || recvAll(fd, answer.data(), answer.size()));
    for (ssize_t n = kUploadBlock; good && n == kUploadBlock;) {
        n = read(in, message + kHeaderSize, kUploadBlock);
        good = n >= 0;
        if (n <= 0) break;
        putHeader(message, kFileData, 0, static_cast<uint32_t>(n));
        good = sendAll(fd, message, kHeaderSize + static_cast<size_t>(n));
    }
    putHeader(header, kEndOfFile, 0, 0);
    good = good && sendAll(fd, header, kHeaderSize);
    if (in >= 0) close(in);
    const double seconds = secondsSince(start);
    closeFd(&fd);
    *ok = good;
    return seconds;
}

double bareUncompress(const PacketStream& stream, bool* ok) {
    static uint8_t out[kInflateSize];
    size_t total = 0;
    bool good = true;
    const Clock::time_point start = Clock::now();
    for (size_t at : stream.packetStarts) {
        const uint8_t* header = stream.bytes.data() + at;
        uLongf n = sizeof out;
        good = good && uncompress(out, &n, header + kHeaderSize, lengthOf(header)) == Z_OK;
        total += n;
    }
    const double seconds = secondsSince(start);
    *ok = good && total == stream.fileSize;
    return seconds;
}

// ---- x11vnc's pace -----------------------------------------------------------

struct PacedResult {
    bool ok = false;
    std::string error;
    double wall = 0, threadCpu = 0, processCpu = 0;
};

double threadCpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The UI's part, as the main loop plays it, every few milliseconds.
void uiPass() {
    const ConnectionState state = session.connectionState();
    if (awaitsUi(state)) advanceConnectionState(state, ConnectionState::ready);
    if (session.connectionState() == ConnectionState::ready) {
        const TransferState transfer = session.transferState();
        if (isRequestDue(transfer) &&
            advanceConnectionState(ConnectionState::ready, ConnectionState::handlingMessage))
            startTransferRequest(transfer);
    }
    transferFollowUps();
}

bool uiUntil(bool (*done)(), int timeoutMs, std::string* error) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        uiPass();
        if (session.screenState() == ScreenState::errorPage) {
            *error = session.errorMessage;
            return false;
        }
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    *error = "timed out";
    return false;
}

PacedResult pacedDownload(const std::string& folder) {
    PacedResult r;
    Peer peer;
    if (!startFileTransferPeer(&peer, PeerKind::X11vnc, 1024, 768)) {
        r.error = peer.error;
        return r;
    }
    const std::vector<uint8_t> file = randomFile(kPacedSize);
    if (!putShareFile(&peer, "files/r10M.bin", file.data(), file.size())) {
        r.error = peer.error;
        stopPeer(&peer);
        return r;
    }
    resetState();
    copy = CopyRecord{};
    resetTransferProtocol();
    setFileTransferHandler(handleTransferMessage);
    setLocalRoot(folder.c_str());
    setCardFolders(nullptr, nullptr);
    session.appRunning = 1;
    setConnectionThread(false);
    std::thread conn(connectionThreadMain);
    clockid_t connClock;
    pthread_getcpuclockid(conn.native_handle(), &connClock);
    serverTarget = ServerTarget{};
    serverTarget.addressNet = htonl(INADDR_LOOPBACK);
    serverTarget.port = peer.port;
    session.settings.scalingOff = 1;
    session.viewerPage = ViewerPage::connecting;
    session.connectionState.release(ConnectionState::openSocket);

    copy.remoteLevel = 1;
    snprintf(copy.remotePath[1], sizeof copy.remotePath[1], "%s",
             shareRemotePath(&peer, "files\\").c_str());
    bool ok = uiUntil([] { return session.connectionState() == ConnectionState::ready; }, 30000,
                      &r.error);
    if (ok) {
        beginCopyFromServer();
        ok =
            uiUntil([] { return session.transferState() == TransferState::idle; }, 30000, &r.error);
    }
    if (ok) {
        snprintf(copy.remoteFileName, sizeof copy.remoteFileName, "r10M.bin");
        snprintf(copy.targetName, sizeof copy.targetName, "paced.bin");
        copy.transferFileSize = kPacedSize;
        const double cpu0 = threadCpuSeconds(connClock), process0 = processCpuSeconds();
        const Clock::time_point start = Clock::now();
        session.transferState.release(TransferState::downloadDue);
        ok = uiUntil(
            [] {
                return session.transferState() == TransferState::idle &&
                       session.screenState() == ScreenState::downloadDone;
            },
            60000, &r.error);
        r.wall = secondsSince(start);
        r.threadCpu = threadCpuSeconds(connClock) - cpu0;
        r.processCpu = processCpuSeconds() - process0;
    }
    session.appRunning = 0;
    endConnectionSocket(true);
    conn.join();
    setConnectionThread(true);
    stopPeer(&peer);
    r.ok = ok;
    return r;
}

// ---- the table -----------------------------------------------------------------

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

bool sameFile(const std::string& path, const std::vector<uint8_t>& want) {
    FILE* f = fopen(path.c_str(), "rbe");
    std::vector<uint8_t> got(want.size() + 1);
    const size_t n = f ? fread(got.data(), 1, got.size(), f) : 0;
    if (f) fclose(f);
    return n == want.size() && memcmp(got.data(), want.data(), n) == 0;
}

struct Row {
    const char* name;
    std::vector<double> kestrel, bare;
    bool ok = true;
};

} // namespace

int main(int argc, char** argv) {
    size_t mib = 100;
    int rounds = 3;
    bool paced = true;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--mib") == 0 && i + 1 < argc)
            mib = static_cast<size_t>(atoi(argv[++i]));
        else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = atoi(argv[++i]);
        else if (strcmp(argv[i], "--no-x11vnc") == 0)
            paced = false;
        else {
            fprintf(stderr, "usage: %s [--mib N] [--rounds N] [--no-x11vnc]\n", argv[0]);
            return 2;
        }
    }
    if (mib < 1 || rounds < 1) return 2;
    abortHoldMs = 0; // one thread: no other can race an abort
    char folderName[] = "/tmp/kestrel-bench-XXXXXX";
    if (!mkdtemp(folderName)) return 1;
    const std::string folder = folderName;
    setLocalRoot(folder.c_str());
    setCardFolders(nullptr, nullptr);
    setFileTransferHandler(handleTransferMessage);

    const size_t size = mib * kMiB;
    fprintf(stderr, "preparing %zu MiB of random data, %zu MiB of text\n", mib, mib);
    const std::vector<uint8_t> random = randomFile(size);
    const PacketStream rawStream = makeStream(random, false);
    const std::vector<uint8_t> text = textFile(size);
    const PacketStream zlibStream = makeStream(text, true);
    const std::string source = folder + "/source.bin";
    {
        FILE* f = fopen(source.c_str(), "wbe");
        if (!f || fwrite(random.data(), 1, random.size(), f) != random.size() || fclose(f) != 0)
            return 1;
    }

    ScriptedServer server;
    server.expectedUpload = &random;
    if (!server.start()) return 1;
    Row rows[] = {{"download", {}, {}}, {"upload", {}, {}}, {"zlib download", {}, {}}};
    std::vector<double> uncompressAlone;
    const std::string bareTarget = folder + "/bare.bin";
    for (int round = 0; round < rounds; ++round) {
        bool ok = true;
        server.script = Script::download;
        server.stream = &rawStream;
        rows[0].kestrel.push_back(kestrelDownload(server, &ok));
        rows[0].ok = rows[0].ok && ok;
        rows[0].bare.push_back(bareDownload(server, bareTarget, &ok));
        rows[0].ok = rows[0].ok && ok;
        if (round == 0) rows[0].ok = rows[0].ok && sameFile(folder + "/kestrel.bin", random);

        server.script = Script::upload;
        rows[1].kestrel.push_back(kestrelUpload(server, source, &ok));
        // The server has compared the last upload by the time the next connects.
        rows[1].ok = rows[1].ok && ok;
        rows[1].bare.push_back(bareUpload(server, source, &ok));
        rows[1].ok = rows[1].ok && ok;

        server.script = Script::download;
        server.stream = &zlibStream;
        rows[2].kestrel.push_back(kestrelDownload(server, &ok));
        rows[2].ok = rows[2].ok && ok;
        if (round == 0) rows[2].ok = rows[2].ok && sameFile(folder + "/kestrel.bin", text);
        rows[2].bare.push_back(bareDownload(server, bareTarget, &ok));
        rows[2].ok = rows[2].ok && ok;
        uncompressAlone.push_back(bareUncompress(zlibStream, &ok));
        rows[2].ok = rows[2].ok && ok;
        fprintf(stderr, "round %d done\n", round + 1);
    }
    // The server has judged every upload once its thread is done.
    server.listener.stop();
    rows[1].ok =
        rows[1].ok && server.uploadsReceived == 2 * rounds && server.uploadsIdentical == 2 * rounds;

    printf("| copy of %zu MiB | kestrel s | bare s | kestrel MiB/s | bare MiB/s | kestrel/bare "
           "speed | wanted | ok |\n",
           mib);
    printf("|---|---|---|---|---|---|---|---|\n");
    bool allMet = true;
    for (int i = 0; i < 3; ++i) {
        const Row& row = rows[i];
        const double k = median(row.kestrel), b = median(row.bare);
        const double ratio = k > 0 ? b / k : 0;
        // Throughput at least half the bare copy's; a compressed copy within
        // 1.3 times the bare one's time.
        const double wanted = i == 2 ? 1 / 1.3 : 0.5;
        const bool met = row.ok && ratio >= wanted;
        allMet = allMet && met;
        printf("| %s | %.3f | %.3f | %.0f | %.0f | %.2f | >= %.2f | %s |\n", row.name, k, b,
               static_cast<double>(mib) / k, static_cast<double>(mib) / b, ratio, wanted,
               !row.ok ? "WRONG BYTES"
               : met   ? "yes"
                       : "no");
    }
    printf("\nThe zlib packets (%zu MiB compressed) uncompressed alone, in memory: %.3f s; "
           "kestrel/that time %.2f.\n",
           zlibStream.bytes.size() / kMiB, median(uncompressAlone),
           median(rows[2].kestrel) / median(uncompressAlone));
    if (paced) {
        const PacedResult r = pacedDownload(folder);
        printf("\n| 10 MiB from x11vnc | wall s | connection thread CPU s | process CPU s "
               "| thread CPU / wall | process CPU / wall |\n");
        printf("|---|---|---|---|---|---|\n");
        if (r.ok)
            printf("| download | %.2f | %.3f | %.3f | %.1f%% | %.1f%% |\n", r.wall, r.threadCpu,
                   r.processCpu, 100 * r.threadCpu / r.wall, 100 * r.processCpu / r.wall);
        else
            printf("| download | failed: %s | | | | |\n", r.error.c_str());
        allMet = allMet && r.ok;
    }
    nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return allMet ? 0 : 1;
}
