// The least a browser SDL program does to show something: a window and one filled rectangle a
// frame. The game's start in the browser is measured beside this page, built the same way.
#include <SDL.h>
#include <emscripten.h>

namespace {
SDL_Renderer* renderer = nullptr;
bool first = true;

void frame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDL_SetRenderDrawColor(renderer, 20, 33, 61, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 255, 184, 0, 255);
    const SDL_Rect r{100, 400, 340, 120};
    SDL_RenderFillRect(renderer, &r);
    SDL_RenderPresent(renderer);
    if (first) EM_ASM(Module.firstFrameAt = performance.now(););
    first = false;
}
}  // namespace

int main() {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960, 0);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
