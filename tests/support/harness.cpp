#include "tests/support/harness.h"

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rfb/client_messages.h"
#include "input/keys.h"
#include "shell/transfer_files.h"

#include <chrono>
#include <mutex>
#include <new>

namespace {
std::mutex errorLock;
}

void resetSession() {
    session.~SessionState();
    new (&session) SessionState();
    transferFiles.~TransferFiles();
    new (&transferFiles) TransferFiles();
    serverTarget = ServerTarget{};
    keyState = KeyState{};
    connectionSocket = -1;
    headlessUseRealSockets();
}

bool waitFor(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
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

void Harness::uiLoop() {
    while (!uiStop_) {
        if (session.screenState.acquire() == 1) {
            {
                std::lock_guard<std::mutex> hold(errorLock);
                memcpy(lastError_, session.errorMessage, sizeof lastError_);
            }
            ++errors_;
            session.screenState.release(-1); // shown
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            session.screenState.release(0); // dismissed
        }
        if (mainLoop_) {
            int16_t state = session.connectionState.acquire();
            if (state >= 100) {
                session.updateOutstanding = 0;
                if (state == 100) ++updates_;
                advanceConnectionState(state, 10);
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
    session.viewerPage = 1;
    session.connectRetries = 0;
    session.connectionState.release(0);
}

bool Harness::reaches(int16_t state, int timeoutMs) {
    waitFor([&] { return session.connectionState() == state || errors_ > 0; }, timeoutMs);
    return session.connectionState() == state;
}

bool Harness::waitForUpdates(int count, int timeoutMs) {
    int target = updates_ + count;
    return waitFor([&] { return updates_ >= target || errors_ > 0; }, timeoutMs) && updates_ >= target;
}

std::string Harness::lastError() {
    std::lock_guard<std::mutex> hold(errorLock);
    return lastError_;
}
