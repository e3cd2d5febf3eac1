// Driving the program's SDL window as a person would, for the window tests:
// the program started in its window on the X server of the test (under
// run_under_xvfb.sh) with settings of its own, the mouse as the stylus and
// the desktop keyboard through xdotool, screenshots, and the test server's
// replies.
#pragma once
#include "tests/peers/peers.h"
#include "tests/support/png_file.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kScale = 2; // window pixels per page pixel

// A shell command's output, without the trailing newline.
std::string output(const std::string& command);
// Polls pred every 100 ms; false when timeoutMs passed first.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// The running viewer and its window.
class Viewer {
  public:
    explicit Viewer(const std::string& settingsDir) : dir_(settingsDir) {}
    ~Viewer() { quit(); }
    // Message boxes as SDL shows them, not written to the log (set before start).
    bool messageBoxes = false;
    // Starts the program with extra command-line words and waits for its window.
    bool start(const std::vector<std::string>& options = {});
    // Asked to close as the desktop does; true when it ended by itself with 0.
    bool quit();
    // The program ended by itself within timeoutMs; its exit status in *status.
    bool ended(int timeoutMs, int* status);
    // A tap at page (x, y), from a pixel beside it so that the stylus moves there.
    void tap(int pageX, int pageY) const;
    void type(const std::string& text) const;
    void key(const char* name) const;
    // A hardware button, pressed and then left alone for the wizard's 250 ms.
    void button(const char* name) const;
    bool shot(const std::string& name, RgbImage* image) const;
    std::string log() const;

  private:
    static void pause();
    std::string dir_;
    std::string window_;
    pid_t pid_ = -1;
};

// The page pixel's colour in a window picture, 0xRRGGBB.
uint32_t pagePixel(const RgbImage& image, int x, int y);
int channelGap(uint32_t a, uint32_t b, int shift);
// The remote desktop of our server fills the screen (FULL SCREEN): at the
// middle of the pattern's squares the colours are the server's, within the
// three bits a channel has in the default 8-bit pixels.
bool showsTestPattern(const RgbImage& image, int width, int height);
// One command to the test server, its reply.
std::string ask(Peer* peer, const char* command);

// The buttons the wizard assigns in a run that has them: F1, F2 and F3 for the
// left and right mouse buttons and the options menu, no quick exit.
extern const std::string kButtons;

// A case with a settings directory of its own, named after it, and a peer
// that is stopped when it ends.
class WindowTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // From the chooser, with the host as the desktop keyboard types it.
    static void logOn(Viewer& v, const std::string& host, const char* password);
    Peer peer{};
    std::string dir;
};
