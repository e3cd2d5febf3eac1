/*
 * Every frame the whole desktop is drawn from its state into nextPicture; only the
 * 16x16 tiles that differ from what was shown go to libvncserver, so a client
 * is sent the clock, the ball and the pointer's marks, not the whole screen.
 */
#include "tests/server/demo_desktop.h"

#include "tests/server/demo_canvas.h"
#include "tests/server/demo_keys.h"

#include <rfb/rfb.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

enum {
    kWidth = 800,
    kHeight = 600,
    kTile = 16,
    kFrameMs = 33,
    kInkRadius = 2,
};

/* Where things are, in desktop pixels. */
enum {
    /* The two columns of panels fit together by these numbers: both end at y 400 (104 + 296 and
       276 + 124), and the right one ends at x 784, a margin short of the edge. Change one and the
       others must follow. */
    kMargin = 16,
    kBannerHeight = 72,
    kRampY = 72,
    kRampHeight = 16,
    kPanelTop = 104,
    kLeftX = 16,
    kRightX = 404,
    kPanelWidth = 380,
    kKeysHeight = 296,
    kBallHeight = 160,
    kPointerTop = 276,
    kPointerHeight = 124,
    kHintsTop = 416,
    kHintsHeight = 120,
    kStatusY = 556,
    kClearX = 652,
    kClearY = 460,
    kClearWidth = 116,
    kClearHeight = 44,
    kBallRadius = 18,
};

/* Every colour is one that 8-bit r3g2b3 clients see as it is: red and blue in
 * steps of 255/7, green in steps of 85. Dark greys would turn green there. */
static const uint32_t kBackground = 0x000024, kPanel = 0x000049, kPanelEdge = 0x2455B6,
                      kHeading = 0xFFAA00, kBody = 0xFFFFFF, kDim = 0x92AAB6, kAccent = 0x00FFFF,
                      kButton = 0x0055B6;

/* The ink colours, by the lowest button held: left, middle, right. */
static const uint32_t kInk[4] = {0, 0xFFFF00, 0x00FF00, 0xFF55FF};

/* There is one state for all viewers: whoever moves the pointer or types changes the same picture,
   and strokes from two viewers at once run into each other. */
typedef struct {
    rfbScreenInfoPtr screen;
    int port;
    long long startMs;
    DemoKeys keys;
    int pointerX, pointerY, buttons, pointerEvents, seenPointer;
    int strokeX, strokeY, stroking; /* the last inked point of the stroke */
    int pressedOnClear;
} Demo;

static Demo demo;
/* Drawing goes to nextPicture; shownPicture holds what was last copied to the frame buffer, and
   the two are compared tile by tile. */
static uint32_t nextPicture[kWidth * kHeight], shownPicture[kWidth * kHeight];
static unsigned char ink[kWidth * kHeight]; /* an index into kInk; 0 for none */
static volatile sig_atomic_t stopRequested;

/* The handler only sets a flag, as little else is allowed in a signal handler; the main loop sees
   it on its next turn. */
static void onStopSignal(int signo) {
    (void)signo;
    stopRequested = 1;
}

/* The monotonic clock keeps the animation and the uptime steady when the wall clock is set. */
static long long nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* ---- input ---------------------------------------------------------------- */

static int insideClear(int x, int y) {
    return x >= kClearX && y >= kClearY && x < kClearX + kClearWidth && y < kClearY + kClearHeight;
}

/* The + 1 rounds the dot: with radius 2 the limit is 5, which keeps all of the 5x5 square but its
   four corners. Dots at the border are clipped here, since ink is written directly and not through
   canvasFill. */
static void inkDot(int cx, int cy, unsigned char colour) {
    for (int dy = -kInkRadius; dy <= kInkRadius; ++dy)
        for (int dx = -kInkRadius; dx <= kInkRadius; ++dx) {
            int x = cx + dx, y = cy + dy;
            if (dx * dx + dy * dy <= kInkRadius * kInkRadius + 1 && x >= 0 && y >= 0 &&
                x < kWidth && y < kHeight)
                ink[y * kWidth + x] = colour;
        }
}

/* Steps one pixel at a time along the longer axis, so that fast pointer moves leave no gaps. From
   0,0 to 6,3 there are 6 steps, and step 3 lands on 3,1. A line of no length has 0 steps and must
   not divide by them. */
static void inkLine(int x0, int y0, int x1, int y1, unsigned char colour) {
    int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    int steps = dx > dy ? dx : dy;
    for (int i = 0; i <= steps; ++i)
        inkDot(steps ? x0 + (x1 - x0) * i / steps : x0, steps ? y0 + (y1 - y0) * i / steps : y0,
               colour);
}

/* Expects at least one of the three lowest bits to be set, as anything but left or middle counts
   as right. With middle and right held (mask 6) the ink is 2. */
static unsigned char inkOfButtons(int mask) {
    return mask & 1 ? 1 : mask & 2 ? 2 : 3;
}

static void onPointer(int mask, int x, int y, rfbClientPtr cl) {
    Demo* d = cl->screen->screenData;
    x = x < 0 ? 0 : x >= kWidth ? kWidth - 1 : x;
    y = y < 0 ? 0 : y >= kHeight ? kHeight - 1 : y;
    /* Only the three real buttons count; the wheel bits 8 and 16 must neither draw nor press
       Clear. */
    int held = mask & 7, wasHeld = d->buttons & 7;
    /* Where the press begins decides what it does until all buttons are up: a drag that starts on
       Clear never inks, and a stroke that runs over Clear wipes nothing. */
    if (held && !wasHeld) {
        d->pressedOnClear = insideClear(x, y);
        d->stroking = 0;
        if (d->pressedOnClear) {
            memset(ink, 0, sizeof ink);
            demoKeysClear(&d->keys);
        }
    }
    /* The first point of a stroke is a single dot; later ones are joined to the point before,
       which is why strokeX and strokeY are stored after the drawing. */
    if (held && !d->pressedOnClear) {
        if (d->stroking)
            inkLine(d->strokeX, d->strokeY, x, y, inkOfButtons(mask));
        else
            inkDot(x, y, inkOfButtons(mask));
        d->strokeX = x;
        d->strokeY = y;
        d->stroking = 1;
    }
    if (!held) d->pressedOnClear = d->stroking = 0;
    d->pointerX = x;
    d->pointerY = y;
    d->buttons = mask;
    d->seenPointer = 1;
    ++d->pointerEvents;
    /* Our hook replaces libvncserver's own, so its default handler is called to keep the library's
       cursor position up to date. */
    rfbDefaultPtrAddEvent(mask, x, y, cl);
}

static void onKey(rfbBool down, rfbKeySym keysym, rfbClientPtr cl) {
    Demo* d = cl->screen->screenData;
    demoKeysEvent(&d->keys, (uint32_t)keysym, down);
}

/* ---- the picture ---------------------------------------------------------- */

static void drawPanel(DemoCanvas* c, int x, int y, int w, int h, const char* title) {
    canvasFill(c, x, y, w, h, kPanel);
    canvasFrame(c, x, y, w, h, kPanelEdge);
    canvasText(c, x + 12, y + 10, 2, kHeading, title);
    canvasFill(c, x + 12, y + 30, w - 24, 1, kPanelEdge);
}

static void drawBanner(DemoCanvas* c, long long ms) {
    canvasGradient(c, 0, 0, kWidth, kBannerHeight, 0x000049, 0x0055B6);
    /* The black copy, 3 pixels right and down, is the shadow and has to be drawn before the white
       one. */
    canvasText(c, kMargin + 3, 23, 4, 0x000000, "Kestrel demo desktop");
    canvasText(c, kMargin, 20, 4, 0xFFFFFF, "Kestrel demo desktop");

    /* The clock on show is local wall time, unlike ms, which only drives the motion. */
    time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    char clock[16], date[32];
    strftime(clock, sizeof clock, "%H:%M:%S", &local);
    strftime(date, sizeof date, "%a %d %b %Y", &local);
    /* Right-aligned by its width: eight characters at scale 4 take 192 pixels, so the clock starts
       at x 592. */
    canvasText(c, kWidth - kMargin - canvasTextWidth(4, clock), 8, 4, kHeading, clock);
    canvasText(c, kWidth - kMargin - canvasTextWidth(2, date), 46, 2, kBody, date);

    /* A rainbow that scrolls left, a full turn every four seconds. */
    int shift = (int)(ms % 4000 * kWidth / 4000);
    /* At 1000 ms the shift is 200, so column 0 gets hue 90, which column 200 had at 0 ms. The hue
       can pass 360 here; hueRgb wraps it. */
    for (int x = 0; x < kWidth; ++x)
        canvasFill(c, x, kRampY, 1, kRampHeight, hueRgb((x + shift) * 360 / kWidth, 200));
}

static void drawKeys(DemoCanvas* c, const Demo* d, long long ms) {
    drawPanel(c, kLeftX, kPanelTop, kPanelWidth, kKeysHeight, "Keyboard");
    int x = kLeftX + 12, y = kPanelTop + 40;
    for (int row = 0; row < kDemoKeyRows; ++row) {
        int end = canvasText(c, x, y + row * 20, 2, kBody, d->keys.lines[row]);
        /* The caret stands after the text of the line being typed, half a second on and half a
           second off. */
        if (row == d->keys.row && ms / 500 % 2 == 0)
            canvasFill(c, end, y + row * 20, 10, 14, kAccent);
    }
    canvasText(c, x, kPanelTop + kKeysHeight - 24, 2, kAccent, d->keys.last);
}

/* Turns a growing time into a position that runs from 0 to range and back: with range 320, 350
   gives 290. The check for an empty range also keeps the modulo from dividing by zero. */
static int triangle(long long t, int range) {
    if (range <= 0) return 0;
    long long phase = t % (2LL * range);
    return (int)(phase < range ? phase : 2LL * range - phase);
}

/* The ball's place follows from the time alone, with no stored position, so skipped frames do not
   slow it down. The spans leave room for the radius: the centre runs from x 434 to 754, and the
   disc stays 12 pixels inside the panel's sides. */
static void drawBall(DemoCanvas* c, long long ms) {
    drawPanel(c, kRightX, kPanelTop, kPanelWidth, kBallHeight, "Moving picture");
    int left = kRightX + 12 + kBallRadius, top = kPanelTop + 40 + kBallRadius;
    int spanX = kPanelWidth - 24 - 2 * kBallRadius, spanY = kBallHeight - 52 - 2 * kBallRadius;
    /* A fading trail behind the ball: where it was a few frames ago. */
    for (int ghost = 3; ghost >= 0; --ghost) {
        /* Oldest ghost first, so that the ball itself is drawn last and on top. Ghost 3 is 105 ms
           behind, with radius 12 and weight 90, close to the panel's colour. */
        long long t = ms - ghost * 35LL;
        int x = left + triangle(t * 23 / 100, spanX), y = top + triangle(t * 17 / 100, spanY);
        uint32_t colour = mixRgb(kPanel, hueRgb((int)(t / 20), 230), 255 - ghost * 55);
        canvasDisc(c, x, y, kBallRadius - ghost * 2, colour);
    }
}

static const char* buttonNames(int mask) {
    static const char* const names[8] = {"none",  "left",       "middle",       "left+middle",
                                         "right", "left+right", "middle+right", "all three"};
    /* Wheel bits win over held buttons; the mask on the last line keeps the index within the eight
       names. */
    if (mask & 8) return "wheel up";
    if (mask & 16) return "wheel down";
    return names[mask & 7];
}

static void drawPointer(DemoCanvas* c, const Demo* d) {
    drawPanel(c, kRightX, kPointerTop, kPanelWidth, kPointerHeight, "Pointer");
    char line[64];
    int x = kRightX + 12, y = kPointerTop + 40;
    if (!d->seenPointer) {
        canvasText(c, x, y, 2, kDim, "tap or move the stylus");
        return;
    }
    snprintf(line, sizeof line, "x %3d  y %3d", d->pointerX, d->pointerY);
    canvasText(c, x, y, 2, kBody, line);
    snprintf(line, sizeof line, "buttons %d: %s", d->buttons, buttonNames(d->buttons));
    canvasText(c, x, y + 20, 2, d->buttons ? kHeading : kBody, line);
    snprintf(line, sizeof line, "events %d", d->pointerEvents);
    canvasText(c, x, y + 40, 2, kDim, line);
}

static void drawHints(DemoCanvas* c, const Demo* d) {
    drawPanel(c, kLeftX, kHintsTop, kWidth - 2 * kMargin, kHintsHeight, "Try it");
    int x = kLeftX + 12, y = kHintsTop + 40;
    canvasText(c, x, y, 2, kBody, "Type: the keys show up under Keyboard");
    canvasText(c, x, y + 22, 2, kBody, "Move with a button held: a trail");
    canvasText(c, x, y + 44, 2, kBody, "Clear wipes the trail and the text");
    /* Stays lit while a press that began on Clear is held, even if the pointer has left the
       button. */
    int pressed = d->pressedOnClear && (d->buttons & 7);
    canvasFill(c, kClearX, kClearY, kClearWidth, kClearHeight, pressed ? kAccent : kButton);
    canvasFrame(c, kClearX, kClearY, kClearWidth, kClearHeight, kAccent);
    canvasText(c, kClearX + (kClearWidth - canvasTextWidth(2, "Clear")) / 2, kClearY + 14, 2,
               pressed ? kBackground : 0xFFFFFF, "Clear");
}

/* Counts only clients past the handshake, so a connection still at the password is not a viewer
   yet. The iterator must be released after the loop. */
static int clientCount(rfbScreenInfoPtr screen) {
    int n = 0;
    rfbClientIteratorPtr it = rfbGetClientIterator(screen);
    rfbClientPtr cl;
    while ((cl = rfbClientIteratorNext(it)))
        if (cl->sock != RFB_INVALID_SOCKET && cl->state == RFB_NORMAL) ++n;
    rfbReleaseClientIterator(it);
    return n;
}

static void drawStatus(DemoCanvas* c, const Demo* d, long long ms) {
    long long up = (ms - d->startMs) / 1000;
    int clients = clientCount(d->screen);
    char line[96];
    /* Hours, minutes and seconds are split from the total: 3725 seconds show as 01:02:05. */
    snprintf(line, sizeof line, "127.0.0.1:%d   %d viewer%s   up %02lld:%02lld:%02lld", d->port,
             clients, clients == 1 ? "" : "s", up / 3600, up / 60 % 60, up % 60);
    canvasText(c, kMargin, kStatusY, 2, kDim, line);
}

/* Writes straight to the pixels, as ink has the same size and layout as the canvas. Where ink is 0
   the desktop shows through. */
static void drawInk(DemoCanvas* c) {
    for (int i = 0; i < kWidth * kHeight; ++i)
        if (ink[i]) c->rgb[i] = kInk[ink[i]];
}

/* A cross with a dark edge, open in the middle, and where it is. */
static void drawCrosshair(DemoCanvas* c, const Demo* d) {
    if (!d->seenPointer) return;
    int x = d->pointerX, y = d->pointerY;
    enum { kGap = 5, kArm = 24 };
    /* The four black arms come first and reach one pixel past the white ones on every side, which
       leaves the dark edge that keeps the cross visible on light ground. */
    canvasFill(c, x - kGap - kArm - 1, y - 2, kArm + 2, 5, 0x000000);
    canvasFill(c, x + kGap, y - 2, kArm + 2, 5, 0x000000);
    canvasFill(c, x - 2, y - kGap - kArm - 1, 5, kArm + 2, 0x000000);
    canvasFill(c, x - 2, y + kGap, 5, kArm + 2, 0x000000);
    canvasFill(c, x - kGap - kArm, y - 1, kArm, 3, 0xFFFFFF);
    canvasFill(c, x + kGap + 1, y - 1, kArm, 3, 0xFFFFFF);
    canvasFill(c, x - 1, y - kGap - kArm, 3, kArm, 0xFFFFFF);
    canvasFill(c, x - 1, y + kGap + 1, 3, kArm, 0xFFFFFF);
    char label[24];
    snprintf(label, sizeof label, "%d,%d", x, y);
    int w = canvasTextWidth(1, label) + 4, h = 12;
    /* The label sits right of and below the pointer and flips to the other side where it would not
       fit. At x 790 a 7-character label is 46 wide and goes to x 735. */
    int lx = x + kGap + 4 + w <= kWidth ? x + kGap + 4 : x - kGap - 4 - w;
    int ly = y + kGap + 4 + h <= kHeight ? y + kGap + 4 : y - kGap - 4 - h;
    canvasFill(c, lx, ly, w, h, 0x000000);
    canvasText(c, lx + 2, ly + 2, 1, 0xFFFFFF, label);
}

/* Painted from back to front: ink covers the panels, and the crosshair covers the ink. The whole
   picture is redrawn each time, so nothing has to be erased. */
static void drawDesktop(const Demo* d, long long ms) {
    DemoCanvas c = {nextPicture, kWidth, kHeight};
    canvasFill(&c, 0, 0, kWidth, kHeight, kBackground);
    drawBanner(&c, ms);
    drawKeys(&c, d, ms);
    drawBall(&c, ms);
    drawPointer(&c, d);
    drawHints(&c, d);
    drawStatus(&c, d, ms);
    drawInk(&c);
    drawCrosshair(&c, d);
}

/* ---- to the clients ------------------------------------------------------- */

static int tileChanged(int x, int y, int w, int h) {
    /* A tile's rows lie kWidth pixels apart in memory, so each row is compared by itself. */
    for (int row = y; row < y + h; ++row)
        if (memcmp(nextPicture + row * kWidth + x, shownPicture + row * kWidth + x,
                   (size_t)w * sizeof nextPicture[0]) != 0)
            return 1;
    return 0;
}

/* Copies an area to the frame buffer in the server's pixel format and records it as shown. Both
   belong together: without the record the same tiles would count as changed in every frame. The
   buffer must have 32-bit pixels. */
static void showArea(rfbScreenInfoPtr screen, int x, int y, int w, int h) {
    const rfbPixelFormat* f = &screen->serverFormat;
    for (int row = y; row < y + h; ++row) {
        uint32_t* out = (uint32_t*)(screen->frameBuffer + (size_t)row * screen->paddedWidthInBytes);
        for (int col = x; col < x + w; ++col) {
            uint32_t rgb = nextPicture[row * kWidth + col];
            shownPicture[row * kWidth + col] = rgb;
            out[col] = (rgb >> 16 & 0xFF) << f->redShift | (rgb >> 8 & 0xFF) << f->greenShift |
                       (rgb & 0xFF) << f->blueShift;
        }
    }
}

/* Each run of changed tiles in a row of tiles is one modified rectangle. */
static void publish(rfbScreenInfoPtr screen) {
    for (int y = 0; y < kHeight; y += kTile) {
        /* 600 is not a multiple of 16, so the last row of tiles is only 8 pixels high. */
        int h = y + kTile <= kHeight ? kTile : kHeight - y;
        int runStart = -1;
        /* Goes one step past the last tile, to x 800, where changed is always 0; that closes a run
           reaching the right edge. If the tiles at 32 and 48 changed, the run is marked at x 64 as
           32 up to, but not including, 64. */
        for (int x = 0; x <= kWidth; x += kTile) {
            int w = x + kTile <= kWidth ? kTile : kWidth - x;
            int changed = x < kWidth && tileChanged(x, y, w, h);
            if (changed) {
                showArea(screen, x, y, w, h);
                if (runStart < 0) runStart = x;
            } else if (runStart >= 0) {
                rfbMarkRectAsModified(screen, runStart, y, x, y + h);
                runStart = -1;
            }
        }
    }
}

/* ---- start-up ------------------------------------------------------------- */

int runDemoDesktop(int port, const char* password) {
    if (port <= 0 || port > 65535 || !password || !*password) {
        fprintf(stderr, "kestrel_test_server --demo: a port 1..65535 and a password that is not "
                        "empty\n");
        return 2;
    }
    /* libvncserver parses an argument list, so it gets one with just a program name and no flags. */
    int argc = 1;
    char name[] = "kestrel_test_server";
    char* argv[] = {name, NULL};
    rfbScreenInfoPtr screen = rfbGetScreen(&argc, argv, kWidth, kHeight, 8, 3, 4);
    if (!screen) return 1;
    /* Static storage that must never be freed, hence the pointer is set to NULL before each
       rfbScreenCleanup. */
    static char frameBuffer[kWidth * kHeight * 4];
    screen->frameBuffer = frameBuffer;
    screen->desktopName = "Kestrel demo desktop";
    screen->port = port;
    screen->autoPort = FALSE;
    /* Listens on the loopback address only, given in network byte order. */
    screen->listenInterface = htonl(INADDR_LOOPBACK);
    screen->ipv6port = 0;
    screen->httpPort = 0;
    screen->http6Port = 0;
    screen->httpDir = NULL;
    /* Several viewers at once, none throwing out another. */
    screen->alwaysShared = TRUE;
    /* A list ended by NULL, as rfbCheckPasswordByList expects. It is a local array that the screen
       keeps pointing to, which works because this function does not return before serving is over. */
    char* passwords[2] = {(char*)password, NULL};
    screen->authPasswdData = passwords;
    screen->passwordCheck = rfbCheckPasswordByList;
    screen->ptrAddEvent = onPointer;
    screen->kbdAddEvent = onKey;
    /* The input hooks find the state through this pointer, so it must be set before any client is
       served. */
    screen->screenData = &demo;

    demo.screen = screen;
    demo.port = port;
    demo.startMs = nowMs();
    demoKeysClear(&demo.keys);
    memset(shownPicture, 0xFF, sizeof shownPicture); /* no pixel is 0xFFFFFFFF */
    /* A full first frame goes into the buffer before the port opens, so no client ever gets an
       empty picture. */
    drawDesktop(&demo, demo.startMs);
    publish(screen);

    /* Writing to a client that has hung up must fail with an error instead of ending the process. */
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, onStopSignal);
    signal(SIGTERM, onStopSignal);
    rfbInitServer(screen);
    if (screen->listenSock == RFB_INVALID_SOCKET) {
        fprintf(stderr, "kestrel_test_server --demo: cannot listen on 127.0.0.1:%d\n", port);
        screen->frameBuffer = NULL;
        rfbScreenCleanup(screen);
        return 1;
    }
    /* Printed only once the port is open, so a program waiting for this line can connect at once.
       The flush matters when stdout is a pipe. */
    printf("READY %d\n", port);
    fflush(stdout);

    long long nextFrame = nowMs();
    while (!stopRequested) {
        long long now = nowMs();
        if (now >= nextFrame) {
            /* Nobody looking: nothing to draw. */
            if (screen->clientHead) {
                drawDesktop(&demo, now);
                publish(screen);
            }
            /* Counted from now and not from the missed time, so a slow frame is not followed by a
               burst of others. */
            nextFrame = now + kFrameMs;
        }
        /* Read the clock again, as drawing took time. The wait is in microseconds, and 0 when the
           next frame is already due, which still serves the sockets once. */
        long long wait = nextFrame - nowMs();
        rfbProcessEvents(screen, wait > 0 ? wait * 1000 : 0);
    }
    /* Clients are disconnected while the screen still has its frame buffer; only then is the
       buffer taken away. */
    rfbShutdownServer(screen, TRUE);
    screen->frameBuffer = NULL;
    rfbScreenCleanup(screen);
    return 0;
}
