// Pictures ready to draw, by path: a texture (on the atlas or of its own) or, on a target of ours,
// their decoded pixels. Pictures named by no object for half a second are released, and beyond
// a budget of memory the least recently drawn go.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <unordered_map>

#include "platform/engine/scene.h"
#include "platform/sdl/image_decoder.h"
#include "platform/sdl/spare_textures.h"
#include "platform/sdl/texture_atlas.h"

namespace platform::sdl {

struct SpriteEntry {
    SDL_Texture* texture = nullptr;  // null with no `pixels` either: failed to load
    SurfacePtr pixels;               // drawn from straight, on a target of ours (and no texture unless rounded)
    SDL_Rect src{};                  // its pixels on the texture
    bool shared = false;             // on the atlas: given back, not destroyed
    std::size_t bytes = 0;
    int w = 0, h = 0;            // of its pixels
    int full_w = 0, full_h = 0;  // of the picture, which its pixels may be a smaller copy of
    bool uniform = false;  // every pixel the same colour: drawn as a colour box of `texel`
    SDL_Color texel{};
    std::uint64_t last_drawn = 0;
    std::uint64_t last_used = 0;  // drawn, or named by an object of the scene
    bool loaded() const { return texture || pixels; }
};

class PictureCache {
public:
    // Beyond this much, the least recently used go first, and none is decoded ahead.
    static constexpr std::size_t kBudgetBytes = 64u << 20;

    // A released picture's own texture goes to `spares` for the next picture of its size.
    PictureCache(TextureAtlas& atlas, SpareTextures& spares) : atlas_(atlas), spares_(spares) {}
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // Found from the note while it is of `epoch`, else by path.
    SpriteEntry* find(const DrawnNote& note, std::uint64_t epoch, const std::string& path);
    SpriteEntry* find(const std::string& path);
    bool has(const std::string& path) const { return sprites_.count(path) > 0; }
    // Keeps `e` under `path`, in place of what was there.
    SpriteEntry& put(std::string path, SpriteEntry e);
    // An entry that failed to load, unless there is one already, so it is reported once.
    SpriteEntry& missing(const std::string& path) { return sprites_.emplace(path, SpriteEntry{}).first->second; }

    // Releases pictures named by no object after `keep_after`; failures stay.
    void drop_unused(std::uint64_t keep_after, std::uint64_t frame);
    // While `bytes() + more` is over the budget, the least recently drawn go, but never what
    // `frame` drew.
    void drop_over_budget(std::size_t more, std::uint64_t frame);
    // Drops the least recently used picture on the atlas not used after `before`; false if none.
    bool drop_oldest_on_atlas(std::uint64_t before, std::uint64_t frame);
    // Once the atlas is there: the paths of those made without it, up to `max_px` a side, that
    // would go on it, for the renderer to have them decoded again.
    std::vector<std::string> made_without_atlas(int max_px) const;
    // Releases the picture kept under `path`, if any.
    void drop(const std::string& path, std::uint64_t frame);
    void clear();

    std::size_t size() const { return sprites_.size(); }
    bool empty() const { return sprites_.empty(); }
    std::size_t bytes() const { return bytes_; }

private:
    void release(SpriteEntry& e, std::uint64_t frame);

    TextureAtlas& atlas_;
    SpareTextures& spares_;
    std::unordered_map<std::string, SpriteEntry> sprites_;
    std::size_t bytes_ = 0;
};

}  // namespace platform::sdl
