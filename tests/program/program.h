// The whole program on the headless platform, driven as a user would: start
// it, tap, press buttons, run passes of the main loop, read display memory.
#pragma once
#include <cstdint>
#include <functional>

struct ProgramOptions {
    bool hiRes = false;
    bool portrait = true;
    bool colour565 = true;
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

  private:
    bool started_ = false;
    bool running_ = true;
};
