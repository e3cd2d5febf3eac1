/*
 * Kestrel's own RFB test server: a libvncserver screen with a fixed picture,
 * listening on 127.0.0.1 only and driven line by line over stdin.
 *
 *   kestrel_test_server -port N -size WxH [-password SECRET] [-bpp 32|16]
 *                       [libvncserver flags such as -deferupdate MS]
 *
 * Once listening it prints "READY <port>". Every command line gets exactly one
 * reply line ("ERR <why>" when it cannot be done), flushed at once:
 *   fill X Y W H RRGGBB   paints a rectangle and marks it modified -> OK
 *   pixel X Y             the colour at X,Y                        -> PIXEL RRGGBB
 *   clients               connected clients                        -> CLIENTS n
 *   quit                  clean exit                               -> OK
 * End of input also exits, so a test that dies never leaves us behind.
 *
 * The picture must stay in step with testPatternPixel() in tests/peers/peers.cpp.
 */
#include <rfb/rfb.h>

#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <unistd.h>

enum { kMaxSide = 8192, kLineMax = 65536 };

typedef struct {
    rfbScreenInfoPtr screen;
    int width, height;
    int running;
} Server;

/* ---- the picture ---------------------------------------------------------- */

/* Red across, green down, and 16-pixel blue checks: every pixel can be told
 * from its neighbours' and any rectangle has several colours. */
static unsigned patternRgb(int x, int y, int width, int height) {
    unsigned r = width > 1 ? (unsigned)(x * 255 / (width - 1)) : 0;
    unsigned g = height > 1 ? (unsigned)(y * 255 / (height - 1)) : 0;
    unsigned b = (((x >> 4) ^ (y >> 4)) & 1) ? 0xE0 : 0x20;
    return (r << 16) | (g << 8) | b;
}

static void putPixel(Server* s, int x, int y, unsigned rgb) {
    const rfbPixelFormat* f = &s->screen->serverFormat;
    unsigned r = ((rgb >> 16) & 0xFF) * f->redMax / 255;
    unsigned g = ((rgb >> 8) & 0xFF) * f->greenMax / 255;
    unsigned b = (rgb & 0xFF) * f->blueMax / 255;
    unsigned v = (r << f->redShift) | (g << f->greenShift) | (b << f->blueShift);
    char* p = s->screen->frameBuffer + (size_t)y * s->screen->paddedWidthInBytes +
              (size_t)x * (f->bitsPerPixel / 8);
    if (f->bitsPerPixel == 32) {
        uint32_t w = v;
        memcpy(p, &w, sizeof w);
    } else {
        uint16_t w = (uint16_t)v;
        memcpy(p, &w, sizeof w);
    }
}

static unsigned getPixel(Server* s, int x, int y) {
    const rfbPixelFormat* f = &s->screen->serverFormat;
    const char* p = s->screen->frameBuffer + (size_t)y * s->screen->paddedWidthInBytes +
                    (size_t)x * (f->bitsPerPixel / 8);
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

static void drawPattern(Server* s) {
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x)
            putPixel(s, x, y, patternRgb(x, y, s->width, s->height));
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

static int insideScreen(const Server* s, int x, int y, int w, int h) {
    return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= s->width && y + h <= s->height;
}

static void cmdFill(Server* s, char* args) {
    /* The colour is the last word; the four numbers come before it. */
    char* colour = strrchr(args, ' ');
    if (!colour) {
        reply("ERR usage: fill X Y W H RRGGBB");
        return;
    }
    *colour++ = '\0';
    unsigned long rgb = strtoul(colour, NULL, 16);
    int v[4];
    if (strlen(colour) != 6 || strspn(colour, "0123456789abcdefABCDEF") != 6 ||
        !parseInts(args, v, 4)) {
        reply("ERR usage: fill X Y W H RRGGBB");
        return;
    }
    if (!insideScreen(s, v[0], v[1], v[2], v[3])) {
        reply("ERR rectangle outside the %dx%d screen", s->width, s->height);
        return;
    }
    for (int y = v[1]; y < v[1] + v[3]; ++y)
        for (int x = v[0]; x < v[0] + v[2]; ++x)
            putPixel(s, x, y, (unsigned)rgb);
    rfbMarkRectAsModified(s->screen, v[0], v[1], v[0] + v[2], v[1] + v[3]);
    reply("OK");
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
    reply("PIXEL %06X", getPixel(s, v[0], v[1]));
}

static void cmdClients(Server* s, char* args) {
    (void)args;
    /* Let libvncserver notice clients that have just hung up. */
    rfbProcessEvents(s->screen, 0);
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
    {"fill", cmdFill},
    {"pixel", cmdPixel},
    {"clients", cmdClients},
    {"quit", cmdQuit},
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
                    " [libvncserver flags]\n");
    rfbUsage();
}

int main(int argc, char** argv) {
    int port = -1, width = 0, height = 0, bpp = 32;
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

    Server s = {NULL, width, height, 1};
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
         * are answered at once; the timeout keeps deferred updates flowing. */
        fd_set fds = s.screen->allFds;
        FD_SET(STDIN_FILENO, &fds);
        int maxFd = s.screen->maxFd > STDIN_FILENO ? s.screen->maxFd : STDIN_FILENO;
        struct timeval tv = {0, 10000};
        int n = select(maxFd + 1, &fds, NULL, NULL, &tv);
        if (n < 0 && errno != EINTR) break;
        if (n > 0 && FD_ISSET(STDIN_FILENO, &fds) && !readCommands(&s, buf, &used)) break;
        if (s.running) rfbProcessEvents(s.screen, 0);
    }

    rfbShutdownServer(s.screen, TRUE);
    free(s.screen->frameBuffer);
    s.screen->frameBuffer = NULL;
    rfbScreenCleanup(s.screen);
    return 0;
}
