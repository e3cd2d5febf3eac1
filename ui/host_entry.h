// What Return on the connection chooser does with the typed host.
#pragma once
#include <cstdint>

// The chooser's first-line messages, as login.hostMessage holds them.
enum HostMessage : int16_t {
    kHostPrompt = 0,
    kBadHost = 1,
    kHostNotFound = 2,
    kBadPort = 3,
};

// Splits "host", "host:" or "host:N" into the host part (cut at the first
// ":") and the port: N of 10 or more is the port, 0..9 a display number
// (5900 + N), none 5900. kHostPrompt on success, else kBadPort or kBadHost.
HostMessage parseHostPort(const char* text, char* host, int hostSize, uint16_t* port);

// The 64-byte request record for the connection manager: the Internet as
// destination, at user-interactive priority.
void fillConnectionInfo(uint8_t* record);

// Return on the chooser: checks the host, brings up or releases the link,
// looks the host up and, when found, goes on to the password page.
void connectFromChooser();
