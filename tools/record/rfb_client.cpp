/*
 * Connects to a server on the loopback address, performs the RFB handshake and then exchanges
 * update requests for updates. rfbClientOpen must succeed first, because it sets the socket, the
 * screen size and the pixel size that the request and read calls use. A failure in any of these
 * steps closes the socket and leaves the reason in error.
 */
#include "tools/record/rfb_client.h"

#include "decode/pixel_format.h"
#include "net/rfb_numbers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Has the form of the callback that readFramebufferUpdate takes, so the context is a pointer to
// the descriptor. recv may return fewer bytes than asked for, hence the loop; a connection closed
// before n bytes arrive counts as failure.
bool readExact(void* context, uint8_t* into, size_t n) {
    int fd = *static_cast<int*>(context);
    while (n > 0) {
        ssize_t got = recv(fd, into, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // With MSG_NOSIGNAL a connection closed by the server gives an error here instead of a
        // SIGPIPE, which would end the process.
        ssize_t put = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        sent += static_cast<size_t>(put);
    }
    return true;
}

void put16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>* out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
uint32_t big32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

bool fail(RfbClient* c, const std::string& why) {
    c->error = why;
    rfbClientClose(c);
    return false;
}

int connectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
} // namespace

bool rfbClientOpen(RfbClient* c, uint16_t port, bool colour16,
                   const std::vector<int32_t>& encodings) {
    c->fd = connectLoopback(port);
    if (c->fd < 0) return fail(c, "cannot connect to port " + std::to_string(port));
    uint8_t buf[kServerInitSize];
    if (!readExact(&c->fd, buf, kProtocolVersionSize)) return fail(c, "no protocol version");
    const char* version = "RFB 003.003\n";
    if (!writeAll(c->fd, std::vector<uint8_t>(version, version + kProtocolVersionSize)))
        return fail(c, "cannot send the version");
    if (!readExact(&c->fd, buf, 4)) return fail(c, "no security type");
    // In version 3.3 the server alone chooses the security type and sends it as four bytes. With
    // none, no result message follows, so ClientInit can go out at once.
    if (big32(buf) != securityTypeNone)
        return fail(c, "the server wants security type " + std::to_string(big32(buf)));
    if (!writeAll(c->fd, {1})) return fail(c, "cannot send ClientInit"); // shared
    if (!readExact(&c->fd, buf, kServerInitSize)) return fail(c, "no ServerInit");
    c->width = static_cast<uint16_t>(buf[0] << 8 | buf[1]);
    c->height = static_cast<uint16_t>(buf[2] << 8 | buf[3]);
    // The last four bytes of ServerInit are the name's length. The name is not kept, but it must
    // be read, or its bytes would be taken for the start of the first update.
    std::vector<uint8_t> name(big32(buf + kServerInitSize - 4));
    if (!name.empty() && !readExact(&c->fd, name.data(), name.size()))
        return fail(c, "no desktop name");

    const uint8_t* format = colour16 ? clientPixelFormat16 : clientPixelFormat8;
    // The format's first byte is its bits per pixel, so 16 gives 2 bytes.
    c->bytesPerPixel = format[0] / 8;
    // The message type and three padding bytes come before the format. SetEncodings is appended to
    // the same buffer and both go out in one write.
    std::vector<uint8_t> out = {msgTypeSetPixelFormat, 0, 0, 0};
    // The room first: GCC 12 at -O3 warns falsely (-Warray-bounds) about
    // growing the 4-byte vector by the insert alone.
    out.reserve(kSetPixelFormatSize + 4);
    out.insert(out.end(), format, format + kSetPixelFormatSize - 4);
    out.insert(out.end(), {msgTypeSetEncodings, 0});
    put16(&out, static_cast<uint32_t>(encodings.size()));
    // The cast keeps the bits of negative pseudo-encodings: -25 is sent as FFFFFFE7.
    for (int32_t e : encodings)
        put32(&out, static_cast<uint32_t>(e));
    if (!writeAll(c->fd, out)) return fail(c, "cannot send the pixel format and encodings");
    return true;
}

bool rfbClientRequest(RfbClient* c, bool incremental) {
    std::vector<uint8_t> out = {msgTypeFramebufferUpdateRequest,
                                static_cast<uint8_t>(incremental ? 1 : 0)};
    put16(&out, 0);
    put16(&out, 0);
    put16(&out, c->width);
    put16(&out, c->height);
    if (writeAll(c->fd, out)) return true;
    return fail(c, "cannot send an update request");
}

bool rfbClientReadUpdate(RfbClient* c, std::vector<uint8_t>* message, UpdateSummary* summary) {
    message->clear();
    if (readFramebufferUpdate(readExact, &c->fd, c->bytesPerPixel, message, summary, &c->error))
        return true;
    // The read may have stopped in the middle of a message, so the connection cannot be used for
    // another.
    rfbClientClose(c);
    return false;
}

// May be called again after a failure has closed the socket. It keeps error, so the caller can
// still report it.
void rfbClientClose(RfbClient* c) {
    if (c->fd >= 0) close(c->fd);
    c->fd = -1;
}
