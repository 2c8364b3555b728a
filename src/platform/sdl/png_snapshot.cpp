// Renders the scene at canvas resolution into a PNG with SDL's software renderer; needs no display.
#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

#include "platform/engine/backend.h"
#include "platform/sdl/png_writer.h"
#include "platform/sdl/first_frame.h"
#include "platform/sdl/scene_renderer.h"

namespace platform {

namespace {

// A canvas whose pixels may be our own mapping, given back with the surface.
struct CanvasFree {
    void* memory = nullptr;
    std::size_t size = 0;
    void operator()(SDL_Surface* s) const {
        SDL_FreeSurface(s);
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
        if (memory) munmap(memory, size);
#endif
    }
};
using Canvas = std::unique_ptr<SDL_Surface, CanvasFree>;

// The 8 MiB canvas in huge pages where the kernel gives them: SDL clears a new surface one
// 4 KiB page fault at a time, which took a headless start 7 to 11 ms; four 2 MiB faults don't.
Canvas make_canvas(int w, int h) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::size_t pitch = std::size_t(w) * 4;
    const std::size_t size = (pitch * std::size_t(h) + kHuge - 1) / kHuge * kHuge;
    void* raw = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
        // Huge pages need an aligned range: the slack either side goes back at once.
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
        if (aligned > start) munmap(raw, aligned - start);
        if (const std::uintptr_t end = start + size + kHuge; end > aligned + size)
            munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
        void* memory = reinterpret_cast<void*>(aligned);
        madvise(memory, size, MADV_HUGEPAGE);  // a hint: without it the pages are ordinary
        if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(memory, w, h, 32, int(pitch), SDL_PIXELFORMAT_ARGB8888))
            return Canvas(s, CanvasFree{memory, size});
        munmap(memory, size);
    }
#endif
    return Canvas(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), CanvasFree{});
}

// One canvas and renderer for every screenshot of a run, so pictures and text decoded for one
// are still there for the next.
struct Snapshotter {
    std::filesystem::path assets_root;
    Canvas surface;
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer{nullptr, SDL_DestroyRenderer};
    std::unique_ptr<sdl::SceneRenderer> scene;

    ~Snapshotter() { scene.reset(); }  // its textures go before the renderer
};

std::mutex shot_lock;
Snapshotter shot;
// Held while the canvas's pixels are written: by the warm-up's first touch of its pages, which
// runs without shot_lock so that the game's first requests need not wait for it, and by drawing.
// Taken after shot_lock, never before it.
std::mutex canvas_lock;

// The thread that sets up the canvas while the game loads; destroyed (joined) before `shot`.
struct WarmUp {
    std::mutex lock;
    std::thread thread;

    void join() {
        std::lock_guard guard(lock);
        if (thread.joinable()) thread.join();
    }
    ~WarmUp() { join(); }
} warm;

// The shared canvas (of `size` canvas units), renderer and scene renderer for `assets`; the caller
// holds shot_lock. A canvas of another size is made afresh, and what drew on the old one with it.
bool ready(const Assets& assets, std::string& error, Vec2 size = {kCanvasWidth, kCanvasHeight}) {
    if (!sdl::ensure_media_libraries(error)) return false;
    const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
    if (shot.surface && (shot.surface->w != w || shot.surface->h != h)) {
        std::lock_guard pixels(canvas_lock);
        shot.scene.reset();
        shot.renderer.reset();
        shot.surface.reset();
    }
    if (!shot.renderer) {
        shot.surface = make_canvas(w, h);
        if (!shot.surface) {
            error = std::string("cannot create the image: ") + SDL_GetError();
            return false;
        }
        shot.renderer.reset(SDL_CreateSoftwareRenderer(shot.surface.get()));
        if (!shot.renderer) {
            error = std::string("cannot create a software renderer: ") + SDL_GetError();
            shot.surface.reset();
            return false;
        }
    }
    // Another assets folder (tests use several) means other pictures under the same names.
    if (!shot.scene || shot.assets_root != assets.root()) {
        shot.scene = std::make_unique<sdl::SceneRenderer>(shot.renderer.get(), assets, shot.surface.get());
        shot.assets_root = assets.root();
    }
    return true;
}

// Draws the scene on the shared canvas; the caller holds shot_lock.
bool draw_canvas(const SceneObject& root, const Assets& assets, std::string& error) {
    if (!ready(assets, error, root.canvas_size())) return false;
    std::lock_guard pixels(canvas_lock);
    shot.scene->clear({0, 0, 0, 255});
    shot.scene->draw(root, sdl::Viewport{});
    SDL_RenderFlush(shot.renderer.get());
    return true;
}

}  // namespace

void warm_up_png(const Assets& assets) {
    warm.join();
    auto run = [assets] {
        std::unique_lock guard(shot_lock);
        std::string error;  // reported by the screenshot itself
        if (!ready(assets, error)) return;
        shot.scene->prefetch_fonts();
        // Every page of the canvas is touched here rather than by the first drawing; meanwhile
        // the game may ask for the screen's pictures and texts, which need only the renderer.
        SDL_Surface* canvas = shot.surface.get();
        std::unique_lock pixels(canvas_lock);
        guard.unlock();
        SDL_FillRect(canvas, nullptr, 0);
        pixels.unlock();
        sdl::start_png_threads();
    };
    std::lock_guard guard(warm.lock);
    try {
        warm.thread = std::thread(run);
    } catch (const std::system_error&) {
        // No thread to spare: the screenshot sets it all up itself.
    }
}

void prepare_png(const SceneObject& root, const Assets& assets) {
    std::lock_guard guard(shot_lock);
    std::string error;  // reported by the screenshot itself
    if (ready(assets, error, root.canvas_size())) shot.scene->prefetch(root);
}

bool render_png(const SceneObject& root, const Assets& assets, const std::filesystem::path& out, std::string& error) {
    std::lock_guard guard(shot_lock);
    if (!draw_canvas(root, assets, error)) return false;
    if (!sdl::write_png(*shot.surface, out, error)) return false;
    sdl::report_first_frame();
    return true;
}

bool render_pixels(const SceneObject& root, const Assets& assets, std::vector<std::uint32_t>& argb, std::string& error) {
    std::lock_guard guard(shot_lock);
    if (!draw_canvas(root, assets, error)) return false;
    SDL_Surface& s = *shot.surface;
    argb.resize(std::size_t(s.w) * s.h);
    for (int y = 0; y < s.h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s.pixels) + y * s.pitch);
        std::copy(row, row + s.w, argb.begin() + std::ptrdiff_t(y) * s.w);
    }
    return true;
}

bool measure_texts(const SceneObject& root, const Assets& assets, std::vector<TextExtent>& out, std::string& error) {
    std::lock_guard guard(shot_lock);
    if (!ready(assets, error, root.canvas_size())) return false;
    out.clear();
    auto walk = [&](auto& self, const SceneObject& o) -> void {
        if (!o.active_self()) return;
        if (o.label)
            if (auto ink = shot.scene->text_extent(o)) out.push_back({&o, *ink});
        for (auto& c : o.children()) self(self, *c);
    };
    walk(walk, root);
    return true;
}

}  // namespace platform
