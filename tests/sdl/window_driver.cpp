#include "tests/sdl/window_driver.h"

#include "tests/support/command_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

std::string output(const std::string& command) {
    std::string out = commandOutput(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool Viewer::start(const std::vector<std::string>& options) {
    pid_ = fork();
    if (pid_ == 0) {
        setenv("KESTREL_CONFIG_DIR", dir_.c_str(), 1);
        const std::string log = dir_ + "/viewer.log";
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(fd, 2);
        const std::string scale = std::to_string(kScale);
        std::vector<const char*> argv = {"kestrel", "--scale", scale.c_str()};
        if (!messageBoxes) argv.push_back("--stderr-messages");
        for (const std::string& o : options)
            argv.push_back(o.c_str());
        argv.push_back(nullptr);
        execv(KESTREL_PROGRAM, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    window_ = output("timeout 20 xdotool search --sync --pid " + std::to_string(pid_) +
                     " --name KestrelHIRES | head -n1");
    if (window_.empty()) return false;
    output("xdotool windowfocus --sync " + window_);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
}

bool Viewer::quit() {
    if (pid_ <= 0) return true;
    kill(pid_, SIGTERM);
    int status = 0;
    const bool done = ended(8000, &status);
    if (!done) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Viewer::ended(int timeoutMs, int* status) {
    if (pid_ <= 0) return false;
    if (!waitUntil([&] { return waitpid(pid_, status, WNOHANG) == pid_; }, timeoutMs)) return false;
    pid_ = 0; // reaped: nothing to close any more
    return true;
}

void Viewer::tap(int pageX, int pageY) const {
    const std::string x = std::to_string(pageX * kScale + 1);
    const std::string y = std::to_string(pageY * kScale + 1);
    output("xdotool mousemove --window " + window_ + " " + x + " " +
           std::to_string(pageY * kScale + 3) + " mousemove --window " + window_ + " " + x + " " +
           y + " click 1");
    pause();
}

void Viewer::type(const std::string& text) const {
    output("xdotool type --delay 40 '" + text + "'");
    pause();
}

void Viewer::key(const char* name) const {
    output(std::string("xdotool key --delay 40 ") + name);
    pause();
}

void Viewer::button(const char* name) const {
    output(std::string("xdotool key ") + name);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

bool Viewer::shot(const std::string& name, RgbImage* image) const {
    const std::string path = std::string(KESTREL_SDL_SHOT_DIR) + "/" + name + ".png";
    std::string error;
    return !output("import -window " + window_ + " " + path + " && echo ok").empty() &&
           readPng(path, image, &error);
}

std::string Viewer::log() const {
    return readFile(dir_ + "/viewer.log");
}

void Viewer::pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

uint32_t pagePixel(const RgbImage& image, int x, int y) {
    const size_t i = (static_cast<size_t>(y * kScale) * image.width + x * kScale) * 3;
    if (i + 2 >= image.rgb.size()) return 0;
    return (image.rgb[i] << 16) | (image.rgb[i + 1] << 8) | image.rgb[i + 2];
}

int channelGap(uint32_t a, uint32_t b, int shift) {
    return std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
}

bool showsTestPattern(const RgbImage& image, int width, int height) {
    for (int py = 24; py < 240; py += 48)
        for (int px = 24; px < 320; px += 48) {
            const int rx = px * width / 320, ry = py * height / 240;
            const uint32_t want =
                testPatternPixel(rx - rx % 16 + 8, ry - ry % 16 + 8, width, height);
            const uint32_t got = pagePixel(image, px, py);
            if (channelGap(want, got, 16) > 40 || channelGap(want, got, 8) > 40) return false;
        }
    return true;
}

std::string ask(Peer* peer, const char* command) {
    char reply[4096] = {};
    peerCommand(peer, command, reply, sizeof reply);
    return reply;
}

const std::string kButtons("\xff\xff\xc1\x00\xc2\x00\xc3\x00\xff\xff", 10);

void WindowTest::SetUp() {
    dir = std::string(KESTREL_SDL_SHOT_DIR) + "/settings-" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

void WindowTest::TearDown() {
    stopPeer(&peer);
}

void WindowTest::logOn(Viewer& v, const std::string& host, const char* password) {
    v.key("Delete");
    v.type(host);
    v.key("Return");
    v.type(password);
    v.key("Return");
}
