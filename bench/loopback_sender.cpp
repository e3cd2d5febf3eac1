#include "bench/loopback_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
void closeFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}
} // namespace

bool LoopbackSender::open(const std::vector<uint8_t>* bytes) {
    bytes_ = bytes;
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) == 0;
    if (ok) {
        client_ = ::socket(AF_INET, SOCK_STREAM, 0);
        ok = client_ >= 0 && connect(client_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    if (ok) server_ = accept(listener, nullptr, nullptr);
    close(listener);
    if (!ok || server_ < 0) {
        closeFd(&client_);
        closeFd(&server_);
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void LoopbackSender::sendOnce() {
    std::lock_guard<std::mutex> hold(lock_);
    ++pending_;
    woken_.notify_one();
}

void LoopbackSender::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            woken_.wait(hold, [this] { return pending_ > 0 || stop_; });
            if (stop_) return;
            --pending_;
        }
        for (size_t at = 0; at < bytes_->size();) {
            ssize_t put = send(server_, bytes_->data() + at, bytes_->size() - at, MSG_NOSIGNAL);
            if (put <= 0) return;
            at += static_cast<size_t>(put);
        }
    }
}

LoopbackSender::~LoopbackSender() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
        woken_.notify_one();
    }
    if (server_ >= 0) shutdown(server_, SHUT_RDWR); // a send blocked on a full socket returns
    if (thread_.joinable()) thread_.join();
    closeFd(&client_);
    closeFd(&server_);
}
