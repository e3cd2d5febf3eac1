/*
 * Paints a fixed desktop into the frame buffer, puts fixed values into the session, login and copy
 * records, and lets the program's own drawing code turn them into a picture in ScreenSurface. The
 * records are global, so each render function starts with setUpView, directly or through
 * renderScene, and only then writes its own values. Pages that lie over the desktop compose it
 * first and draw on top. Anything that would vary between runs, such as the blink of the text
 * cursor, is pinned just before drawing, because the results are compared pixel for pixel.
 */
#include "tests/display/golden_scenes.h"

#include "decode/frame_buffer.h"
#include "display/screen_surface.h"
#include "display/view.h"
#include "input/keyboard_layout.h"
#include "platform/platform.h"
#include "resources/pictures.h"
#include "shell/refresh_view.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "transfer/copy_record.h"
#include "ui/fills.h"
#include "ui/glyphs.h"
#include "ui/keyboard_drawing.h"
#include "ui/menu_rows.h"
#include "ui/netstats_page.h"
#include "ui/pages.h"
#include "ui/panels.h"
#include "ui/paragraph.h"
#include "ui/row_highlight.h"
#include "ui/text_cursor.h"
#include "ui/text_lines.h"
#include "ui/ui_colours.h"

#include <cstring>

namespace {
// The desktop's size is also the row length used by the drawing helpers, so a scene that shows it
// must set up a remote 1024 pixels wide.
constexpr int kWidth = 1024, kHeight = 768;

// Takes 8-bit channels and drops their low bits for the display's current format, so setUpView
// must have chosen the format first. A green of 200 becomes 50 of 63 in 5-6-5 and 25 of 31 in
// 5-5-5.
uint16_t rgb(int r, int g, int b) {
    return fromChannels(display565() ? Rgb{r >> 3, g >> 2, b >> 3} : Rgb{r >> 3, g >> 3, b >> 3},
                        display565());
}

// Nothing is clipped here: a rectangle past the right edge would continue at the left of the next
// row, so callers keep within the desktop.
void fill(int x, int y, int w, int h, uint16_t colour) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col)
            FrameBuffer[row * kWidth + col] = colour;
}

// A window with a title bar and rows of "words": dark runs of varied length.
void window(int x, int y, int w, int h, int seed) {
    // The frame lies one pixel outside the given rectangle, so x and y must be at least 1.
    fill(x - 1, y - 1, w + 2, h + 2, rgb(40, 40, 40));
    fill(x, y, w, h, rgb(250, 250, 245));
    fill(x, y, w, 18, rgb(30, 60, 140));
    fill(x + w - 16, y + 3, 12, 12, rgb(200, 70, 60));
    // Unsigned arithmetic wraps by definition, so a seed gives the same words on every platform
    // and the pinned pictures stay valid.
    unsigned n = static_cast<unsigned>(seed) * 2654435761u;
    for (int row = y + 28; row + 8 < y + h; row += 13) {
        int col = x + 8;
        while (true) {
            n = n * 1664525u + 1013904223u;
            // The top byte modulo 40 gives word lengths from 12 to 51 pixels.
            int word = 12 + static_cast<int>((n >> 24) % 40);
            if (col + word > x + w - 8) break;
            // Letters are 5 wide and 6 apart. Odd ones start a row lower and are a row shorter, so
            // all end on the same line. The last may reach 4 pixels past the word's length, which
            // the advance of word + 5 still clears.
            for (int i = 0; i < word; i += 6)
                fill(col + i, row + (i / 6) % 2, 5, 7 - (i / 6) % 2, rgb(20, 20, 20));
            col += word + 5;
        }
    }
}
} // namespace

// Needs the scene's setup to have run, as the colours depend on the display format. Later parts
// cover earlier ones, so the order of drawing belongs to the picture.
void drawKnownDesktop() {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            FrameBuffer[y * kWidth + x] = rgb(30 + y / 8, 90 + x / 16, 140);
    // Smooth colours, as a photograph has.
    for (int y = 420; y < 700; ++y)
        for (int x = 600; x < 980; ++x)
            FrameBuffer[y * kWidth + x] =
                rgb((x - 600) * 255 / 380, (y - 420) * 255 / 280, 255 - (x - 600) * 200 / 380);
    // One-pixel checks, which every scaler shows differently.
    for (int y = 60; y < 160; ++y)
        for (int x = 760; x < 960; ++x)
            FrameBuffer[y * kWidth + x] = ((x ^ y) & 1) ? rgb(255, 255, 255) : rgb(0, 0, 0);
    window(40, 40, 520, 360, 1);
    // Covers the lower right of the first window and the upper left of the photo area, so
    // overlapping edges are in the picture too.
    window(300, 300, 420, 300, 2);
    fill(0, kHeight - 28, kWidth, 28, rgb(200, 200, 200));
    fill(4, kHeight - 24, 60, 20, rgb(60, 140, 60));
}

// The first two entries must remain the full-screen scenes, lo-res and then hi-res: renderNetstats
// and renderMenu pick their background by index 0 or 1. The names are also the file names of the
// pinned pictures.
const Scene kScenes[] = {
    {"view-fullscreen-lores",
     {.remoteWidth = 1024, .remoteHeight = 768, .zoomMode = ZoomMode::fullScreen},
     0,
     0},
    {"view-fullscreen-hires",
     {.remoteWidth = 1024, .remoteHeight = 768, .hiRes = true, .zoomMode = ZoomMode::fullScreen},
     0,
     0},
    {"view-nozoom-lores",
     {.remoteWidth = 1024, .remoteHeight = 768, .zoomMode = ZoomMode::noZoom},
     250,
     280},
    {"view-nozoom-hires",
     {.remoteWidth = 1024, .remoteHeight = 768, .hiRes = true, .zoomMode = ZoomMode::noZoom},
     200,
     200},
    {"view-zoom-lores",
     {.remoteWidth = 1024, .remoteHeight = 768, .zoomMode = ZoomMode::zoom},
     100,
     80},
    {"view-zoom-hires",
     {.remoteWidth = 1024, .remoteHeight = 768, .hiRes = true, .zoomMode = ZoomMode::zoom},
     500,
     500},
};
const int kSceneCount = sizeof kScenes / sizeof kScenes[0];

// The order matters: the setup fixes the format in which the desktop is painted, and the offsets
// are set after its reset and before RefreshView reads them.
void renderScene(const Scene& scene) {
    setUpView(scene.setup);
    drawKnownDesktop();
    session.viewX = scene.viewX;
    session.viewY = scene.viewY;
    RefreshView();
}

void renderSamplePage(bool hiRes) {
    setUpView({.hiRes = hiRes});
    loadPictures();
    // fillRect takes top, left, height and width, so this covers the whole 320 x 240 page.
    fillRect(0, 0, 240, 320, deviceColour(PageGrey));
    drawCentredLine("Kestrel remote desktop", 6, 0, 146);
    drawPanel(24, 82, 156, 120);
    const char* rows[] = {"FULL SCREEN", "NO ZOOM", "ZOOM", "SETTINGS", "EXIT"};
    for (int i = 0; i < 5; ++i) {
        drawCentredLine(rows[i], 28 + i * 22, 0, 200);
        if (i < 4) drawSeparator(28 + i * 22 + 16, 82, 156);
    }
    // Marks the second row: its text is at 28 + 22 = 50, and the highlight covers rows 47 to 64,
    // between the separators at 44 and 66.
    highlightRow(25 + 22, 18, 82, 156);
    drawLabelValueLine("Host: ", "a.very.long.host.name.example.org:5901/and/a/path/that/runs/on",
                       150, 0, 146);
    // lines and position carry over from call to call, so each text goes on where the one before
    // it ended instead of starting a new paragraph.
    LayoutBuffer paragraph;
    int lines = 0, position = 0;
    layoutParagraph(&paragraph, "A text ending in a space runs on: ", &lines, &position, 264);
    layoutParagraph(&paragraph, "*Red from the asterisk on.", &lines, &position, 264);
    layoutParagraph(&paragraph, "Glyphs: 0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", &lines,
                    &position, 264);
    drawParagraph(&paragraph, 170);
    fillRect(222, 0, 18, 320, deviceColour({0x39E7, 0x1CE7})); // grey 7 of 31: grey 60
    drawTextTinted(8, 226, 0xFFFFFF, 60, "light text on dark");
}

void renderNetstats(bool hiRes) {
    renderScene(kScenes[hiRes ? 1 : 0]);
    loadPictures();
    // The second number of a pair counts wraps of the first. Across the wrap the first counter has
    // grown by 123456789 + 4000 = 123460789 since the snapshot, the second simply by 2345678 -
    // 2300000 = 45678.
    const TrafficCounters totals{{123456789, 1}, {2345678, 0}, {51234567, 1}, {0, 0}};
    const TrafficCounters snapshot{
        {kTrafficWrap - 4000, 0}, {2300000, 0}, {kTrafficWrap - 2000, 0}, {}};
    drawNetstatsFor(totals, snapshot);
}

void renderSavePage(bool hiRes, bool question) {
    setUpView({.hiRes = hiRes});
    loadPictures();
    Settings& s = session.settings;
    s.encodingIndex = 0;
    s.jpegQuality = 2;
    s.colour16 = 1;
    s.optimiseFor = 1;
    s.minRefreshMs = 1500;
    strcpy(s.lastHost, "192.168.0.5:1");
    // Clears what an earlier page left in the global record, so that only the name and the
    // question below are set.
    login = LoginState{};
    strcpy(login.saveName, "Home office");
    login.saveConfirm = question ? 1 : 0;
    blinkStart = platTicks() - 300; // the cursor's "_" half
    drawSavePage();
}

namespace {
// Settings that every label of the menus shows, set after the scene's reset.
void menuSettings() {
    session.connectionState = ConnectionState::ready;
    Settings& s = session.settings;
    s.zoomMode = ZoomMode::noZoom;
    s.updateVisibleOnly = 0;
    s.minRefreshMs = 1500;
    PendingSettings& p = session.pending;
    p.encodingIndex = 0;
    p.jpegQuality = 2;
    p.copyRect = 0;
    p.colour16 = 1;
    p.optimiseFor = 2;
}
} // namespace

void renderMenu(bool hiRes, MenuScene menu) {
    // The overlay belongs to the chooser and has a picture behind it; the other menus lie over the
    // remote desktop.
    if (menu == MenuScene::overlay) {
        setUpView({.hiRes = hiRes});
    } else {
        renderScene(kScenes[hiRes ? 1 : 0]);
    }
    loadPictures();
    // Runs after RefreshView has composed the background, so NO ZOOM appears in the menu's label
    // while the desktop behind stays in full-screen mode.
    menuSettings();
    switch (menu) {
    case MenuScene::options:
        selectedRow = kZoomRow;
        drawOptionsMenu();
        break;
    case MenuScene::settings:
    // Both cases draw the same menu. Only the selected row differs, and selecting the refresh row
    // is what brings up the spinner.
    case MenuScene::spinner:
        selectedRow = menu == MenuScene::spinner ? kMinRefreshRow : kEncodingRow;
        drawSettingsMenu();
        break;
    case MenuScene::overlay:
        session.viewerPage = ViewerPage::chooser;
        strcpy(session.settings.lastHost, "192.168.0.5:1");
        ShowPicture(ChooserBackdrop, chooserBackdropSize);
        drawChooser();
        drawKeyboard(kKeyboardOriginX, kKeyboardOriginY);
        // Set once the chooser and the keyboard are drawn, so that the selection applies to the
        // overlay alone.
        selectedRow = kOverlayExitRow;
        drawChooserOverlay();
        break;
    }
    // selectedRow is global; left set, it would mark a row in whatever is drawn next.
    selectedRow = 0;
}

namespace {
void setEntry(BrowserEntry* entry, EntryKind kind, const char* name, uint64_t size) {
    entry->entryKind = kind;
    // A size is stored as two 32-bit halves: 5 GiB becomes 1 in the high half and 0x40000000 in
    // the low one.
    entry->sizeLow = static_cast<uint32_t>(size);
    entry->sizeHigh = static_cast<uint32_t>(size >> 32);
    strcpy(entry->entryName, name);
}

constexpr uint64_t kGiB = uint64_t{1} << 30;

// Page two of a server directory while a download is chosen.
void remoteListing() {
    strcpy(copy.remotePath[1], "C:\\");
    strcpy(copy.remotePath[2], "C:\\home\\kestrel\\");
    copy.remoteLevel = 2;
    session.remotePageStart = 14;
    copy.remoteCount = 20;
    // The table must fill all kBrowserRows entries, as a missing row would hand setEntry a null
    // name. The sizes fall on and around the unit limits: 900, exactly 1024, 1.5 KiB, 1 MiB, 1.5
    // GiB and more than 32 bits can hold.
    const struct {
        EntryKind kind;
        const char* name;
        uint64_t size;
    } rows[kBrowserRows] = {
        {EntryKind::directory, "Documents", 0},    {EntryKind::directory, "photos", 0},
        {EntryKind::directory, "src", 0},          {EntryKind::file, "notes.txt", 1536},
        {EntryKind::file, "report.pdf", 1048576},  {EntryKind::file, "backup.tar", 5 * kGiB},
        {EntryKind::file, "empty.log", 0},         {EntryKind::file, "slides.odp", 3500000},
        {EntryKind::file, "1024.bin", 1024},       {EntryKind::file, "movie.mkv", 1610612736},
        {EntryKind::file, "a.out", 17000},         {EntryKind::file, "readme.md", 900},
        {EntryKind::file, "music.flac", 31000000}, {EntryKind::file, "zz.txt", 12},
    };
    for (int k = 0; k < kBrowserRows; ++k)
        setEntry(&copy.remoteEntries[k], rows[k].kind, rows[k].name, rows[k].size);
}

// The handheld's root while a download of report.pdf is placed.
void localListing() {
    // Overrides the level that downloadChosen sets, so it has to be called after it.
    copy.localLevel = 0;
    copy.localFreeHere = 9 * kGiB / 5; // below maxLocalFree, the largest store
    copy.localCount = 7;
    setEntry(&copy.localEntries[0], EntryKind::drive, "SD Card", 3 * kGiB / 2);
    copy.localEntries[1] = BrowserEntry{0xFFFFFFFF, 0xFFFFFFFF, EntryKind::drive, "USB stick"};
    setEntry(&copy.localEntries[2], EntryKind::drive, "Camera", 1000);
    setEntry(&copy.localEntries[3], EntryKind::directory, "Documents", 0);
    setEntry(&copy.localEntries[4], EntryKind::directory, "Downloads", 0);
    setEntry(&copy.localEntries[5], EntryKind::file, "todo.txt", 300);
    setEntry(&copy.localEntries[6], EntryKind::file, "photo.jpg", 2500000);
}

void downloadChosen() {
    session.transfer.copyFromServer = 1;
    copy.maxLocalFree = 2 * static_cast<int64_t>(kGiB);
    remoteListing();
    strcpy(copy.remoteFileName, "report.pdf");
    strcpy(copy.targetName, "report.pdf");
    // The same size as report.pdf has in the listing, where it is row 4, the row that the remote
    // browser scene arms.
    copy.transferFileSize = 1048576;
    strcpy(copy.localPath[1], "Documents/");
    copy.localLevel = 1;
}

void uploadChosen() {
    session.transfer.copyToServer = 1;
    // An upload needs the server's listing as well, for its target directory. That listing already
    // holds a notes.txt, which fits the overwrite question.
    remoteListing();
    strcpy(copy.localFileName, "notes.txt");
    strcpy(copy.targetName, "notes.txt");
    copy.localLevel = 0;
}
} // namespace

void renderTransferPage(bool hiRes, TransferScene scene) {
    setUpView({.hiRes = hiRes});
    loadPictures();
    // The record is global, so the previous scene's names, levels and selection have to go before
    // this one fills in its own.
    copy = CopyRecord{};
    session.transferState = TransferState::idle;
    switch (scene) {
    case TransferScene::remoteBrowser:
        downloadChosen();
        copy.browserSelection = 4;
        drawRemoteBrowser();
        break;
    case TransferScene::localBrowser:
        downloadChosen();
        localListing();
        copy.browserSelection = kSelectSaveAs;
        drawLocalBrowser();
        break;
    case TransferScene::confirmName:
        downloadChosen();
        strcpy(copy.targetName, "report-2.pdf");
        blinkStart = platTicks() - 300; // the cursor's "_" half
        drawConfirmPage();
        drawConfirmNameLine();
        drawKeyboard(kKeyboardOriginX, kKeyboardOriginY);
        break;
    case TransferScene::overwriteQuestion:
        uploadChosen();
        session.transfer.targetExists = 1;
        drawConfirmPage();
        drawKeyboard(kKeyboardOriginX, kKeyboardOriginY);
        break;
    case TransferScene::progress:
        downloadChosen();
        session.transferState = TransferState::downloading;
        session.transfer.transferSize = 1048576;
        // 400000 of 1048576 bytes leaves the bar at about 38 percent.
        session.transfer.transferredBytes = 400000;
        drawDownloadPage();
        drawProgressBar();
        break;
    case TransferScene::uploadDone:
        uploadChosen();
        session.transfer.transferSize = 5000;
        session.transfer.transferredBytes = 5000;
        drawUploadResult();
        break;
    case TransferScene::notEnoughSpace:
        downloadChosen();
        // The error is set directly, so the page does not depend on the free space of the machine
        // that runs the test.
        session.transfer.transferError = TransferError::notEnoughSpace;
        drawDownloadResult();
        break;
    }
}
