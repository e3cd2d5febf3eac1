// Netstats: the traffic of the run and of the current connection, as counted
// at the moment the panel is drawn, over the remote screen.
#pragma once
#include "state/session_state.h"
#include "ui/page_target.h"

constexpr int kNetstatsFigures = 8;
constexpr int kNetstatsLineSize = 104;
// The eight lines netstats shows for these counts: the run's totals, the
// current connection's (totals - snapshot, across the 2^30 wrap) and the
// bytes per pixel of both.
void netstatsLines(const TrafficCounters& totals, const TrafficCounters& snapshot,
                   char lines[kNetstatsFigures][kNetstatsLineSize]);

// The panel for these counts; drawNetstats (ui/pages.h) draws it for the
// counters as they are.
void drawNetstatsFor(const TrafficCounters& totals, const TrafficCounters& snapshot);

// Room for any count text: "4294967295.99 GB".
constexpr int kCountTextSize = 24;

// A counter pair as "1023 bytes", "1.50 KB", "1.0 MB" or "3.0 GB" (two
// hundredths, or one "0" when they are none, cut off, never rounded); the
// text's length.
int formatBytes(TrafficPair count, char* out);
// The same with " pixels", " KP", " MP" and " GP".
int formatPixels(TrafficPair count, char* out);
// bytes / pixels with two decimals ("1.07"); "-" when no pixels were
// received, so that nothing is divided by zero. The text's length.
int formatRatio(TrafficPair bytes, TrafficPair pixels, char* out);

// The panel's tap band, from menuTop: a tap inside it marks CANCEL (row
// kNetstatsCancelRow of the settings rows, ui/menu_rows.h) the first time and
// closes the page the second time.
extern const PageTarget netstatsPanelTarget;
