// Where config.txt, connections.txt and buttons.dat live: beside the
// executable, as the handheld kept them, unless that is not possible here.
#pragma once

// The directory, chosen in this order:
//   1. $KESTREL_CONFIG_DIR when set and not empty (tests point it at a fresh
//      directory of their own; users may use it to keep several setups);
//   2. executableDir, when it is known (not null) and writable;
//   3. the per-user configuration directory: $XDG_CONFIG_HOME/kestrel, or
//      $HOME/.config/kestrel when XDG_CONFIG_HOME is unset, empty or relative.
// *perUser tells whether case 3 was taken. 0 on success, -1 when no directory
// is known or the name does not fit in `size` bytes.
int settingsDirFor(const char* executableDir, char* out, int size, bool* perUser);

// The full path of `fileName` in that directory; with `create`, the per-user
// directory is made (mode 0700) when it is the one chosen. 0 on success.
int settingsPathFor(const char* executableDir, const char* fileName, char* out, int size,
                    bool create);

// The same, for the running executable's directory.
int settingsPath(const char* fileName, char* out, int size);
int settingsPathForWriting(const char* fileName, char* out, int size);
