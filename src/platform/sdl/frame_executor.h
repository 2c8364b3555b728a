// What runs a frame list: each draw command, in order, with the clip and what covers it already
// decided. The renderer has one for a graphics card or SDL's own drawing and one for pixels of
// ours; a test may give it another, such as NullExecutor.
#pragma once

#include <SDL.h>

#include "platform/sdl/picture_cache.h"
#include "platform/sdl/text_cache.h"

namespace platform::sdl {

class FrameExecutor {
public:
    virtual ~FrameExecutor() = default;
    // A colour box, its corners of `radius` rounded.
    virtual void box(const SDL_FRect& rect, float radius, SDL_Color c) = 0;
    // A picture stretched over `dst`, tinted by `c`.
    virtual void picture(SpriteEntry& e, const SDL_FRect& dst, float radius, SDL_Color c) = 0;
    // A set text at whole pixels, in `c`.
    virtual void text(const TextEntry& t, const SDL_Rect& dst, SDL_Color c) = 0;
};

// Draws nothing: the frame is listed, made ahead and resolved as ever.
class NullExecutor : public FrameExecutor {
public:
    void box(const SDL_FRect&, float, SDL_Color) override {}
    void picture(SpriteEntry&, const SDL_FRect&, float, SDL_Color) override {}
    void text(const TextEntry&, const SDL_Rect&, SDL_Color) override {}
};

}  // namespace platform::sdl
