/*
 * Kestrel's own RFB test server: a libvncserver screen with a fixed picture,
 * listening on 127.0.0.1 only and driven line by line over stdin.
 *
 *   kestrel_test_server -port N -size WxH [-password SECRET] [-bpp 32|16]
 *                       [-type4-resize] [libvncserver flags such as -deferupdate MS]
 *
 * -type4-resize: size changes (a client's SetScale, the resize command) are
 * announced with a ResizeFrameBuffer message (type 4), never with a DesktopSize
 * rectangle, even to clients that list DesktopSize.
 *
 * Once listening it prints "READY <port>". Every command line gets exactly one
 * reply line ("ERR <why>" when it cannot be done), flushed at once:
 *   fill X Y W H RRGGBB       paints a rectangle                          -> OK
 *   text X Y RRGGBB STRING    one line of text, 6x9 pixels per character  -> OK
 *   photo X Y W H SEED        a smooth, many-coloured picture like a photo
 *                             (what Tight sends as JPEG), the same for the
 *                             same SEED                                   -> OK
 *   scroll X Y W H DX DY      moves what is inside the area by DX,DY; the
 *                             uncovered strip keeps its pixels. Sent as
 *                             CopyRect to clients that take it            -> OK
 *   cursor W H KIND           the cursor picture, 1..64 pixels a side, hot
 *                             spot W/2,H/2; KIND opaque, masked (lower-left
 *                             triangle opaque) or none (no picture)       -> OK
 *   resize W H                a new screen of that size with the start
 *                             pattern drawn for it. Not for scaled clients -> OK
 *   encoding NAME             raw, copyrect (raw, and CopyRect for copies),
 *                             rre, corre, hextile, zlib or tight for every
 *                             client, whatever it asked for; auto stops
 *                             forcing (a client keeps the forced encoding
 *                             until its next SetEncodings)                -> OK
 *   pixel X Y                 the colour at X,Y                           -> PIXEL RRGGBB
 *   dump FILE                 the picture as a binary PPM                 -> OK
 *   dumpclient FILE           the picture the newest client is sent, as a
 *                             PPM: the scaled one after its SetScale      -> OK
 *   sync                      serves clients until none has anything left
 *                             to be sent; a client must keep asking for
 *                             updates for that to happen (ERR after 10 s) -> OK
 *   stats                     rectangles sent to all connected clients so
 *                             far, by encoding                            -> STATS raw=n
 *                             copyrect=n rre=n corre=n hextile=n zlib=n
 *                             tight=n desktopsize=n richcursor=n resize=n
 *   pause, resume             stop and restart serving clients (reading
 *                             their messages, sending updates); resize
 *                             still sends its type 4 message at once      -> OK
 *   pointer                   the clients' last pointer event and how
 *                             many came                                  -> POINTER x y mask n
 *   keys                      the key events received since the last
 *                             keys command, +keysym pressed, -keysym
 *                             released, in hex                           -> KEYS +ffe1 +41 -41 ...
 *   requests                  the FramebufferUpdateRequests received since
 *                             the last requests command (the first 256),
 *                             each as the monotonic clock's milliseconds
 *                             on arrival, then i (incremental) or f      -> REQUESTS 5012i 5513f
 *   clients                   connected clients                           -> CLIENTS n
 *   quit                      clean exit                                  -> OK
 * End of input also exits, so a test that dies never leaves us behind.
 *
 *   kestrel_test_server --demo PORT PASSWORD
 *
 * is something else: the demo desktop (demo_desktop.h), standalone, for a
 * person to try the viewer on. It prints "READY <port>" too, then reads no
 * commands and runs until SIGINT or SIGTERM.
 *
 * The start picture must stay in step with testPatternPixel() in
 * tests/peers/peers.cpp.
 */
#include "tests/server/demo_desktop.h"

#include <rfb/rfb.h>
#include <rfb/rfbregion.h>

#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

enum {
    kMaxSide = 8192,
    kLineMax = 65536,
    kMaxCursorSide = 64, /* a cursor must fit libvncserver's update buffer */
    kSyncMs = 10000,
    kCellWidth = 6,
    kCellHeight = 9,
};

typedef struct {
    rfbScreenInfoPtr screen;
    int width, height;
    int bitsPerPixel;
    int running;
    int paused;
    int forcedEncoding; /* -1: each client's own choice */
    int forceCopyRect;
    int type4Resize;
    int resizesSent; /* ResizeFrameBuffer messages we wrote ourselves */
} Server;

/* What the clients sent as input; libvncserver calls the hooks while it
 * serves clients, on this same thread. */
enum { kKeyLogMax = 256 };
static struct {
    int pointerX, pointerY, buttonMask, pointerEvents;
    int keyCount;
    unsigned keys[kKeyLogMax]; /* keysym | 1u << 31 when pressed */
} inputLog;

/* The update requests as they arrive, for the pacing a client keeps. */
enum { kRequestLogMax = 256 };
static struct {
    int count;
    long long ms[kRequestLogMax];
    char incremental[kRequestLogMax];
} requestLog;

static long long nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void onUpdateRequest(rfbClientPtr cl, rfbFramebufferUpdateRequestMsg* request) {
    (void)cl;
    if (requestLog.count == kRequestLogMax) return;
    requestLog.ms[requestLog.count] = nowMs();
    requestLog.incremental[requestLog.count++] = request->incremental ? 'i' : 'f';
}

static void onPointer(int buttonMask, int x, int y, rfbClientPtr cl) {
    inputLog.pointerX = x;
    inputLog.pointerY = y;
    inputLog.buttonMask = buttonMask;
    ++inputLog.pointerEvents;
    rfbDefaultPtrAddEvent(buttonMask, x, y, cl);
}

static void onKey(rfbBool down, rfbKeySym keysym, rfbClientPtr cl) {
    (void)cl;
    if (inputLog.keyCount < kKeyLogMax)
        inputLog.keys[inputLog.keyCount++] = (unsigned)keysym | (down ? 1u << 31 : 0);
}

/* ---- pixels --------------------------------------------------------------- */

static unsigned encodeRgb(const rfbPixelFormat* f, unsigned rgb) {
    unsigned r = ((rgb >> 16) & 0xFF) * f->redMax / 255;
    unsigned g = ((rgb >> 8) & 0xFF) * f->greenMax / 255;
    unsigned b = (rgb & 0xFF) * f->blueMax / 255;
    return (r << f->redShift) | (g << f->greenShift) | (b << f->blueShift);
}

static void storePixel(char* p, int bitsPerPixel, unsigned v) {
    if (bitsPerPixel == 32) {
        uint32_t w = v;
        memcpy(p, &w, sizeof w);
    } else {
        uint16_t w = (uint16_t)v;
        memcpy(p, &w, sizeof w);
    }
}

static void putPixel(Server* s, int x, int y, unsigned rgb) {
    rfbScreenInfoPtr sc = s->screen;
    char* p = sc->frameBuffer + (size_t)y * sc->paddedWidthInBytes +
              (size_t)x * (sc->serverFormat.bitsPerPixel / 8);
    storePixel(p, sc->serverFormat.bitsPerPixel, encodeRgb(&sc->serverFormat, rgb));
}

/* Works on scaled screens too: they share the server's pixel format. */
static unsigned readRgb(const rfbScreenInfo* sc, int x, int y) {
    const rfbPixelFormat* f = &sc->serverFormat;
    const char* p =
        sc->frameBuffer + (size_t)y * sc->paddedWidthInBytes + (size_t)x * (f->bitsPerPixel / 8);
    unsigned v;
    if (f->bitsPerPixel == 32) {
        uint32_t w;
        memcpy(&w, p, sizeof w);
        v = w;
    } else {
        uint16_t w;
        memcpy(&w, p, sizeof w);
        v = w;
    }
    unsigned r = ((v >> f->redShift) & f->redMax) * 255 / f->redMax;
    unsigned g = ((v >> f->greenShift) & f->greenMax) * 255 / f->greenMax;
    unsigned b = ((v >> f->blueShift) & f->blueMax) * 255 / f->blueMax;
    return (r << 16) | (g << 8) | b;
}

/* ---- the picture ---------------------------------------------------------- */

/* Red across, green down, and 16-pixel blue checks: every pixel can be told
 * from its neighbours' and any rectangle has several colours. */
static unsigned patternRgb(int x, int y, int width, int height) {
    unsigned r = width > 1 ? (unsigned)(x * 255 / (width - 1)) : 0;
    unsigned g = height > 1 ? (unsigned)(y * 255 / (height - 1)) : 0;
    unsigned b = (((x >> 4) ^ (y >> 4)) & 1) ? 0xE0 : 0x20;
    return (r << 16) | (g << 8) | b;
}

static void drawPattern(Server* s) {
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x)
            putPixel(s, x, y, patternRgb(x, y, s->width, s->height));
}

/* Glyphs come from the character code, not from a font: not legible, but
 * strokes one pixel wide with the density and run lengths of text, which is
 * what an encoder sees. 5x7 in a 6x9 cell; a space stays empty. */
static unsigned glyphRow(unsigned char c, int row) {
    if (c == ' ') return 0;
    unsigned h = (c * 2654435761u) ^ ((unsigned)row * 0x9E3779B9u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 0x1F;
}

static void drawText(Server* s, int x0, int y0, unsigned rgb, const char* text) {
    for (int i = 0; text[i]; ++i)
        for (int row = 0; row < 7; ++row) {
            unsigned bits = glyphRow((unsigned char)text[i], row);
            for (int col = 0; col < 5; ++col) {
                int x = x0 + i * kCellWidth + col, y = y0 + 1 + row;
                if ((bits >> (4 - col) & 1) && x >= 0 && y >= 0 && x < s->width && y < s->height)
                    putPixel(s, x, y, rgb);
            }
        }
}

/* ---- clients -------------------------------------------------------------- */

/* What the command line and the encoding command impose on a client. Applied
 * before every update (displayHook) and before each client message is read,
 * so that it wins over whatever the client's SetEncodings chose. */
static void applyClientOptions(rfbClientPtr cl) {
    Server* s = cl->screen->screenData;
    if (s->forcedEncoding >= 0) {
        cl->preferredEncoding = s->forcedEncoding;
        if (s->forceCopyRect) cl->useCopyRect = TRUE;
    }
    /* SetScale is answered with type 4 only while this is clear when the
     * SetScale arrives; SetEncodings sets it again. */
    if (s->type4Resize) cl->useNewFBSize = FALSE;
}

static enum rfbNewClientAction newClient(rfbClientPtr cl) {
    applyClientOptions(cl);
    cl->clientFramebufferUpdateRequestHook = onUpdateRequest;
    return RFB_CLIENT_ACCEPT;
}

static void applyToAllClients(Server* s) {
    rfbClientIteratorPtr it = rfbGetClientIterator(s->screen);
    rfbClientPtr cl;
    while ((cl = rfbClientIteratorNext(it)))
        applyClientOptions(cl);
    rfbReleaseClientIterator(it);
}

/* libvncserver reads one message per client per call, so the options applied
 * here are in force for that message. */
static void serveClients(Server* s, long usec) {
    applyToAllClients(s);
    rfbProcessEvents(s->screen, usec);
}

/* The most recently connected client past the handshake, or NULL. */
static rfbClientPtr newestClient(Server* s) {
    rfbClientIteratorPtr it = rfbGetClientIterator(s->screen);
    rfbClientPtr cl, found = NULL;
    while (!found && (cl = rfbClientIteratorNext(it)))
        if (cl->sock != RFB_INVALID_SOCKET && cl->state == RFB_NORMAL) found = cl;
    rfbReleaseClientIterator(it);
    return found;
}

static int anyClientScaled(Server* s) {
    int scaled = 0;
    rfbClientIteratorPtr it = rfbGetClientIterator(s->screen);
    rfbClientPtr cl;
    while ((cl = rfbClientIteratorNext(it)))
        if (cl->scaledScreen != cl->screen) scaled = 1;
    rfbReleaseClientIterator(it);
    return scaled;
}

static int anythingToSend(Server* s) {
    int pending = 0;
    rfbClientIteratorPtr it = rfbGetClientIterator(s->screen);
    rfbClientPtr cl;
    while ((cl = rfbClientIteratorNext(it)))
        if (cl->sock != RFB_INVALID_SOCKET && cl->state == RFB_NORMAL && FB_UPDATE_PENDING(cl))
            pending = 1;
    rfbReleaseClientIterator(it);
    return pending;
}

/* ---- commands ------------------------------------------------------------- */

static void reply(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void reply(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    fflush(stdout);
}

/* Reads exactly `count` decimal integers and nothing else; false otherwise. */
static int parseInts(const char* args, int* out, int count) {
    const char* p = args;
    for (int i = 0; i < count; ++i) {
        char* end;
        errno = 0;
        long v = strtol(p, &end, 10);
        if (end == p || errno != 0 || v < -kMaxSide * 4 || v > kMaxSide * 4) return 0;
        out[i] = (int)v;
        p = end;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0';
}

static int parseColour(const char* word, unsigned* rgb) {
    if (strlen(word) != 6 || strspn(word, "0123456789abcdefABCDEF") != 6) return 0;
    *rgb = (unsigned)strtoul(word, NULL, 16);
    return 1;
}

static int insideScreen(const Server* s, int x, int y, int w, int h) {
    return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= s->width && y + h <= s->height;
}

/* Reads X Y W H (and `extra` more numbers) of an area on the screen into v;
 * replies with the error and returns 0 when they are not that. */
static int areaArgs(Server* s, const char* args, int* v, int extra, const char* usage) {
    if (!parseInts(args, v, 4 + extra)) {
        reply("ERR usage: %s", usage);
        return 0;
    }
    if (!insideScreen(s, v[0], v[1], v[2], v[3])) {
        reply("ERR rectangle outside the %dx%d screen", s->width, s->height);
        return 0;
    }
    return 1;
}

static void cmdFill(Server* s, char* args) {
    static const char usage[] = "fill X Y W H RRGGBB";
    /* The colour is the last word; the four numbers come before it. */
    char* colour = strrchr(args, ' ');
    unsigned rgb = 0;
    int v[4];
    if (colour) *colour++ = '\0';
    if (!colour || !parseColour(colour, &rgb)) {
        reply("ERR usage: %s", usage);
        return;
    }
    if (!areaArgs(s, args, v, 0, usage)) return;
    for (int y = v[1]; y < v[1] + v[3]; ++y)
        for (int x = v[0]; x < v[0] + v[2]; ++x)
            putPixel(s, x, y, rgb);
    rfbMarkRectAsModified(s->screen, v[0], v[1], v[0] + v[2], v[1] + v[3]);
    reply("OK");
}

/* Soft colour waves with a little grain: thousands of colours, no edges. */
static unsigned photoRgb(int x, int y, int seed) {
    unsigned channels = 0;
    for (int c = 0; c < 3; ++c) {
        double fx = 0.011 + 0.004 * ((seed + c) % 5), fy = 0.017 - 0.003 * ((seed + 2 * c) % 4);
        double v = 128 + 70 * sin(x * fx + c * 2.1 + seed) + 50 * cos(y * fy - c * 1.3) +
                   20 * sin((x + y) * 0.05 + seed * 0.7);
        unsigned grain =
            ((unsigned)(x * 73856093u ^ y * 19349663u ^ (unsigned)seed * 83492791u) >> 7) % 9;
        int level = (int)v + (int)grain - 4;
        level = level < 0 ? 0 : level > 255 ? 255 : level;
        channels = channels << 8 | (unsigned)level;
    }
    return channels;
}

static void cmdPhoto(Server* s, char* args) {
    int v[5];
    if (!areaArgs(s, args, v, 1, "photo X Y W H SEED")) return;
    for (int y = v[1]; y < v[1] + v[3]; ++y)
        for (int x = v[0]; x < v[0] + v[2]; ++x)
            putPixel(s, x, y, photoRgb(x - v[0], y - v[1], v[4]));
    rfbMarkRectAsModified(s->screen, v[0], v[1], v[0] + v[2], v[1] + v[3]);
    reply("OK");
}

static void cmdText(Server* s, char* args) {
    /* X, Y and the colour are the first three words; the rest is the text. */
    char* words[3];
    char* p = args;
    for (int i = 0; i < 3; ++i) {
        words[i] = p;
        p += strcspn(p, " ");
        if (*p) *p++ = '\0';
    }
    unsigned rgb = 0;
    int v[2];
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%s %s", words[0], words[1]);
    if (!*p || !parseColour(words[2], &rgb) || !parseInts(numbers, v, 2)) {
        reply("ERR usage: text X Y RRGGBB STRING");
        return;
    }
    int w = (int)strlen(p) * kCellWidth;
    if (!insideScreen(s, v[0], v[1], 1, 1)) {
        reply("ERR text starts outside the %dx%d screen", s->width, s->height);
        return;
    }
    drawText(s, v[0], v[1], rgb, p);
    rfbMarkRectAsModified(s->screen, v[0], v[1], v[0] + w, v[1] + kCellHeight);
    reply("OK");
}

static void cmdScroll(Server* s, char* args) {
    int v[6];
    if (!parseInts(args, v, 6)) {
        reply("ERR usage: scroll X Y W H DX DY");
        return;
    }
    int x = v[0], y = v[1], w = v[2], h = v[3], dx = v[4], dy = v[5];
    if (!insideScreen(s, x, y, w, h) || abs(dx) >= w || abs(dy) >= h || (dx == 0 && dy == 0)) {
        reply("ERR the area must lie inside the %dx%d screen and move by less than its size",
              s->width, s->height);
        return;
    }
    /* The destination: the part of the area that the moved area still covers. */
    int x1 = dx > 0 ? x + dx : x, x2 = dx > 0 ? x + w : x + w + dx;
    int y1 = dy > 0 ? y + dy : y, y2 = dy > 0 ? y + h : y + h + dy;
    applyToAllClients(s);
    /* For clients that draw no cursor shapes libvncserver looks at the
     * cursor's size while scheduling a copy; we draw none, so lend it an
     * empty one for the call. */
    static rfbCursor emptyCursor;
    int lent = s->screen->cursor == NULL;
    if (lent) s->screen->cursor = &emptyCursor;
    rfbDoCopyRect(s->screen, x1, y1, x2, y2, dx, dy);
    if (lent) s->screen->cursor = NULL;
    /* A copy leaves the scaled pictures as they were: send scaled clients
     * the result as pixels instead. */
    if (anyClientScaled(s)) rfbMarkRectAsModified(s->screen, x1, y1, x2, y2);
    reply("OK");
}

static void cmdCursor(Server* s, char* args) {
    char* kind = strrchr(args, ' ');
    int v[2];
    if (kind) *kind++ = '\0';
    int opaque = kind && strcmp(kind, "opaque") == 0;
    int masked = kind && strcmp(kind, "masked") == 0;
    int none = kind && strcmp(kind, "none") == 0;
    if (!(opaque || masked || none) || !parseInts(args, v, 2)) {
        reply("ERR usage: cursor W H opaque|masked|none");
        return;
    }
    if (none) {
        rfbSetCursor(s->screen, NULL);
        reply("OK");
        return;
    }
    int w = v[0], h = v[1];
    if (w < 1 || h < 1 || w > kMaxCursorSide || h > kMaxCursorSide) {
        reply("ERR a cursor is 1 to %d pixels a side", kMaxCursorSide);
        return;
    }
    int bpp = s->bitsPerPixel / 8, rowBytes = (w + 7) / 8;
    rfbCursorPtr c = calloc(1, sizeof *c);
    unsigned char* pixels = calloc((size_t)w * h, (size_t)bpp);
    unsigned char* mask = calloc((size_t)rowBytes, (size_t)h);
    if (!c || !pixels || !mask) {
        free(c);
        free(pixels);
        free(mask);
        reply("ERR out of memory");
        return;
    }
    /* A black frame around colours, so that both the black-is-transparent
     * rule and the mask have something to act on. */
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            unsigned rgb =
                frame ? 0 : ((64 + 191u * x / w) << 16) | ((255 - 191u * y / h) << 8) | 0x80;
            storePixel((char*)pixels + ((size_t)y * w + x) * bpp, s->bitsPerPixel,
                       encodeRgb(&s->screen->serverFormat, rgb));
            if (opaque || x <= y) mask[y * rowBytes + x / 8] |= (unsigned char)(0x80 >> (x % 8));
        }
    /* An opaque mask is 0xFF to the last bit, padding included. */
    if (opaque) memset(mask, 0xFF, (size_t)rowBytes * h);
    c->width = (unsigned short)w;
    c->height = (unsigned short)h;
    c->xhot = (unsigned short)(w / 2);
    c->yhot = (unsigned short)(h / 2);
    c->richSource = pixels;
    c->mask = mask;
    c->cleanup = c->cleanupRichSource = c->cleanupMask = TRUE;
    rfbSetCursor(s->screen, c);
    reply("OK");
}

static void sendResizeMessage(rfbClientPtr cl, int width, int height) {
    char message[sz_rfbResizeFrameBufferMsg] = {rfbResizeFrameBuffer, 0,
                                                (char)(width >> 8),   (char)width,
                                                (char)(height >> 8),  (char)height};
    if (rfbWriteExact(cl, message, sizeof message) < 0) rfbCloseClient(cl);
}

static void cmdResize(Server* s, char* args) {
    int v[2];
    if (!parseInts(args, v, 2) || v[0] < 1 || v[1] < 1 || v[0] > kMaxSide || v[1] > kMaxSide) {
        reply("ERR usage: resize W H, 1 to %d each", kMaxSide);
        return;
    }
    int bytes = s->bitsPerPixel / 8;
    char* fb = calloc((size_t)v[0] * v[1], (size_t)bytes);
    if (!fb) {
        reply("ERR out of memory");
        return;
    }
    char* old = s->screen->frameBuffer;
    /* No update goes out before the new picture is drawn: we send them. */
    if (s->bitsPerPixel == 32)
        rfbNewFramebuffer(s->screen, fb, v[0], v[1], 8, 3, 4);
    else
        rfbNewFramebuffer(s->screen, fb, v[0], v[1], 5, 3, 2);
    free(old);
    s->width = v[0];
    s->height = v[1];
    drawPattern(s);
    if (s->type4Resize) {
        rfbClientIteratorPtr it = rfbGetClientIterator(s->screen);
        rfbClientPtr cl;
        while ((cl = rfbClientIteratorNext(it)))
            if (cl->sock != RFB_INVALID_SOCKET && cl->state == RFB_NORMAL) {
                sendResizeMessage(cl, v[0], v[1]);
                ++s->resizesSent;
            }
        rfbReleaseClientIterator(it);
    }
    reply("OK");
}

static const struct {
    const char* name;
    int encoding;
} kEncodings[] = {
    {"raw", rfbEncodingRaw},         {"copyrect", rfbEncodingRaw},
    {"rre", rfbEncodingRRE},         {"corre", rfbEncodingCoRRE},
    {"hextile", rfbEncodingHextile}, {"zlib", rfbEncodingZlib},
    {"tight", rfbEncodingTight},     {"auto", -1},
};

static void cmdEncoding(Server* s, char* args) {
    for (size_t i = 0; i < sizeof kEncodings / sizeof kEncodings[0]; ++i) {
        if (strcmp(args, kEncodings[i].name) == 0) {
            s->forcedEncoding = kEncodings[i].encoding;
            s->forceCopyRect = strcmp(args, "copyrect") == 0;
            applyToAllClients(s);
            reply("OK");
            return;
        }
    }
    reply("ERR usage: encoding raw|copyrect|rre|corre|hextile|zlib|tight|auto");
}

static void cmdPixel(Server* s, char* args) {
    int v[2];
    if (!parseInts(args, v, 2)) {
        reply("ERR usage: pixel X Y");
        return;
    }
    if (!insideScreen(s, v[0], v[1], 1, 1)) {
        reply("ERR point outside the %dx%d screen", s->width, s->height);
        return;
    }
    reply("PIXEL %06X", readRgb(s->screen, v[0], v[1]));
}

static int writePpm(const rfbScreenInfo* sc, const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f) return 0;
    fprintf(f, "P6\n%d %d\n255\n", sc->width, sc->height);
    for (int y = 0; y < sc->height; ++y)
        for (int x = 0; x < sc->width; ++x) {
            unsigned rgb = readRgb(sc, x, y);
            unsigned char px[3] = {(unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8),
                                   (unsigned char)rgb};
            fwrite(px, 1, 3, f);
        }
    return fclose(f) == 0;
}

static void cmdDump(Server* s, char* args) {
    if (!*args) {
        reply("ERR usage: dump FILE");
        return;
    }
    if (!writePpm(s->screen, args)) {
        reply("ERR cannot write %s: %s", args, strerror(errno));
        return;
    }
    reply("OK");
}

static void cmdDumpClient(Server* s, char* args) {
    rfbClientPtr cl = newestClient(s);
    if (!*args || !cl) {
        reply(cl ? "ERR usage: dumpclient FILE" : "ERR no client");
        return;
    }
    if (!writePpm(cl->scaledScreen, args)) {
        reply("ERR cannot write %s: %s", args, strerror(errno));
        return;
    }
    reply("OK");
}

static void cmdSync(Server* s, char* args) {
    (void)args;
    if (s->paused) {
        reply("ERR paused");
        return;
    }
    long long end = nowMs() + kSyncMs;
    while (anythingToSend(s) && nowMs() < end)
        serveClients(s, 10000);
    if (anythingToSend(s)) {
        reply("ERR a client still has updates waiting after %d ms", kSyncMs);
        return;
    }
    reply("OK");
}

static void cmdStats(Server* s, char* args) {
    (void)args;
    static const struct {
        const char* name;
        uint32_t encoding;
    } counted[] = {
        {"raw", rfbEncodingRaw},
        {"copyrect", rfbEncodingCopyRect},
        {"rre", rfbEncodingRRE},
        {"corre", rfbEncodingCoRRE},
        {"hextile", rfbEncodingHextile},
        {"zlib", rfbEncodingZlib},
        {"tight", rfbEncodingTight},
        {"desktopsize", rfbEncodingNewFBSize},
        {"richcursor", rfbEncodingRichCursor},
    };
    enum { kCounted = sizeof counted / sizeof counted[0] };
    int totals[kCounted] = {0};
    rfbClientIteratorPtr it = rfbGetClientIterator(s->screen);
    rfbClientPtr cl;
    while ((cl = rfbClientIteratorNext(it)))
        for (int i = 0; i < kCounted; ++i)
            totals[i] += rfbStatGetEncodingCountSent(cl, counted[i].encoding);
    rfbReleaseClientIterator(it);
    char line[512];
    int used = snprintf(line, sizeof line, "STATS");
    for (int i = 0; i < kCounted; ++i)
        used +=
            snprintf(line + used, sizeof line - (size_t)used, " %s=%d", counted[i].name, totals[i]);
    reply("%s resize=%d", line, s->resizesSent);
}

static void cmdPause(Server* s, char* args) {
    (void)args;
    s->paused = 1;
    reply("OK");
}

static void cmdResume(Server* s, char* args) {
    (void)args;
    s->paused = 0;
    reply("OK");
}

static void cmdPointer(Server* s, char* args) {
    (void)s;
    (void)args;
    reply("POINTER %d %d %d %d", inputLog.pointerX, inputLog.pointerY, inputLog.buttonMask,
          inputLog.pointerEvents);
}

static void cmdKeys(Server* s, char* args) {
    (void)s;
    (void)args;
    char line[kKeyLogMax * 11 + 8];
    int used = snprintf(line, sizeof line, "KEYS");
    for (int i = 0; i < inputLog.keyCount; ++i)
        used += snprintf(line + used, sizeof line - (size_t)used, " %c%x",
                         (inputLog.keys[i] >> 31) ? '+' : '-', inputLog.keys[i] & 0x7FFFFFFFu);
    inputLog.keyCount = 0;
    reply("%s", line);
}

static void cmdRequests(Server* s, char* args) {
    (void)s;
    (void)args;
    char line[kRequestLogMax * 24 + 16];
    int used = snprintf(line, sizeof line, "REQUESTS");
    for (int i = 0; i < requestLog.count; ++i)
        used += snprintf(line + used, sizeof line - (size_t)used, " %lld%c", requestLog.ms[i],
                         requestLog.incremental[i]);
    requestLog.count = 0;
    reply("%s", line);
}

static void cmdClients(Server* s, char* args) {
    (void)args;
    /* Let libvncserver notice clients that have just hung up. */
    if (!s->paused) serveClients(s, 0);
    int n = 0;
    rfbClientIteratorPtr it = rfbGetClientIterator(s->screen);
    rfbClientPtr cl;
    while ((cl = rfbClientIteratorNext(it)))
        if (cl->sock != RFB_INVALID_SOCKET) ++n;
    rfbReleaseClientIterator(it);
    reply("CLIENTS %d", n);
}

static void cmdQuit(Server* s, char* args) {
    (void)args;
    s->running = 0;
    reply("OK");
}

typedef struct {
    const char* name;
    void (*run)(Server* s, char* args);
} Command;

static const Command commands[] = {
    {"fill", cmdFill},         {"photo", cmdPhoto},
    {"text", cmdText},         {"scroll", cmdScroll},
    {"cursor", cmdCursor},     {"resize", cmdResize},
    {"encoding", cmdEncoding}, {"pixel", cmdPixel},
    {"dump", cmdDump},         {"dumpclient", cmdDumpClient},
    {"sync", cmdSync},         {"stats", cmdStats},
    {"pause", cmdPause},       {"resume", cmdResume},
    {"clients", cmdClients},   {"quit", cmdQuit},
    {"pointer", cmdPointer},   {"keys", cmdKeys},
    {"requests", cmdRequests},
};

static void runLine(Server* s, char* line) {
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == ' '))
        line[--len] = '\0';
    char* name = line;
    while (*name == ' ')
        ++name;
    char* args = name + strcspn(name, " ");
    if (*args) *args++ = '\0';
    while (*args == ' ')
        ++args;
    for (size_t i = 0; i < sizeof commands / sizeof commands[0]; ++i) {
        if (strcmp(name, commands[i].name) == 0) {
            commands[i].run(s, args);
            return;
        }
    }
    reply("ERR unknown command '%s'", name);
}

/* Runs every complete line read so far; false at end of input. */
static int readCommands(Server* s, char* buf, size_t* used) {
    ssize_t n = read(STDIN_FILENO, buf + *used, kLineMax - *used);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return 0;
    *used += (size_t)n;
    char* start = buf;
    char* nl;
    while (s->running && (nl = memchr(start, '\n', *used - (size_t)(start - buf)))) {
        *nl = '\0';
        runLine(s, start);
        start = nl + 1;
    }
    *used -= (size_t)(start - buf);
    memmove(buf, start, *used);
    if (*used == kLineMax) {
        reply("ERR line too long");
        *used = 0;
    }
    return 1;
}

/* ---- start-up ------------------------------------------------------------- */

static void usage(void) {
    fprintf(stderr, "usage: kestrel_test_server -port N -size WxH [-password SECRET] [-bpp 32|16]"
                    " [-type4-resize] [libvncserver flags]\n"
                    "       kestrel_test_server --demo PORT PASSWORD\n");
    rfbUsage();
}

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--demo") == 0) {
        if (argc != 4) {
            usage();
            return 2;
        }
        return runDemoDesktop(atoi(argv[2]), argv[3]);
    }
    int port = -1, width = 0, height = 0, bpp = 32, type4Resize = 0;
    const char* password = NULL;

    /* Take our own flags out; what is left goes to libvncserver. */
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        int hasValue = i + 1 < argc;
        if (strcmp(a, "-port") == 0 && hasValue) {
            port = atoi(argv[++i]);
        } else if (strcmp(a, "-size") == 0 && hasValue) {
            if (sscanf(argv[++i], "%dx%d", &width, &height) != 2) width = 0;
        } else if (strcmp(a, "-password") == 0 && hasValue) {
            password = argv[++i];
        } else if (strcmp(a, "-bpp") == 0 && hasValue) {
            bpp = atoi(argv[++i]);
        } else if (strcmp(a, "-type4-resize") == 0) {
            type4Resize = 1;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = NULL;
    if (port <= 0 || port > 65535 || width < 1 || height < 1 || width > kMaxSide ||
        height > kMaxSide || (bpp != 32 && bpp != 16)) {
        usage();
        return 2;
    }

    Server s = {NULL, width, height, bpp, 1, 0, -1, 0, type4Resize, 0};
    s.screen = bpp == 32 ? rfbGetScreen(&argc, argv, width, height, 8, 3, 4)
                         : rfbGetScreen(&argc, argv, width, height, 5, 3, 2);
    if (!s.screen) return 2;
    if (argc > 1) {
        fprintf(stderr, "kestrel_test_server: unknown argument %s\n", argv[1]);
        usage();
        return 2;
    }

    s.screen->frameBuffer = calloc((size_t)width * height, (size_t)bpp / 8);
    if (!s.screen->frameBuffer) return 1;
    if (strcmp(s.screen->desktopName, "LibVNCServer") == 0) s.screen->desktopName = "kestrel test";
    s.screen->port = port;
    s.screen->autoPort = FALSE;
    /* Loopback only, whatever flags came through: no IPv6, no httpd. */
    s.screen->listenInterface = htonl(INADDR_LOOPBACK);
    s.screen->ipv6port = 0;
    s.screen->http6Port = 0;
    s.screen->httpDir = NULL;
    /* The viewer asks for an exclusive session; treating every client as shared
     * means a new one is neither refused nor throws out the one before it. */
    if (!s.screen->neverShared) s.screen->alwaysShared = TRUE;
    s.screen->screenData = &s;
    s.screen->newClientHook = newClient;
    s.screen->ptrAddEvent = onPointer;
    s.screen->kbdAddEvent = onKey;
    s.screen->displayHook = applyClientOptions;

    char* passwords[2] = {(char*)password, NULL};
    if (password) {
        s.screen->authPasswdData = passwords;
        s.screen->passwordCheck = rfbCheckPasswordByList;
    }

    /* libvncserver would draw its default cursor into the picture of every
     * client that cannot take cursor shapes; the picture must stay as drawn. */
    s.screen->cursor = NULL;
    drawPattern(&s);

    /* A client hanging up mid-write must not kill us, nor a test that went away. */
    signal(SIGPIPE, SIG_IGN);
    rfbInitServer(s.screen);
    if (s.screen->listenSock == RFB_INVALID_SOCKET) {
        fprintf(stderr, "kestrel_test_server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    reply("READY %d", s.screen->port);

    static char buf[kLineMax];
    size_t used = 0;
    while (s.running) {
        /* Wait on stdin and libvncserver's sockets together, so that commands
         * are answered at once; the timeout keeps deferred updates flowing.
         * While paused, only stdin counts. */
        fd_set fds;
        if (s.paused)
            FD_ZERO(&fds);
        else
            fds = s.screen->allFds;
        FD_SET(STDIN_FILENO, &fds);
        int maxFd = s.screen->maxFd > STDIN_FILENO ? s.screen->maxFd : STDIN_FILENO;
        struct timeval tv = {0, 10000};
        int n = select(maxFd + 1, &fds, NULL, NULL, &tv);
        if (n < 0 && errno != EINTR) break;
        if (n > 0 && FD_ISSET(STDIN_FILENO, &fds) && !readCommands(&s, buf, &used)) break;
        if (s.running && !s.paused) serveClients(&s, 0);
    }

    rfbShutdownServer(s.screen, TRUE);
    free(s.screen->frameBuffer);
    s.screen->frameBuffer = NULL;
    rfbScreenCleanup(s.screen);
    return 0;
}
