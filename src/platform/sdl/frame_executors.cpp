// The renderer's two ways of running a frame list.
#include "platform/sdl/scene_renderer.h"

#include <algorithm>

namespace platform::sdl {

void SceneRenderer::CardExecutor::box(const SDL_FRect& rect, float radius, SDL_Color c) {
    if (radius < 1) r_.fill_plain(rect, c);
    else r_.fill_rounded_box(rect, radius, c);
}

void SceneRenderer::CardExecutor::picture(SpriteEntry& e, const SDL_FRect& dst, float radius, SDL_Color c) {
    if (!e.texture) {
        // Rounded pictures are SDL's to draw; a target of ours kept only the pixels until now.
        e.texture = SDL_CreateTextureFromSurface(r_.renderer_, e.pixels.get());
        if (!e.texture) return;
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeLinear);
    }
    r_.fill_rounded_picture(dst, radius, c, e.texture, &e.src);
}

void SceneRenderer::CardExecutor::text(const TextEntry& t, const SDL_Rect& dst, SDL_Color c) {
    SDL_SetTextureColorMod(t.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t.texture, c.a);
    SDL_RenderCopy(r_.renderer_, t.texture, &t.src, &dst);
}

void SceneRenderer::DirectExecutor::box(const SDL_FRect& rect, float radius, SDL_Color c) {
    if (!r_.fill_box_direct(rect, radius, c)) card_.box(rect, radius, c);
}

void SceneRenderer::DirectExecutor::picture(SpriteEntry& e, const SDL_FRect& dst, float radius, SDL_Color c) {
    if (e.pixels && !(std::min({radius, dst.w / 2, dst.h / 2}) >= 1) && r_.draw_picture_direct(e, dst, c)) return;
    card_.picture(e, dst, radius, c);
}

void SceneRenderer::DirectExecutor::text(const TextEntry& t, const SDL_Rect& dst, SDL_Color c) {
    if (t.cover) r_.draw_cover(t, dst, c);
    else card_.text(t, dst, c);
}

}  // namespace platform::sdl
