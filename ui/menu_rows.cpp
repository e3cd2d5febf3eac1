/*
 * Places, marks and steps the rows of the menus and hands keys to the menu that is up. Drawing a
 * panel sets menuTop, and the row tables hold offsets from it, so a panel has to be drawn before a
 * tap is looked up or a row is marked. Row numbers start at 1 and 0 stands for no row; the marked
 * one is kept in the shared selectedRow. Setting changes are stepped and labelled in
 * session.pending and reach session.settings only through a commit.
 */
#include "ui/menu_rows.h"

#include "state/session_state.h"
#include "ui/fills.h"
#include "ui/pages.h"
#include "ui/panels.h"
#include "ui/paragraph.h"

#include <cstdio>

namespace {
constexpr int16_t kRowLeft = 81, kRowWidth = 158; // the highlight, one pixel past the face
// One pixel past the netstats panel on each side: 24 - 1 and 272 + 2.
constexpr int16_t kCancelLeft = 23, kCancelWidth = 274;
// With bandTop 0 no y can satisfy 0 <= y <= -1, so menuRowAt passes over such a row.
constexpr int16_t kNoBand = -1; // bandTop above bandBottom
} // namespace

// Rows 2 to 11 follow at the menu's pitch (18); each band is the row's box
// less its groove and the two rows below the groove.
const MenuRowTarget optionsRows[kOptionsRows] = {
    {{-1, 17, kRowLeft, kRowWidth}, 0, 14},     {{17, 18, kRowLeft, kRowWidth}, 17, 32},
    {{35, 18, kRowLeft, kRowWidth}, 35, 50},    {{53, 18, kRowLeft, kRowWidth}, 53, 68},
    {{71, 18, kRowLeft, kRowWidth}, 71, 86},    {{89, 18, kRowLeft, kRowWidth}, 89, 104},
    {{107, 18, kRowLeft, kRowWidth}, 107, 122}, {{125, 18, kRowLeft, kRowWidth}, 125, 140},
    {{143, 18, kRowLeft, kRowWidth}, 143, 158}, {{161, 18, kRowLeft, kRowWidth}, 161, 176},
    {{179, 18, kRowLeft, kRowWidth}, 179, 194}, {{197, 19, kRowLeft, kRowWidth}, 197, 215},
};

// The settings pitch is 20. Row 12 is netstats' CANCEL, drawn on its own page;
// row 13 is the overlay's EXIT SETTINGS, where row 5 would be.
const MenuRowTarget settingsRows[kSettingsRows] = {
    {{-1, 17, kRowLeft, kRowWidth}, 0, 14},     {{17, 20, kRowLeft, kRowWidth}, 17, 34},
    {{37, 20, kRowLeft, kRowWidth}, 37, 54},    {{57, 20, kRowLeft, kRowWidth}, 57, 74},
    {{77, 20, kRowLeft, kRowWidth}, 77, 94},    {{97, 20, kRowLeft, kRowWidth}, 97, 114},
    {{117, 20, kRowLeft, kRowWidth}, 117, 134}, {{137, 20, kRowLeft, kRowWidth}, 137, 154},
    {{157, 20, kRowLeft, kRowWidth}, 157, 174}, {{177, 20, kRowLeft, kRowWidth}, 177, 194},
    {{197, 21, kRowLeft, kRowWidth}, 197, 214}, {{172, 23, kCancelLeft, kCancelWidth}, 0, kNoBand},
    {{77, 21, kRowLeft, kRowWidth}, 77, 94},
};

int menuRowAt(const MenuRowTarget* rows, int count, int y) {
    for (int i = 0; i < count; ++i)
        if (rows[i].bandTop <= y && y <= rows[i].bandBottom) return i + 1;
    return 0;
}

// The old row is looked up in the table passed in, so selectedRow must belong to that same menu;
// optionsAction zeroes it before it opens another one. The restore comes first because it needs
// the old number. Row 0 just removes the mark.
void selectMenuRow(int row, const MenuRowTarget* rows) {
    if (selectedRow >= 1) {
        const MenuRow& old = rows[selectedRow - 1].box;
        restoreRow(menuTop + old.offset, old.height, old.left, old.width);
    }
    selectedRow = row;
    highlightSelectedRow(rows);
}

void highlightSelectedRow(const MenuRowTarget* rows) {
    if (selectedRow < 1) return;
    const MenuRow& r = rows[selectedRow - 1].box;
    highlightRow(menuTop + r.offset, r.height, r.left, r.width);
}

int nextMenuRow(int from, int step, int count, bool (*available)(int row)) {
    // A start outside 1..count, such as 0 or a row of a longer menu, becomes the place just before
    // the first row or just after the last, so the first step lands on row 1 or on count.
    int row = from >= 1 && from <= count ? from : (step > 0 ? 0 : count + 1);
    // At most count steps: the last one comes back to a valid start, so a sole available row is
    // found again. With 12 rows, going down from 12 gives 13, which wraps to 1.
    for (int tried = 0; tried < count; ++tried) {
        row += step;
        if (row < 1) row = count;
        if (row > count) row = 1;
        if (available(row)) return row;
    }
    return 0;
}

// Overwrites whatever was pending, so steps not yet committed are lost.
void loadPendingSettings() {
    const Settings& s = session.settings;
    PendingSettings& p = session.pending;
    p.encodingIndex = s.encodingIndex();
    p.jpegQuality = s.jpegQuality();
    p.copyRect = s.copyRect();
    p.colour16 = s.colour16();
    p.optimiseFor = s.optimiseFor();
}

bool commitPendingSettings() {
    Settings& s = session.settings;
    const PendingSettings& p = session.pending;
    // Compared before the copying below; afterwards the two sides would be equal and the result
    // always false.
    const bool changed = p.encodingIndex() != s.encodingIndex() ||
                         p.jpegQuality() != s.jpegQuality() || p.copyRect() != s.copyRect() ||
                         p.colour16() != s.colour16() || p.optimiseFor() != s.optimiseFor();
    s.encodingIndex = p.encodingIndex();
    s.jpegQuality = p.jpegQuality();
    s.copyRect = p.copyRect();
    s.colour16 = p.colour16();
    s.optimiseFor = p.optimiseFor();
    return changed;
}

namespace {
// Tight has to stay at index 0: it is where the encoding cycle restarts and the only encoding with
// a JPEG suffix.
constexpr int16_t kTight = 0, kEncodings = 7;
constexpr int16_t kJpegMaxSpeed = 4;
constexpr int32_t kOptimisations = 3;

// The position in this table is the stored encodingIndex and also the order in which taps step
// through the encodings.
constexpr const char* kEncodingNames[kEncodings] = {"TIGHT", "ZLIB", "ZLIB HEXTILE", "HEXTILE",
                                                    "CORRE", "RRE",  "RAW"};
constexpr const char* kJpegSuffixes[kJpegMaxSpeed + 1] = {
    " No JPG", " + JPG High Quality", " + JPG Med. Quality", " + JPG Low Quality",
    " + JPG Max. Speed"};
constexpr const char* kOptimisationNames[kOptimisations] = {"OPTIMUM SPEED", "OPTIMUM QUALITY",
                                                            "HIGHEST QUALITY"};

// An index read from the record, kept inside its table.
int within(int value, int count) {
    // Negative or too large values fall back to entry 0, so a label lookup can't leave its table.
    return value >= 0 && value < count ? value : 0;
}
} // namespace

void stepPendingSetting(int row) {
    PendingSettings& p = session.pending;
    switch (row) {
    case kCopyRectRow:
        p.copyRect = p.copyRect() ? 0 : 1;
        break;
    case kEncodingRow:
        // Tight goes through JPEG levels 0 to 4 before the encoding moves on, so the full cycle
        // has 5 + 6 = 11 stops. The level stays at 4 through ZLIB to RAW, where the label doesn't
        // show it.
        if (p.encodingIndex() == kTight && p.jpegQuality() < kJpegMaxSpeed) {
            p.jpegQuality = static_cast<int16_t>(p.jpegQuality() + 1);
        } else if (p.encodingIndex() + 1 >= kEncodings) {
            // From RAW, 6 + 1 reaches 7 and the cycle starts over. The level is cleared too, or
            // Tight would come back at 4 and skip its other levels.
            p.encodingIndex = kTight;
            p.jpegQuality = 0;
        } else {
            p.encodingIndex = static_cast<int16_t>(p.encodingIndex() + 1);
        }
        break;
    case kColourDepthRow:
        p.colour16 = p.colour16() ? 0 : 1;
        break;
    case kOptimiseRow:
        // Runs 0, 1, 2 and back to 0, as 2 + 1 reaches the count of 3.
        p.optimiseFor = p.optimiseFor() + 1 >= kOptimisations ? 0 : p.optimiseFor() + 1;
        break;
    default:
        break;
    }
}

void pendingSettingLabels(PendingLabels* labels) {
    for (int row = kCopyRectRow; row <= kOptimiseRow; ++row)
        pendingSettingLabel(row, labels->text[row - 1], sizeof labels->text[0]);
}

// Indexes go through within, so a bad stored value shows the first name and the stored value isn't
// changed. Text longer than size is cut and still terminated.
void pendingSettingLabel(int row, char* out, int size) {
    const PendingSettings& p = session.pending;
    switch (row) {
    case kCopyRectRow:
        snprintf(out, size, "%s", p.copyRect() ? "COPY RECT ENABLED" : "COPY RECT DISABLED");
        break;
    case kEncodingRow: {
        const int encoding = within(p.encodingIndex(), kEncodings);
        snprintf(out, size, "%s%s", kEncodingNames[encoding],
                 encoding == kTight ? kJpegSuffixes[within(p.jpegQuality(), kJpegMaxSpeed + 1)]
                                    : "");
        break;
    }
    case kColourDepthRow:
        snprintf(out, size, "%s", p.colour16() ? "16 BIT MODE ENABLED" : "8 BIT MODE ENABLED");
        break;
    // Serves kOptimiseRow, and any other row number gets the same text.
    default:
        snprintf(out, size, "%s", kOptimisationNames[within(p.optimiseFor(), kOptimisations)]);
        break;
    }
}

namespace {
constexpr int kWrapWidth = 148, kPanelLeft = 82, kPanelWidth = 156;
// The tallest panel leaves one page row free above and below: (240 - 238) >> 1 = 1.
constexpr int kPageHeight = 240, kMaxPanelHeight = 238;
// The first groove is 16 below the top, so row 2's box starts at 17 in both tables. Changing this
// or a pitch means changing the table offsets as well.
constexpr int kGrooveRow = 16, kTextRow = 4; // from the panel's top
} // namespace

// Height follows the laid-out lines, but grooves follow the label count, so each label must fit on
// one line for text, grooves and tap bands to agree. Twelve options rows give 18 * 12 + 1 = 217
// and a top of 23 >> 1 = 11.
void drawMenuPanel(const char* const* labels, int count, const MenuPanelStyle& style) {
    LayoutBuffer layout;
    int lines = 0, position = 0;
    for (int i = 0; i < count; ++i) {
        layoutParagraph(&layout, labels[i], &lines, &position, kWrapWidth);
        appendLayoutMarker(&layout, i + 1 < count ? style.itemBreak : uint8_t{EndOfText},
                           &position);
    }
    int height = style.pitch * lines + style.heightExtra;
    if (height > kMaxPanelHeight) height = kMaxPanelHeight;
    const int top = (kPageHeight - height) >> 1;
    drawPanel(top, kPanelLeft, kPanelWidth, height);
    for (int i = 0; i + 1 < count; ++i)
        drawSeparator(top + kGrooveRow + style.pitch * i, kPanelLeft, kPanelWidth);
    drawParagraph(&layout, top + kTextRow);
    // Marks and hit tests add or subtract this, so marking a row again after a redraw has to come
    // after this call.
    menuTop = top;
}

namespace {
// The settingsOverlay flag counts only while the viewer is on its chooser page; on other screens
// it is ignored.
bool overlayShown() {
    return session.screenState() == ScreenState::viewer &&
           session.viewerPage() == ViewerPage::chooser && settingsOverlay;
}
} // namespace

// False means no menu is up and the key is still the caller's. optionsMenuKey returns true even
// for keys it ignores, so these don't pass through to the caller.
bool menuKey(uint32_t keysym) {
    const ScreenState screen = session.screenState();
    if (screen == shown(ScreenState::optionsMenu)) return optionsMenuKey(keysym);
    if (screen == shown(ScreenState::settingsMenu)) return settingsMenuKey(keysym);
    if (overlayShown()) return overlayKey(keysym);
    return false;
}
