// Placing the visible area around the pointer.
#pragma once

// Places viewX/viewY around the pointer for the current zoom mode and panel,
// then asks for an update of the new area and for the settings to be saved.
void recentreViewport();
