/*
 * Stands in for the UI around a connection under test. One thread runs uiLoop(), which dismisses
 * error pages and, once the main loop's part is switched on, answers finished updates and sends
 * requests; the test's own thread sets up the session and polls for results. connectTo() writes a
 * target and a state for the connection thread, which startThread() launches. All of them meet in
 * the global session record, with errors_ and updates_ as the counts that the waiting methods
 * watch.
 */
#include "tests/support/harness.h"

#include "input/keys.h"
#include "input/pointer.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/client_messages.h"

#include <chrono>
#include <mutex>

namespace {
std::mutex errorLock;
}

void resetSession() {
    resetState();
    takeLinkFailure(); // a failure an earlier test left unapplied on this thread
    serverTarget = ServerTarget{};
    keyState = KeyState{};
    headlessUseRealSockets();
}

void idleConnection() {
    headlessUseMemoryPeer(nullptr, 0, 0, true);
    session.connectionSocket = platSocketOpen();
    session.viewerPage = ViewerPage::remoteScreen;
    session.connectionState = ConnectionState::ready;
    resetClientMessages();
}

bool waitFor(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look, so that a condition met during the final sleep counts and a timeout of 0
    // still tests pred() once.
    return pred();
}

Harness::Harness() {
    resetSession();
    resetClientMessages();
    setConnectionThread(true); // until a connection thread starts, the test drives the transport
    ui_ = std::thread([this] { uiLoop(); });
}

Harness::~Harness() {
    stopThread();
    uiStop_ = true;
    ui_.join();
    setConnectionThread(true); // no connection thread is left: this one may close
    endConnectionSocket(true);
}

// The work runs with workLock_ held, so it must not call onUiThread() itself. uiLoop() empties
// work_ after the call, and that is what the wait looks for.
void Harness::onUiThread(const std::function<void()>& work) {
    std::unique_lock<std::mutex> hold(workLock_);
    work_ = work;
    workDone_.wait(hold, [this] { return !work_; });
}

void Harness::uiLoop() {
    while (!uiStop_) {
        {
            std::lock_guard<std::mutex> hold(workLock_);
            if (work_) {
                work_();
                work_ = nullptr;
                workDone_.notify_all();
            }
        }
        if (session.screenState.acquire() == ScreenState::errorPage) {
            {
                std::lock_guard<std::mutex> hold(errorLock);
                memcpy(lastError_, session.errorMessage, sizeof lastError_);
            }
            // Counted after the text is copied, so that a test that sees errors_ rise finds the
            // message through lastError().
            ++errors_;
            session.screenState.release(shown(ScreenState::errorPage));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            session.screenState.release(ScreenState::viewer); // dismissed
        }
        if (mainLoop_) {
            const ConnectionState state = session.connectionState.acquire();
            if (awaitsUi(state)) {
                session.updateOutstanding = 0;
                if (state == ConnectionState::updateComplete) ++updates_;
                advanceConnectionState(state, ConnectionState::ready);
            }
            requestUpdate();
            sendPointer();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Harness::startThread() {
    setConnectionThread(false); // the test is the UI now
    session.appRunning = 1;
    threadRunning_ = true;
    conn_ = std::thread(connectionThreadMain);
}

void Harness::stopThread() {
    // The exchange lets a second call, such as the destructor's after a test's own, return before
    // it would join the thread twice.
    if (!threadRunning_.exchange(false)) return;
    session.appRunning = 0;
    endConnectionSocket(true); // wakes a receive blocked on a live server
    conn_.join();
}

void Harness::connectTo(uint16_t port, const char* password, bool scalingOff) {
    serverTarget.addressNet = htonl(INADDR_LOOPBACK);
    serverTarget.port = port;
    setTargetPassword(password);
    session.settings.scalingOff = scalingOff ? 1 : 0;
    session.viewerPage = ViewerPage::connecting;
    session.connectRetries = 0;
    // Released last, so that a thread that acquires openSocket also sees the target and settings
    // written above.
    session.connectionState.release(ConnectionState::openSocket);
}

bool Harness::reaches(ConnectionState state, int timeoutMs) {
    // An error page ends the wait early. errors_ is not set back, so after one error later calls
    // look at the state once and return.
    waitFor([&] { return session.connectionState() == state || errors_ > 0; }, timeoutMs);
    return session.connectionState() == state;
}

bool Harness::waitForUpdates(int count, int timeoutMs) {
    // Counted from this moment: with updates_ at 3 and a count of 2, the wait is for 5.
    int target = updates_ + count;
    return waitFor([&] { return updates_ >= target || errors_ > 0; }, timeoutMs) &&
           updates_ >= target;
}

std::string Harness::lastError() {
    std::lock_guard<std::mutex> hold(errorLock);
    return lastError_;
}
