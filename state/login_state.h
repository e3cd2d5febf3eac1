// What the connection pages and the save page type and choose, UI thread only.
// The address, port and password the connection uses are in serverTarget.
#pragma once
#include <cstdint>

constexpr int kHostLength = 32; // lastHost, as typed
constexpr int kPasswordTextSize = 40;
constexpr int kPasswordLengthMax = 32;
constexpr int kSaveNameLength = 30;

struct LoginState {
    int16_t hostMessage = 0; // chooser's first line: 0 prompt, 1 bad host, 2 not found, 3 bad port
    int32_t hostByName = 0;  // the host was a name found by lookup, not a dotted address
    // Typed on the password page; only the first eight bytes log on. The
    // placeholder shows as nine stars until the chooser's Return empties it.
    char passwordText[kPasswordTextSize] = "*kestrel*";
    int32_t passwordFromRecord = 0;          // passwordText came from a saved connection
    int32_t cellularHandle = -1;             // the cellular data link, -1 none
    int16_t listSelection = -1;              // saved-connection list: highlighted row, -1 none
    int16_t listRowCount = 0;                // rows the list drew on its last pass
    int32_t selectedRecordOffset = 0;        // settings block of the highlighted record
    char saveName[kSaveNameLength + 1] = {}; // save page: the name, kept between visits
    int32_t saveConfirm = 0;                 // save page: the y/n question is showing
    int32_t savePassword = 0;                // save page: the answer was y
};
extern LoginState login;
