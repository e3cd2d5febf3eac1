// What the core asks of the machine it runs on: sockets, host lookup, ticks,
// sleeps, threads, the executable's directory, display memory and the
// clipboard. One implementation is linked in (headless for tests, sdl for the
// window); there is no dispatch at run time.
#pragma once
#include <cstdint>

// Socket handles are small non-negative integers; -1 is "no socket".
int platSocketOpen();
// addressNet: IPv4 address in network byte order; port in host order.
int platConnect(int sock, uint32_t addressNet, uint16_t port);
int platSetNoDelay(int sock);
// Blocking; the count moved, 0 when the peer has closed, -1 on error.
int platRecv(int sock, void* buffer, int count);
// platRecv that waits at most waitMs for a first byte (kPlatWaitForever: as
// long as it takes). Nothing in time: -1, with platSocketError() kSocketTimedOut,
// and the socket as it was.
constexpr uint32_t kPlatWaitForever = 0xFFFFFFFFu;
int platRecvWithin(int sock, void* buffer, int count, uint32_t waitMs);
int platSend(int sock, const void* data, int count);
// Error code of this thread's last failed platRecv/platSend.
int platSocketError();
// Makes a call blocked on the socket in another thread return.
void platShutdown(int sock);
void platClose(int sock);
// Dotted address or host name to an IPv4 address in network byte order; 0 on success.
int platLookupHost(const char* name, uint32_t* addressNet);
// Only a dotted IPv4 address; 255.255.255.255 is not one. 0 on success.
int platDottedAddress(const char* text, uint32_t* addressNet);

// The handheld's network links. Linux brings up no cellular data link and has
// no dial-up modems to hang up: these do nothing there, and the host lookup
// that follows succeeds or fails on its own.
constexpr int kConnectionInfoSize = 64;
// Brings up a link for the request record; *handle -1 when none was made.
int platEstablishLink(const uint8_t* connectionInfo, int32_t* handle, uint32_t timeoutMs);
void platReleaseLink(int32_t handle, int keepCached);
// Hangs up the active dial-up links whose device is a modem; the number hung up.
int platHangUpModems();

// The socket error code of a datagram that did not fit; a receive that fails
// with it has still filled the buffer.
constexpr int kSocketMessageTooLong = 10040;
// The socket error code of a platRecvWithin that waited its time out.
constexpr int kSocketTimedOut = 10060;

// Milliseconds, 32-bit and wrapping; take differences unsigned.
uint32_t platTicks();
void platSleep(uint32_t ms);

// Starts a detached thread running entry(); 0 on success.
int platStartThread(void (*entry)());

// Directory holding the running executable, with no trailing slash; 0 on success.
int platExecutableDir(char* out, int size);

// Files, as descriptors; -1 is "no file".
void platFileClose(int file);
int platFileDelete(const char* path);

// The local folders and files a file copy reads and writes.
struct PlatFolderEntry {
    const char* name;
    bool folder;   // a folder, or a link to one
    uint64_t size; // files only
};
// Every entry of the folder but "." and "..", in the file system's order;
// entries that cannot be examined (a broken link) are left out. 0 on
// success, -1 when the folder cannot be read.
int platListFolder(const char* path, void (*visit)(const PlatFolderEntry& entry, void* context),
                   void* context);
bool platIsFolder(const char* path);
// Anything at all of that path, a broken link included.
bool platPathExists(const char* path);
// Free bytes available to the program on the path's store; -1 unknown.
int64_t platFreeSpace(const char* path);
// The absolute path without links or "..", in out; 0 on success.
int platResolvePath(const char* path, char* out, int size);
// The user's home folder and login name; null when unknown.
const char* platHomeFolder();
const char* platUserName();
// A regular file opened for reading (never blocking on a FIFO), its size in
// *size; the descriptor, or -1.
int platOpenRegularFile(const char* path, uint64_t* size);
// Up to count bytes, fewer only at the end; -1 on an error.
int platReadFile(int file, uint8_t* buffer, int count);
// A new file of the template's path, whose last six characters are "XXXXXX"
// and become unique; the descriptor, or -1.
int platCreateUniqueFile(char* pathTemplate);
// All count bytes; 0 on success, -1 on an error.
int platWriteFile(int file, const uint8_t* data, int count);
// Closes a new file, gives it the mode any new file of the user gets, and
// renames it to targetPath, replacing what is there; 0 on success, -1 (the
// new file removed) on an error.
int platCommitFile(int file, const char* tempPath, const char* targetPath);

// The display as the full-screen layer reports it: size in pixels, pitches in
// bytes, and format flags.
constexpr uint32_t kPlatFormatDirect565 = 0x80;
constexpr uint32_t kPlatFormatDirect555 = 0x40;
constexpr uint32_t kPlatFormatDirectAny = 0xE0; // any direct-pixel format the layer knows
struct PlatDisplayProperties {
    int32_t width, height;
    int32_t xPitch, yPitch;
    uint32_t formatFlags;
};
int platDisplayProperties(PlatDisplayProperties* out);
// Display memory of 16-bit pixels, laid out as the properties say; null when
// it cannot be written now. Every platBeginDraw that returns memory is
// followed by one platEndDraw, which names the rectangle of the picture (as
// the user sees it, landscape, in device pixels) whose pixels were written:
// only that part of the screen is shown again; an empty one shows nothing.
struct PlatArea {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
uint16_t* platBeginDraw();
void platEndDraw(const PlatArea& written);

// The raw frame buffer of hi-res devices; -1 where there is none (lo-res).
int platRawFrameBuffer(PlatDisplayProperties* out);

// ---- The window, the display and the hardware keys ----------------------

// The device to emulate, as the command line asks for it (the shell reads the
// command line). What it leaves unset comes from the platform's own settings
// (KESTREL_DEVICE on SDL), and then from the defaults.
enum class PlatChoice : uint8_t { Unset, Off, On };
constexpr int kPlatMaxScale = 8;
struct PlatDeviceOptions {
    PlatChoice hiRes = PlatChoice::Unset;           // On: 640 x 480, Off: 320 x 240
    PlatChoice colour565 = PlatChoice::Unset;       // On: 5-6-5 pixels, Off: 5-5-5
    PlatChoice landscapeMemory = PlatChoice::Unset; // Off: portrait memory
    PlatChoice stderrMessages = PlatChoice::Unset;  // On: message boxes go to stderr
    int scale = 0; // window pixels per picture pixel, 1 to kPlatMaxScale; 0 unset
};

// Chooses the device before anything else runs; 0 on success, -1 (with a
// message on stderr) when the options or the platform's settings are bad.
int platInit(const PlatDeviceOptions& options);

// True when another instance of the program is running; it is brought to the front.
bool platOtherInstanceRunning(const char* windowClass, const char* title);
// The program's one full-screen window; 0 on success.
int platCreateWindow(const char* windowClass, const char* title);
// Full-screen display access; 0 on success.
int platOpenDisplay();
void platCloseDisplay();
// While the program's screen cannot be seen the display is suspended.
void platSuspendDisplay();
void platResumeDisplay();

// The device's default button codes: the joypad, its centre (start) and the
// application buttons, as 16-bit virtual-key codes.
struct PlatKeyList {
    int16_t vkUp, vkDown, vkLeft, vkRight;
    int16_t vkA, vkB, vkC, vkStart;
};
int platOpenInput(PlatKeyList* keys);
void platCloseInput();

// Width of the screen as the window system reports it: 240 on a device held upright.
int platSystemScreenWidth();
// Screen pixel as the window system reads it back, 0x00BBGGRR.
uint32_t platReadScreenPixel(int x, int y);

enum PlatEventType : int32_t {
    kEventNone = 0,
    kEventStylusDown, // x, y: window position (raw: the device held upright)
    kEventStylusMove,
    kEventStylusUp,
    kEventKeyDown, // virtualKey: a hardware button
    kEventKeyUp,
    kEventTypedKey, // keysym, down: a key of a desktop keyboard beyond the buttons
    // The keyboard's focus, which the window may lose while it stays in sight.
    kEventFocusLost,
    kEventFocusGained,
    // The window can no longer be seen (hidden, minimised), and can be again.
    kEventHidden,
    kEventShown,
    kEventClose,         // the window is asked to close
    kEventQuit,          // the window has gone: the main loop ends with `code`
    kEventKeyRepeat,     // a key held down: virtualKey for a button, else keysym (only pressed)
    kEventWheel,         // the mouse wheel: x notches to the right, y notches away from the user
    kEventSendClipboard, // the user asks for the desktop's clipboard to go to the server
};
struct PlatEvent {
    int32_t type;
    int32_t x, y;
    int16_t virtualKey;
    uint32_t keysym;
    bool down;
    int32_t code;
};
// Takes one event if there is one, waiting at most waitMs for it; false when none.
bool platNextEvent(PlatEvent* event, uint32_t waitMs);
// Queues kEventClose; and, once the window is destroyed, kEventQuit.
void platPostClose();
void platDestroyWindow(int32_t exitCode);

// The desktop's clipboard, as NUL-terminated UTF-8 text (UI thread).
// platSetClipboardText: 0 on success. platGetClipboardText copies at most
// size - 1 bytes and the NUL into buffer and returns the whole text's length
// in bytes (more than was copied when it did not fit), 0 when the clipboard
// holds no text, -1 when it cannot be read.
int platSetClipboardText(const char* text);
int platGetClipboardText(char* buffer, int size);

// A modal message with an OK button.
void platMessageBox(const char* text, const char* title);
// A short exclamation sound; silence where there is no sound device.
void platAlert();
