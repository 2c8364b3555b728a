// Frame pacing in a real window, from the game's first present on: each tick the game's own work
// (the game advanced by the real time since the last tick, and drawing the frame into the kept
// frame, as the window's loop does it: a frame that shows nothing new is neither drawn nor
// presented), then the present with the display's vertical sync. Over stretches of the start, the
// title, the parts list sliding in, a part's levels panel, carousel steps back to back and levels
// entered one after another; beside a minimal SDL loop in the same window size. The start button
// and the part's card are tapped through the input path, the finger held down for `kHoldTicks`
// ticks as a player's tap is (those ticks count in the stretch before).
// Needs a display (run it under xvfb-run). Usage: frame_pacing [SECONDS per stretch, default 10]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "model/navigation.h"
#include "platform/sdl/scene_renderer.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace sdl = platform::sdl;

constexpr int kW = 540, kH = 960;
constexpr SDL_Color kBars{18, 20, 28, 255};
// A frame's own work beyond this leaves too little of a 60 Hz tick to be sure of the next present.
constexpr double kWorkBudgetMs = 4;
// Two presents further apart than this, with every tick between them presenting, missed one.
constexpr double kMissedMs = 1.5 * 1000 / 60;
// A tap's finger rests on the glass about 50 to 150 ms; 5 ticks is 83 ms.
constexpr int kHoldTicks = 5;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Stretch {
    std::string name;
    std::vector<double> intervals;  // between presents of consecutive ticks
    std::vector<double> work;       // of every tick
    int presents = 0;
    double seconds = 0;
};

double pct(std::vector<double> v, int p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * p / 100)];
}

void print(const Stretch& s) {
    const auto missed = std::count_if(s.intervals.begin(), s.intervals.end(), [](double ms) { return ms > kMissedMs; });
    const auto over = std::count_if(s.work.begin(), s.work.end(), [](double ms) { return ms > kWorkBudgetMs; });
    std::printf("| %s | %d | %.1f | %.2f | %.2f | %.2f | %td | %.2f | %.2f | %.2f | %td |\n", s.name.c_str(), s.presents,
                s.presents / s.seconds, pct(s.intervals, 50), pct(s.intervals, 99), pct(s.intervals, 100), missed,
                pct(s.work, 50), pct(s.work, 99), pct(s.work, 100), over);
}

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    explicit Window(const char* title) {
        window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kW, kH, 0);
        renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
        if (!renderer) {
            std::fprintf(stderr, "frame_pacing: %s window: %s\n", title, SDL_GetError());
            std::exit(2);
        }
    }
    ~Window() {
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
    }
};

// The least an SDL program does per frame: clear, copy one texture made once, present.
Stretch reference(double seconds) {
    Window w("reference");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 120, 40));
    SDL_Texture* t = SDL_CreateTextureFromSurface(w.renderer, s);
    SDL_FreeSurface(s);
    Stretch out{"reference (minimal SDL loop)", {}, {}, 0, seconds};
    const auto start = Clock::now();
    auto last = start;
    while (ms_since(start) < seconds * 1000) {
        const auto t0 = Clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_SetRenderDrawColor(w.renderer, kBars.r, kBars.g, kBars.b, kBars.a);
        SDL_RenderClear(w.renderer);
        SDL_Rect dst{142, 352, 256, 256};
        SDL_RenderCopy(w.renderer, t, nullptr, &dst);
        out.work.push_back(ms_since(t0));
        SDL_RenderPresent(w.renderer);
        if (out.presents++ > 0) out.intervals.push_back(ms_since(last));
        last = Clock::now();
    }
    SDL_DestroyTexture(t);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "frame_pacing: %s\n", SDL_GetError());
        return 2;
    }
    std::string error;
    if (!sdl::ensure_media_libraries(error)) {
        std::fprintf(stderr, "frame_pacing: %s\n", error.c_str());
        return 2;
    }
    std::vector<Stretch> stretches;
    int swipes = 0, level = 0;
    {
        // A returning player: past the privacy policy and the hint introduction.
        platform::MemoryStore store;
        store.set("Policy", 1);
        store.set("HintClick", 1);
        testing_game::Game game(store);
        auto& engine = game.engine();
        Window w("GeoQuiz");
        sdl::SceneRenderer scene(w.renderer, game.assets());
        scene.keep_frame(true);
        const sdl::Viewport vp = sdl::letterbox(kW, kH);
        scene.prefetch(engine.root());

        auto last_tick = Clock::now();
        Clock::time_point last_present{};
        bool presented_last = false;
        // One tick of the game's loop; the stretch's figures gain its work and, when it and the
        // tick before presented, the interval between the two presents.
        auto tick = [&](Stretch& s) {
            const auto t0 = Clock::now();
            const double dt = std::min(std::chrono::duration<double>(t0 - last_tick).count(), 0.1);
            last_tick = t0;
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            engine.frame(dt);
            const bool drew = scene.draw_if_changed(kBars, engine.root(), vp);
            s.work.push_back(ms_since(t0));
            if (drew) {
                SDL_RenderPresent(w.renderer);
                const auto now = Clock::now();
                if (presented_last) s.intervals.push_back(std::chrono::duration<double, std::milli>(now - last_present).count());
                last_present = now;
                ++s.presents;
            } else {
                const int rest = static_cast<int>(1000.0 / 60 - ms_since(t0));
                if (rest > 0) SDL_WaitEventTimeout(nullptr, rest);
            }
            presented_last = drew;
        };
        auto run = [&](const char* name, double secs, const std::function<void()>& each = {}) {
            Stretch s{name, {}, {}, 0, secs};
            const auto start = Clock::now();
            while (ms_since(start) < secs * 1000) {
                if (each) each();
                tick(s);
            }
            stretches.push_back(std::move(s));
        };

        // A finger on the centre of the object's box, held, then lifted: the click lands in the
        // first tick of the next stretch.
        auto tap = [&](const platform::SceneObject& o) {
            const platform::Box& b = o.canvas_box;
            const platform::Vec2 at{b.x + b.w / 2, b.y + b.h / 2};
            engine.input().pointer_down(at);
            for (int i = 0; i < kHoldTicks; ++i) tick(stretches.back());
            engine.input().pointer_up(at);
        };

        run("start (first 2 s of the title)", 2);
        run("title", seconds);
        tap(*game.decor().startButton);
        run("parts list (slides in, then rests)", 2);
        tap(*game.decor().buttonsParts.front());
        run("levels panel (slides in, then rests)", 2);
        if (game.decor().indexOfBackButton.value() != model::kLevelsPanel) {
            std::fprintf(stderr, "frame_pacing: the taps did not open the levels panel\n");
            return 2;
        }

        auto& nav = game.decor().indexOfBackButton;
        game.gameplay().ClickFromLevel(1);
        run("entering the first level", 2);
        // A new step as soon as the last one has opened its level.
        run("carousel steps", seconds, [&] {
            if (nav.value() == 3) game.gameplay().Swipe(true), ++swipes;
        });
        int part = 0;
        run("entering levels", seconds, [&] {
            if (nav.value() != 3) return;
            // Back to the levels panel as its back button leaves it, then the next level's card.
            nav.reset(2);
            game.gameplay().partID = part;
            game.find("Bottom Bar").set_active(true);
            game.find("Levels Panel").set_active(true);
            game.gameplay().ClickFromLevel(level % 16 + 1);
            if (++level % 16 == 0) part = (part + 1) % 9;
        });
    }
    stretches.push_back(reference(seconds));

    std::printf("window %d x %d; %d carousel steps, %d levels entered; a missed present: %.0f ms or more between "
                "presents of consecutive ticks; work: the tick up to its present\n\n",
                kW, kH, swipes, level, kMissedMs);
    std::printf("| Stretch | Presents | a second | p50 ms | p99 ms | longest ms | missed | work p50 ms | work p99 ms | "
                "work longest ms | work over %.0f ms |\n| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |\n",
                kWorkBudgetMs);
    for (const Stretch& s : stretches) print(s);
    // The start's first ticks, and those that open the parts list and the levels panel.
    for (std::size_t s = 0; s + 1 < stretches.size(); ++s) {
        if (s != 0 && stretches[s].name.rfind("parts", 0) != 0 && stretches[s].name.rfind("levels", 0) != 0) continue;
        std::printf("\nfirst ticks' work of the %s, ms:", stretches[s].name.substr(0, stretches[s].name.find(" (")).c_str());
        for (std::size_t i = 0; i < std::min<std::size_t>(s == 0 ? 8 : 4, stretches[s].work.size()); ++i)
            std::printf(" %.2f", stretches[s].work[i]);
    }
    std::printf("\nticks of the game over %.0f ms:", kWorkBudgetMs);
    for (const Stretch& s : stretches)
        for (std::size_t i = 0; i < s.work.size() && &s != &stretches.back(); ++i)
            if (s.work[i] > kWorkBudgetMs) std::printf(" %s #%zu (%.1f)", s.name.substr(0, s.name.find(' ')).c_str(), i, s.work[i]);
    std::printf("\n");
    std::printf("\nload: ");
    std::fflush(stdout);
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f)) std::printf("%s", line);
        std::fclose(f);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}
