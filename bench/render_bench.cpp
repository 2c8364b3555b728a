// Drawing cost of the real game scene with SDL's software renderer at the window's size (540 x 960),
// the fallback when no accelerated renderer is available (target: under 8 ms a frame), and at the
// canvas's own size (1080 x 1920), as a headless screenshot draws it.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/built_scene.h"
#include "game_fixture.h"
#include "platform/engine/scene_loader.h"
#include "platform/sdl/png_writer.h"
#include "platform/sdl/scene_renderer.h"
#include "frame_stats.h"

using namespace platform;

namespace {

constexpr int kWidth = 540, kHeight = 960;

struct Canvas {
    Canvas(int w, int h)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface),
          renderer(SDL_CreateSoftwareRenderer(surface.get()), SDL_DestroyRenderer) {}
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface;
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer;
};

// One frame as the window draws it: clear, the scene letterboxed, flush. The game's own update
// (a few microseconds) is left out, so this is the drawing alone.
void draw_frames(benchmark::State& state, testing_game::Game& game, int width = kWidth, int height = kHeight) {
    std::string error;
    if (!sdl::ensure_media_libraries(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    Canvas canvas(width, height);
    // As the window without a graphics card draws: SDL's software renderer on a surface whose
    // pixels the scene renderer may also write.
    sdl::SceneRenderer scene(canvas.renderer.get(), Assets(GEOQUIZ_SOURCE_ASSETS), canvas.surface.get());
    auto vp = sdl::letterbox(width, height);
    auto frame = [&] {
        scene.clear({18, 20, 28, 255});
        scene.draw(game.engine().root(), vp);
        SDL_RenderFlush(canvas.renderer.get());
    };
    frame();  // the first frame decodes pictures and renders text; the steady state is what counts
    std::vector<double> micros;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frame();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    report_frames(state, micros);
}

// Loading the scene and starting the game on an empty store: most of what a start does before
// its first frame, apart from opening the libraries and the store.
void BM_LoadScene(benchmark::State& state) {
    for (auto _ : state) {
        platform::MemoryStore store;
        testing_game::Game game(store);
        benchmark::DoNotOptimize(&game);
    }
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

// The same from the form made at build time, as the game binary loads it.
void BM_LoadSceneBuilt(benchmark::State& state) {
    platform::provide_scene_form(app::built_scene_form());
    for (auto _ : state) {
        platform::MemoryStore store;
        testing_game::Game game(store);
        benchmark::DoNotOptimize(&game);
    }
    platform::provide_scene_form({});
}
BENCHMARK(BM_LoadSceneBuilt)->Unit(benchmark::kMillisecond);

void BM_SoftwareFrame_Menu(benchmark::State& state) {
    platform::MemoryStore store;
    testing_game::Game game(store);
    game.run(1);
    draw_frames(state, game);
}
BENCHMARK(BM_SoftwareFrame_Menu)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The first screen (the title under the privacy popup) at the canvas's size, as the headless
// screenshot draws it once its text and pictures are made.
void BM_SoftwareFrame_MenuCanvas(benchmark::State& state) {
    platform::MemoryStore store;
    testing_game::Game game(store);
    game.run(1);
    draw_frames(state, game, static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight));
}
BENCHMARK(BM_SoftwareFrame_MenuCanvas)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SoftwareFrame_Level(benchmark::State& state) {
    platform::MemoryStore store;
    store.set("HintClick", 1);
    testing_game::Game game(store);
    game.enter_level(0, 3);
    draw_frames(state, game);
}
BENCHMARK(BM_SoftwareFrame_Level)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A screenshot of the level screen written as PNG: the game's writer beside the image library's.
template <bool kFast>
void BM_WritePng(benchmark::State& state) {
    platform::MemoryStore store;
    store.set("HintClick", 1);
    testing_game::Game game(store);
    game.enter_level(0, 3);
    std::string out = (std::filesystem::temp_directory_path() / "geoquiz-render-bench.png").string(), error;
    if (!game.screenshot(out)) {
        state.SkipWithError("no screenshot");
        return;
    }
    SDL_Surface* loaded = IMG_Load(out.c_str());
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> shot(
        SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
    SDL_FreeSurface(loaded);
    for (auto _ : state) {
        bool ok = kFast ? sdl::write_png(*shot, out, error) : IMG_SavePNG(shot.get(), out.c_str()) == 0;
        if (!ok) state.SkipWithError("cannot write");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
    std::filesystem::remove(out);
}
BENCHMARK(BM_WritePng<true>)->Name("BM_WritePng_Game")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePng<false>)->Name("BM_WritePng_ImageLibrary")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
