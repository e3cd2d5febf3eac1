// The local browser's listing.
#pragma once

// Lists localPath[localLevel] into localEntries from localPageStart on,
// measures localFreeHere and shows the local browser (ScreenState 7).
void readLocalDirectory();
