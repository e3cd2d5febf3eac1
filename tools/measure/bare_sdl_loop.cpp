// The floor a windowed SDL program costs when it does nothing: a window of the
// viewer's size with a renderer and a streaming texture like the viewer's,
// shown once and again on every expose, and otherwise asleep in
// SDL_WaitEvent. The renderer is SDL's default, or SDL_RENDER_DRIVER's. With
// BARE_SDL_WAIT_MS set, it wakes that often instead, as a loop that must poll
// shared state between messages does, and does nothing more.
//   bare_sdl_loop WIDTH HEIGHT [TEXTURE_WIDTH TEXTURE_HEIGHT]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kDefaultTextureWidth = 320;
constexpr int kDefaultTextureHeight = 240;
constexpr int kBytesPerPixel = 2; // RGB565, as the viewer's picture
constexpr Uint16 kGrey565 = 0x8410;

int argOr(int argc, char** argv, int i, int fallback) {
    return argc > i ? atoi(argv[i]) : fallback;
}

void show(SDL_Renderer* renderer, SDL_Texture* texture) {
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

} // namespace

int main(int argc, char** argv) {
    const int width = argOr(argc, argv, 1, 960), height = argOr(argc, argv, 2, 720);
    const int textureWidth = argOr(argc, argv, 3, kDefaultTextureWidth);
    const int textureHeight = argOr(argc, argv, 4, kDefaultTextureHeight);
    if (width < 1 || height < 1 || textureWidth < 1 || textureHeight < 1) {
        fprintf(stderr, "usage: bare_sdl_loop WIDTH HEIGHT [TEXTURE_WIDTH TEXTURE_HEIGHT]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "bare_sdl_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare_sdl_loop", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                     textureWidth, textureHeight)
                 : nullptr;
    if (!texture) {
        fprintf(stderr, "bare_sdl_loop: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) fprintf(stderr, "renderer %s\n", info.name);
    std::vector<Uint16> pixels(static_cast<size_t>(textureWidth) * textureHeight, kGrey565);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), textureWidth * kBytesPerPixel);
    show(renderer, texture);
    const char* pace = getenv("BARE_SDL_WAIT_MS");
    const int waitMs = pace ? atoi(pace) : 0;
    SDL_Event event;
    for (;;) {
        if (waitMs > 0 ? !SDL_WaitEventTimeout(&event, waitMs) : !SDL_WaitEvent(&event)) {
            if (waitMs > 0) continue; // woken by the time alone
            break;
        }
        if (event.type == SDL_QUIT) break;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            show(renderer, texture);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
