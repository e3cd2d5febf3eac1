// The pictures the golden tests pin and the contact sheet shows: a known
// remote desktop composed in each zoom mode on each device.
#pragma once
#include "tests/display/view_setup.h"

#include <string>

struct Scene {
    const char* name; // file name stem, e.g. "view-nozoom-lores"
    ViewSetup setup;
    int viewX, viewY;
};
extern const Scene kScenes[];
extern const int kSceneCount;

// A 1024 x 768 desktop of windows, title bars, text-like rows, a smooth
// photo area and fine checks, drawn into the frame buffer as device pixels.
void drawKnownDesktop();

// Sets the scene up and runs RefreshView: the result is in ScreenSurface.
void renderScene(const Scene& scene);

// Netstats over the known desktop for fixed counts (the run past one 2^30
// wrap, the connection since its snapshot), and the save-connection page for
// fixed settings with a name typed, or with the password question.
void renderNetstats(bool hiRes);
void renderSavePage(bool hiRes, bool question);

// The menus with a row marked red: the options menu and the settings menu
// over the known desktop, the settings menu with the refresh spinner, and the
// chooser's settings overlay.
enum class MenuScene { options, settings, spinner, overlay };
void renderMenu(bool hiRes, MenuScene menu);

// The pages of a file copy with fixed names, paths, sizes and progress: the
// remote browser of a download with a row armed, the local browser with its
// cards and Save as armed, the confirmation page while the name is edited
// and with the overwrite question of an upload, the download's progress, the
// result of a finished upload, and a download refused before it began.
enum class TransferScene {
    remoteBrowser,
    localBrowser,
    confirmName,
    overwriteQuestion,
    progress,
    uploadDone,
    notEnoughSpace
};
void renderTransferPage(bool hiRes, TransferScene scene);

// A page of panels and text as the menus draw them, with the real font, on
// the 320 x 240 page (doubled on hi-res). The result is in ScreenSurface.
void renderSamplePage(bool hiRes);
