// Message boxes and the alert sound.
#include "platform/sdl/sdl_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int kRate = 22050;
constexpr int kBeepSamples = kRate * 3 / 20; // 150 ms
constexpr int kFadeSamples = kRate / 100;    // 10 ms each end, so that it does not click
constexpr double kPitchHz = 880.0;
constexpr double kLoudness = 8000.0;

enum class Sound { Untried, Open, Missing };
Sound sound = Sound::Untried;
SDL_AudioDeviceID device = 0;
int16_t beep[kBeepSamples];

void makeBeep() {
    const double pi = std::acos(-1.0);
    for (int i = 0; i < kBeepSamples; ++i) {
        int edge = std::min(i, kBeepSamples - 1 - i);
        double fade = edge < kFadeSamples ? static_cast<double>(edge) / kFadeSamples : 1.0;
        beep[i] =
            static_cast<int16_t>(kLoudness * fade * std::sin(2.0 * pi * kPitchHz * i / kRate));
    }
}

bool openSound() {
    if (sound != Sound::Untried) return sound == Sound::Open;
    sound = Sound::Missing;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // Opening the default device where there is none makes the ALSA library
    // print its errors on the terminal; a driver that counts none has none.
    if (SDL_GetNumAudioDevices(0) == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    makeBeep();
    SDL_PauseAudioDevice(device, 0);
    sound = Sound::Open;
    return true;
}
} // namespace

void platMessageBox(const char* text, const char* title) {
    if (!sdlDevice.stderrMessages) {
        sdlSetModalBoxShown(true);
        const int shown =
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, sdlWindow.window);
        sdlSetModalBoxShown(false);
        if (shown == 0) return;
    }
    fprintf(stderr, "%s: %s\n", title, text);
}

void platAlert() {
    if (!openSound()) return;
    SDL_ClearQueuedAudio(device); // a new alert cuts the last one short
    SDL_QueueAudio(device, beep, sizeof beep);
}

void sdlCloseSound() {
    if (sound == Sound::Open) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    device = 0;
    sound = Sound::Untried;
}
