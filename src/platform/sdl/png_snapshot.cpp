// Renders the scene at canvas resolution into a PNG with SDL's software renderer; needs no display.
#include <SDL.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl/scene_renderer.h"

namespace platform {

namespace {

// One canvas and renderer for every screenshot of a run, so pictures and text decoded for one
// are still there for the next.
struct Snapshotter {
    std::filesystem::path assets_root;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface{nullptr, SDL_FreeSurface};
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer{nullptr, SDL_DestroyRenderer};
    std::unique_ptr<sdl::SceneRenderer> scene;

    ~Snapshotter() { scene.reset(); }  // its textures go before the renderer
};

// Fast rather than small: the lowest compression level and no row filters take about a fifth of
// the time of the defaults, for a file about an eighth larger.
bool write_png(const SDL_Surface& s, const std::filesystem::path& out, std::string& error) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(out.string().c_str(), "wb"), std::fclose);
    if (!file) {
        error = "cannot write " + out.string();
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "cannot write " + out.string() + ": out of memory";
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(s.h));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + out.string();
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.w), static_cast<png_uint_32>(s.h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // ARGB8888 lies in memory as B, G, R, A on little-endian machines; the canvas is opaque, so the
    // fourth byte is dropped.
    if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < s.h; ++y) rows[y] = static_cast<png_bytep>(s.pixels) + static_cast<std::ptrdiff_t>(y) * s.pitch;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = "cannot write " + out.string();
        return false;
    }
    return true;
}

}  // namespace

bool render_png(const SceneObject& root, const Assets& assets, const std::filesystem::path& out, std::string& error) {
    if (!sdl::ensure_media_libraries(error)) return false;
    static std::mutex lock;
    static Snapshotter shot;
    std::lock_guard guard(lock);
    if (!shot.renderer) {
        const int w = static_cast<int>(kCanvasWidth), h = static_cast<int>(kCanvasHeight);
        shot.surface.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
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
        shot.scene = std::make_unique<sdl::SceneRenderer>(shot.renderer.get(), assets);
        shot.assets_root = assets.root();
    }
    SDL_SetRenderDrawColor(shot.renderer.get(), 0, 0, 0, 255);
    SDL_RenderSetClipRect(shot.renderer.get(), nullptr);
    SDL_RenderClear(shot.renderer.get());
    shot.scene->draw(root, sdl::Viewport{});
    SDL_RenderFlush(shot.renderer.get());
    return write_png(*shot.surface, out, error);
}

}  // namespace platform
