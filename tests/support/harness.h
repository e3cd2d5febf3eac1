// What the tests put around the connection thread: a fresh session record, a
// stand-in for the UI that dismisses error pages and remembers their text, and
// the connection thread itself, started and stopped per test.
#pragma once
#include "net/transport.h"
#include "rfb/connection.h"
#include "rfb/connection_end.h"
#include "rfb/server_target.h"
#include "state/session_state.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include <arpa/inet.h>

// Puts every shared field back to its initial value. No thread may be running.
void resetSession();

// How a failed expectation shows a state: its number.
inline void PrintTo(ConnectionState s, std::ostream* os) {
    *os << "ConnectionState " << static_cast<int>(s);
}

// A connected session on the remote screen that waits for the UI's requests,
// over an in-memory peer that sends nothing; the requests' pacing starts afresh.
void idleConnection();

// Polls until pred() holds or timeoutMs pass; true if it held.
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 10000);

class Harness {
  public:
    Harness();  // fresh session, UI stand-in running
    ~Harness(); // stops both threads, closes the socket
    void startThread();
    void stopThread();
    // What the dispatcher does when a connection starts from the connecting page.
    void connectTo(uint16_t port, const char* password = "", bool scalingOff = true);
    // Waits until the connection is at `state` or has failed; true at `state`.
    bool reaches(ConnectionState state, int timeoutMs = 20000);
    std::string lastError();
    // Also plays the main loop's part in updates: turns 100 and 101 back into 10
    // and sends update requests (and pointer events) as they fall due.
    void runMainLoop(bool on) { mainLoop_ = on; }
    // Waits for `count` more completed updates; true if they came.
    bool waitForUpdates(int count, int timeoutMs = 20000);
    int errorsShown() const { return errors_.load(); }
    // Runs `work` on the UI stand-in's thread between two of its passes, as the
    // UI's own code would run, and returns once it has: a change of several
    // fields (a pan and a zoom change) is then never half seen by a request.
    void onUiThread(const std::function<void()>& work);

  private:
    void uiLoop();
    std::thread ui_, conn_;
    std::atomic<bool> uiStop_{false};
    std::atomic<int> errors_{0};
    char lastError_[kErrorTextSize] = {};
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> mainLoop_{false};
    std::atomic<int> updates_{0};
    std::mutex workLock_;
    std::condition_variable workDone_;
    std::function<void()> work_; // under workLock_; empty when none is waiting
};
