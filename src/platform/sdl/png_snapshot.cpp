// Renders the scene at canvas resolution into a PNG with SDL's software renderer; needs no display.
#include <SDL.h>
#include <SDL_image.h>

#include <memory>

#include "platform/backend.h"
#include "platform/sdl/scene_renderer.h"

namespace platform {

bool render_png(const SceneObject& root, const Assets& assets, const std::filesystem::path& out, std::string& error) {
    if (!sdl::ensure_media_libraries(error)) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    const int w = static_cast<int>(kCanvasWidth), h = static_cast<int>(kCanvasHeight);
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    if (!surface) {
        error = std::string("cannot create the image: ") + SDL_GetError();
        return false;
    }
    std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer(SDL_CreateSoftwareRenderer(surface.get()),
                                                                           SDL_DestroyRenderer);
    if (!renderer) {
        error = std::string("cannot create a software renderer: ") + SDL_GetError();
        return false;
    }
    {
        sdl::SceneRenderer scene(renderer.get(), assets);
        SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer.get());
        scene.draw(root, sdl::Viewport{});
        SDL_RenderFlush(renderer.get());
    }
    if (IMG_SavePNG(surface.get(), out.string().c_str()) != 0) {
        error = "cannot write " + out.string() + ": " + IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace platform
