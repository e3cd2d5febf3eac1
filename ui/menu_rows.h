// The rows of the three menus (options, settings and the chooser's settings
// overlay): where each row is highlighted and which page rows take its taps,
// in one table per menu that the drawing, the red mark and the hit test all
// read, and the desktop keys that drive the menus as the stylus does.
#pragma once
#include "ui/paragraph.h"
#include "ui/row_highlight.h"

#include <cstdint>

// One row: its highlight (top as an offset from menuTop) and its tap band,
// page rows from menuTop, both ends inclusive. A row with bandTop > bandBottom
// takes no taps in that menu.
struct MenuRowTarget {
    MenuRow box;
    int16_t bandTop, bandBottom;
};

enum OptionsRow : int32_t {
    kRedefineButtonsRow = 1,
    kInvertScreenRow,
    kToggleMagnifyRow,
    kToggleKeyboardRow,
    kToggleKeypadRow,
    kZoomRow,
    kUpdatingRow,
    kConnectionRow,
    kNetstatsRow,
    kSaveConnectionRow,
    kExitProgramRow,
    kExitOptionsRow,
    kOptionsRows = kExitOptionsRow,
};

enum SettingsRow : int32_t {
    kCopyRectRow = 1,
    kEncodingRow,
    kColourDepthRow,
    kOptimiseRow,
    kApplyChangesRow,
    kReconnectRow,
    kNewConnectionRow,
    kCopyFromServerRow,
    kCopyToServerRow,
    kMinRefreshRow,
    kExitSettingsRow,
    kNetstatsCancelRow, // netstats' CANCEL, highlighted with this menu's mark
    kOverlayExitRow,    // the overlay's EXIT SETTINGS, in the place of row 5
    kSettingsRows = kOverlayExitRow,
};

// The rows the settings menu itself shows and takes taps on.
constexpr int kSettingsMenuRows = kExitSettingsRow;
// The overlay shows the first four settings rows and its EXIT SETTINGS.
constexpr int kOverlayRows = 5;

// Indexed by row number - 1.
extern const MenuRowTarget optionsRows[kOptionsRows];
extern const MenuRowTarget settingsRows[kSettingsRows];

// The row among the first `count` whose band holds page row y, 0 none.
int menuRowAt(const MenuRowTarget* rows, int count, int y);
// Moves the red mark in place: restores selectedRow's row, if any, and
// highlights `row`, which becomes selectedRow.
void selectMenuRow(int row, const MenuRowTarget* rows);
// Marks selectedRow again after the menu was drawn; nothing for 0.
void highlightSelectedRow(const MenuRowTarget* rows);

// The next row from `from` in direction step (+1 down, -1 up) among rows
// 1..count that `available` accepts, wrapping; from 0, the first or the last.
// 0 when none is available.
int nextMenuRow(int from, int step, int count, bool (*available)(int row));

// Copies the five current settings into the pending copies.
void loadPendingSettings();
// The reverse; true when any of them differed.
bool commitPendingSettings();
// Second tap on settings rows 1 to 4 (the overlay's too): the next value of
// the pending copy.
void stepPendingSetting(int row);
// The text of settings row 1 to 4 for the pending copies, into out.
void pendingSettingLabel(int row, char* out, int size);

// How a menu's rows are spaced: the row pitch, the paragraph marker that
// gives it, and the panel height beyond pitch x lines.
struct MenuPanelStyle {
    int pitch;
    uint8_t itemBreak;
    int heightExtra;
};
// Lays out the labels one row each, draws the raised panel centred on the
// page with a groove between rows and the text, and sets menuTop.
void drawMenuPanel(const char* const* labels, int count, const MenuPanelStyle& style);
constexpr MenuPanelStyle kOptionsPanel{18, ItemBreak18, 1};
constexpr MenuPanelStyle kSettingsPanel{20, ItemBreak20, -3};

// The labels of settings rows 1 to 4, from the pending copies.
struct PendingLabels {
    char text[4][48];
};
void pendingSettingLabels(PendingLabels* labels);

// F1 on the chooser: the overlay opens on the current settings.
void openSettingsOverlay();

// The menu the desktop keys drive, if one is up: Up and Down move the red
// mark over the rows that act, Return acts as the second tap on it, Escape
// closes the menu as its exit row does. True when a menu took the key (every
// key does while one is up).
bool menuKey(uint32_t keysym);
bool optionsMenuKey(uint32_t keysym);
bool settingsMenuKey(uint32_t keysym);
bool overlayKey(uint32_t keysym);
