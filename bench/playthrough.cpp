// A walk through all 144 levels in a real window, each entered from its levels panel (shown half a
// second before the tap) and shown for a second: the main thread's CPU time per frame (ordinary
// frames, the frames right after entering a level, and the panel's) and the memory of the process
// after the first level and after the last. Needs a display (run it under xvfb-run).
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "window_game.h"
#include "platform/engine/memory.h"

namespace {

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(v.size() * p))];
}

}  // namespace

int main(int argc, char** argv) {
    int parts = 9, levels = 16, frames_per_level = 60, panel_frames = 30;
    if (argc > 1) parts = std::clamp(std::atoi(argv[1]), 1, 9);
    if (argc > 2) levels = std::clamp(std::atoi(argv[2]), 1, 16);

    platform::return_large_blocks_when_freed();  // as the game does
    WindowGame window("playthrough");
    if (!window.display) return 2;
    testing_game::Game& game = *window.game;
    auto& display = window.display;
    SDL_RendererInfo info{};
    if (SDL_Window* w = SDL_GetWindowFromID(1); w && SDL_GetRenderer(w)) SDL_GetRendererInfo(SDL_GetRenderer(w), &info);

    auto& engine = game.engine();
    std::vector<double> ordinary, entering, panel;
    auto frame = [&](std::vector<double>& into) {
        double t0 = thread_cpu_ms();
        display->poll(engine.input());
        engine.frame();
        display->present(engine.root());
        into.push_back(thread_cpu_ms() - t0);
    };
    for (int i = 0; i < frames_per_level; ++i) frame(ordinary);  // the title screen

    double first_level_mib = 0;
    std::vector<double> by_part;
    for (int part = 0; part < parts; ++part) {
        for (int level = 1; level <= levels; ++level) {
            // The levels panel as the back button or the parts list leaves it (see Game::enter_level).
            game.decor().indexOfBackButton.reset(2);
            game.gameplay().partID = part;
            if (level == 1) game.decor().ShowLevelCards();
            game.find("Header").set_active(true);
            game.find("Background").set_active(true);
            game.find("Title").set_active(false);
            game.find("Down Panel").set_active(false);
            game.find("Bottom Bar").set_active(true);
            game.find("Gameplay").set_active(false);
            platform::SceneObject& levels_panel = game.find("Levels Panel");
            levels_panel.rect.anchored_position = {0, 0};
            levels_panel.set_active(true);
            // A player looks at the cards for a while before tapping one.
            for (int i = 0; i < panel_frames; ++i) frame(panel);
            game.gameplay().ClickFromLevel(level);
            // The entry animation: the frames in which the new pictures first show.
            for (int i = 0; i < 10; ++i) frame(entering);
            for (int i = 10; i < frames_per_level; ++i) frame(ordinary);
            if (part == 0 && level == 1) first_level_mib = resident_mib();
        }
        by_part.push_back(resident_mib());
    }
    double last_mib = resident_mib();

    std::printf("renderer: %s\n", info.name ? info.name : "?");
    std::printf("levels: %d, frames: %zu\n", parts * levels, ordinary.size() + entering.size() + panel.size());
    std::printf("ordinary frames, main-thread CPU ms: p50 %.3f p99 %.3f max %.3f\n", percentile(ordinary, 0.5),
                percentile(ordinary, 0.99), percentile(ordinary, 1));
    std::printf("entering frames, main-thread CPU ms: p50 %.3f p99 %.3f max %.3f\n", percentile(entering, 0.5),
                percentile(entering, 0.99), percentile(entering, 1));
    std::printf("levels panel frames, main-thread CPU ms: p50 %.3f p99 %.3f max %.3f\n", percentile(panel, 0.5),
                percentile(panel, 0.99), percentile(panel, 1));
    std::printf("resident MiB: after the first level %.1f, after the last %.1f, growth %.1f\n", first_level_mib, last_mib,
                last_mib - first_level_mib);
    std::printf("resident MiB after each part:");
    for (double m : by_part) std::printf(" %.1f", m);
    std::printf("\n");
    return 0;
}
