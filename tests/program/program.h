// The whole program on the headless platform, driven as a user would: start
// it, tap, press buttons, run passes of the main loop, read display memory.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct ProgramOptions {
    bool hiRes = false;
    bool portrait = true;
    bool colour565 = true;
    // The directory of the settings files; by default a fresh one for this
    // run, removed at the end. A given one is kept, for a run after it.
    const char* settingsDir = nullptr;
    // A buttons.dat is there, so that connecting does not wait for the
    // button wizard: vkA, vkB and vkC for the left and right mouse buttons
    // and the options menu, no quick exit.
    bool buttonsDefined = true;
};

class Program {
  public:
    explicit Program(const ProgramOptions& options = {});
    ~Program(); // exits as the user would and waits for the process's parts to stop
    bool started() const { return started_; }

    // Main-loop passes, real time running.
    void passes(int count);
    // Passes until pred() holds or timeoutMs pass; true if it held.
    bool passUntil(const std::function<bool()>& pred, int timeoutMs = 20000);
    // The main loop's exit; true once the quit message was taken.
    bool exit(int timeoutMs = 10000);

    // The stylus at page coordinates, through the window's raw position.
    void stylusDown(int pageX, int pageY);
    void stylusMove(int pageX, int pageY);
    void stylusUp(int pageX, int pageY);
    void tap(int pageX, int pageY);
    void button(int16_t virtualKey, bool down);

    // What display memory shows at the logical pixel (x, y).
    uint16_t screenPixel(int x, int y) const;
    // Connect to a server on loopback, as the chooser would.
    void connectTo(uint16_t port, const char* password = "");
    // Keys of the desktop keyboard: each character of text, pressed and
    // released, each taken by its own pass; key() for a single keysym.
    void type(const char* text);
    void key(uint32_t keysym);
    // Where this run keeps its settings files.
    const std::string& settingsDir() const { return settingsDir_; }
    std::string settingsFile(const char* name) const { return settingsDir_ + "/" + name; }

  private:
    std::string settingsDir_;
    bool ownDir_ = false;
    bool started_ = false;
    bool running_ = true;
};
