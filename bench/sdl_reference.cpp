// The least an SDL game does to show something: initialise SDL, image loading and fonts, load
// one font and draw one frame with a line of text on a coloured background. The reference the
// game's start and frame figures are held against. Headless, it writes its PNG with the game's
// own writer, so both pay the same for the file, and it reports its first frame as the game does.
//
//   sdl_reference --png FILE     headless: a software renderer on a 1080 x 1920 image, saved as PNG
//   sdl_reference [--frames N]   a 540 x 960 window, N frames (1 by default); with N > 1 it prints
//                                the main thread's CPU time per frame, p50 and p99
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/first_frame.h"
#include "platform/sdl/png_writer.h"

namespace {

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The text is rendered once, as a game keeps it; each frame clears and copies it.
struct Frame {
    SDL_Renderer* r;
    SDL_Texture* text = nullptr;
    SDL_Rect at{40, 40, 0, 0};

    Frame(SDL_Renderer* renderer, TTF_Font* font) : r(renderer) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, "GeoQuiz", {255, 255, 255, 255});
        text = SDL_CreateTextureFromSurface(r, s);
        at.w = s->w;
        at.h = s->h;
        SDL_FreeSurface(s);
    }
    ~Frame() { SDL_DestroyTexture(text); }
    void draw() const {
        SDL_SetRenderDrawColor(r, 20, 33, 61, 255);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, text, nullptr, &at);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* png = nullptr;
    int frames = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--png")) png = argv[i + 1];
        if (!std::strcmp(argv[i], "--frames")) frames = std::max(1, std::atoi(argv[i + 1]));
    }
    if (SDL_Init(png ? 0 : SDL_INIT_VIDEO) != 0 || !(IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & IMG_INIT_PNG) || TTF_Init() != 0) {
        std::fprintf(stderr, "sdl_reference: %s\n", SDL_GetError());
        return 1;
    }
    TTF_Font* font = TTF_OpenFont(GEOQUIZ_SOURCE_ASSETS "/fonts/NotoSans-Bold.ttf", 90);
    if (!font) {
        std::fprintf(stderr, "sdl_reference: %s\n", TTF_GetError());
        return 1;
    }
    int rc = 0;
    if (png) {
        SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(canvas);
        {
            Frame frame(r, font);
            frame.draw();
            SDL_RenderFlush(r);
        }
        std::string error;
        rc = platform::sdl::write_png(*canvas, png, error) ? 0 : 1;
        platform::sdl::report_first_frame();
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(canvas);
    } else {
        SDL_Window* w = SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960, 0);
        SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
        if (!r) {
            std::fprintf(stderr, "sdl_reference: %s\n", SDL_GetError());
            return 1;
        }
        std::vector<double> cpu;
        {
            Frame frame(r, font);
            for (int i = 0; i < frames; ++i) {
                double t0 = thread_cpu_ms();
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                }
                frame.draw();
                SDL_RenderPresent(r);
                if (i == 0) platform::sdl::report_first_frame();
                cpu.push_back(thread_cpu_ms() - t0);
            }
        }
        if (frames > 1) {
            std::sort(cpu.begin() + 1, cpu.end());  // the first frame is the start, not a frame like the others
            auto at = [&](double p) { return cpu[1 + std::min(cpu.size() - 2, std::size_t((cpu.size() - 1) * p))]; };
            std::printf("reference frames, main-thread CPU ms: p50 %.3f p99 %.3f\n", at(0.5), at(0.99));
        }
        SDL_DestroyRenderer(r);
        SDL_DestroyWindow(w);
    }
    TTF_CloseFont(font);
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return rc;
}
