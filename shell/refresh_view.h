// One finished picture of the remote screen: the view composed by display/,
// then the overlays and, where it is shown, the on-screen keyboard panel.
#pragma once

// ComposeView, then the miniature map, the keyboard panel, the keypad strip
// and the icons; nothing unless ViewerPage is remoteScreen.
void RefreshView();
