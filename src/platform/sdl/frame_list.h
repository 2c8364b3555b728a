// A frame as a flat list of what to draw, in order: the walk over the scene writes it, the steps
// after it decide what is hidden and what must be made first, and drawing only runs it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/sdl/picture_cache.h"
#include "platform/sdl/text_cache.h"

namespace platform::sdl {

struct DrawCommand {
    enum class Kind : std::uint8_t {
        box,      // a colour box: `box`, `radius`, `color`
        picture,  // the object's image: until resolved its box; then `entry` drawn at `box`
        text,     // the object's label: until resolved its box; then `text` drawn at `place`
    };
    Kind kind = Kind::box;
    bool skip = false;  // hidden, or nothing to draw after all
    int order = 0;      // of the object among those that draw, for what opaque boxes cover it
    SDL_Rect clip{};
    SDL_FRect box{};
    float radius = 0;
    float px_per_unit = 0;
    SDL_Color color{};
    const SceneObject* object = nullptr;
    SpriteEntry* entry = nullptr;
    TextEntry* text = nullptr;
    SDL_Rect place{};
};

// An opaque box's whole pixels, less its corners, from the object of `order` on.
struct Occluder {
    int order = 0;
    SDL_Rect rect{};
};

struct FrameList {
    std::vector<DrawCommand> commands;
    std::vector<Occluder> occluders;
    void clear() {
        commands.clear();
        occluders.clear();
    }
};

}  // namespace platform::sdl
