// The pictures the recorder paints on the test server, as its command lines:
// a 1024x768 desktop of windows, text, icons and a task bar.
#pragma once
#include <string>
#include <vector>

// Plain desktop, icons, an editor window and a terminal, the task bar.
std::vector<std::string> desktop();
// The same with a picture viewer over the editor showing a photo-like picture
// (smooth colours, what Tight sends as JPEG when a quality is asked for).
std::vector<std::string> photoDesktop();
// The editor's text moves up a line and line `newLine` of the prose is written
// at the bottom: a copy and a strip of new text.
std::vector<std::string> scrollEditor(unsigned newLine);
