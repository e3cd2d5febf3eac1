#include "ui/host_entry.h"

#include "platform/platform.h"
#include "rfb/server_target.h"
#include "state/login_state.h"
#include "state/session_state.h"
#include "ui/pages.h"

#include <cstring>

namespace {
constexpr uint32_t kLinkTimeoutMs = 20000;
// The destination network "Internet", {436EF144-B4FB-4863-A041-8F905A62C572},
// in the byte order of the record.
constexpr uint8_t kInternetNetwork[16] = {0x44, 0xF1, 0x6E, 0x43, 0xFB, 0xB4, 0x63, 0x48,
                                          0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72};
constexpr uint32_t kNoAddress = 0xFFFFFFFF;

void putLittle32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void bringUpLink() {
    if (login.cellularHandle != -1) {
        platReleaseLink(login.cellularHandle, 1);
        login.cellularHandle = -1;
    }
    if (session.settings.localLink()) {
        platHangUpModems();
        return;
    }
    uint8_t record[kConnectionInfoSize];
    fillConnectionInfo(record);
    // The outcome is not examined: without a route the lookup fails by itself.
    platEstablishLink(record, &login.cellularHandle, kLinkTimeoutMs);
}

// The host's IPv4 address, or kNoAddress when it is neither dotted nor found.
uint32_t findHost(const char* host) {
    login.hostByName = 0;
    uint32_t address = kNoAddress;
    if (platDottedAddress(host, &address) == 0) return address;
    if (platLookupHost(host, &address) != 0) return kNoAddress;
    login.hostByName = 1;
    return address;
}
} // namespace

HostMessage parseHostPort(const char* text, char* host, int hostSize, uint16_t* port) {
    const char* colon = strchr(text, ':');
    const size_t hostLength = colon ? static_cast<size_t>(colon - text) : strlen(text);
    int32_t number = -1;
    if (colon) {
        number = 0;
        for (const char* c = colon + 1; *c; ++c) {
            if (*c < '0' || *c > '9') return kBadPort;
            number = number * 10 + (*c - '0');
            if (number > 65535) return kBadPort;
        }
    }
    if (hostLength == 0) return kBadHost;
    if (hostLength >= static_cast<size_t>(hostSize)) return kBadHost;
    memcpy(host, text, hostLength);
    host[hostLength] = 0;
    *port = portFromNumber(number);
    return kHostPrompt;
}

void fillConnectionInfo(uint8_t* record) {
    memset(record, 0, kConnectionInfoSize);
    putLittle32(record, kConnectionInfoSize); // size
    putLittle32(record + 4, 1);               // parameter mask: the destination network only
    putLittle32(record + 12, 0x8000);         // priority: user-interactive
    memcpy(record + 24, kInternetNetwork, sizeof kInternetNetwork);
}

void connectFromChooser() {
    settingsOverlay = 0;
    char host[sizeof session.settings.lastHost];
    uint16_t port = 5900;
    const HostMessage parsed = parseHostPort(session.settings.lastHost, host, sizeof host, &port);
    if (parsed != kHostPrompt) {
        login.hostMessage = parsed;
        return;
    }
    bringUpLink();
    const uint32_t address = findHost(host);
    if (address == kNoAddress) {
        login.hostMessage = kHostNotFound;
        return;
    }
    login.hostMessage = kHostPrompt;
    // The port is taken with the address, so that a host that was not found
    // leaves the last working target whole for "retry current settings".
    serverTarget.addressNet = address;
    serverTarget.port = port;
    if (!login.passwordFromRecord) login.passwordText[0] = 0;
    session.updateSeen = 0;
    session.viewerPage = ViewerPage::password;
}
