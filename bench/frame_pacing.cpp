// Frame pacing in a real window: the intervals between presented frames, on the game's own loop
// with the real clock, over a stretch on the title, one of carousel steps back to back and one of
// levels entered one after another; beside a minimal SDL loop in the same window size.
// Needs a display (run it under xvfb-run). Usage: frame_pacing [SECONDS per stretch, default 10]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "window_game.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    std::size_t frames = 0;
    double p50 = 0, p99 = 0, longest = 0;
};

Figures figures(std::vector<double> ms) {
    Figures f;
    f.frames = ms.size();
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    f.p50 = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    f.longest = ms.back();
    return f;
}

void print(const char* name, const Figures& f, double seconds) {
    std::printf("| %s | %zu | %.1f | %.2f | %.2f | %.2f |\n", name, f.frames, double(f.frames) / seconds, f.p50, f.p99, f.longest);
}

// Runs `frame` for `seconds`, timing each presented frame from the one before it.
std::vector<double> intervals(double seconds, const std::function<void()>& frame) {
    std::vector<double> out;
    auto start = Clock::now(), last = start;
    while (std::chrono::duration<double>(last - start).count() < seconds) {
        frame();
        auto now = Clock::now();
        out.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    return out;
}

// The least an SDL program does per frame: clear, copy one texture made once, present.
std::vector<double> reference(double seconds) {
    SDL_Window* w = SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960, 0);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!r) {
        std::fprintf(stderr, "frame_pacing: reference window: %s\n", SDL_GetError());
        std::exit(2);
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 120, 40));
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    auto out = intervals(seconds, [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_SetRenderDrawColor(r, 18, 20, 28, 255);
        SDL_RenderClear(r);
        SDL_Rect dst{142, 352, 256, 256};
        SDL_RenderCopy(r, t, nullptr, &dst);
        SDL_RenderPresent(r);
    });
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;

    WindowGame window("frame_pacing");
    if (!window.display) return 2;
    testing_game::Game& game = *window.game;
    auto& display = window.display;
    auto& engine = game.engine();
    // The desktop loop's step: events, the game advanced by the time since the last frame, drawing.
    auto last = Clock::now();
    auto frame = [&] {
        auto now = Clock::now();
        double dt = std::min(std::chrono::duration<double>(now - last).count(), 0.1);
        last = now;
        display->poll(engine.input());
        engine.frame(dt);
        display->present(engine.root());
    };
    for (int i = 0; i < 30; ++i) frame();  // first textures and fonts

    auto title = intervals(seconds, frame);

    auto& nav = game.decor().indexOfBackButton;
    game.play_to_level(1, 1);
    for (int i = 0; i < 30; ++i) frame();
    // A new step as soon as the last one has opened its level.
    int swipes = 0;
    auto steps = intervals(seconds, [&] {
        if (nav.value() == 3) game.gameplay().Swipe(true), ++swipes;
        frame();
    });

    int level = 0, part = 0;
    auto entering = intervals(seconds, [&] {
        if (nav.value() == 3) {
            // Back to the levels panel as its back button leaves it, then the next level's card.
            nav.reset(2);
            game.gameplay().partID = part;
            game.find("Bottom Bar").set_active(true);
            game.find("Levels Panel").set_active(true);
            game.gameplay().ClickFromLevel(level % 16 + 1);
            if (++level % 16 == 0) part = (part + 1) % 9;
        }
        frame();
    });
    display.reset();

    auto ref = reference(seconds);

    std::printf("stretches of %.0f s; window 540 x 960; %d carousel steps, %d levels entered\n\n", seconds, swipes, level);
    std::printf("| Stretch | Frames | Frames a second | p50 ms | p99 ms | Longest ms |\n| --- | --- | --- | --- | --- | --- |\n");
    print("title", figures(title), seconds);
    print("carousel steps", figures(steps), seconds);
    print("entering levels", figures(entering), seconds);
    print("reference (minimal SDL loop)", figures(ref), seconds);
    return 0;
}
