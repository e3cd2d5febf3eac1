// The saved-connection list's tap targets; the page itself is drawn and tapped
// through drawConnectionList and connectionListTap (ui/pages.h).
#pragma once
#include "ui/page_target.h"

constexpr int kListRowsMax = 10; // the most the file keeps, and the most the page holds

// The heading cancels the list; the rows below it are the records, one line
// each with a two-row gap after it. Both span the page: only the row counts.
extern const PageTarget listHeadingTarget;
PageTarget listRowTarget(int row);
