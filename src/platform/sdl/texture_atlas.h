// The atlas: pages of one texture each, on graphics cards only, that text, icons, flags and
// corner masks share so that a frame draws in a handful of batches.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/sdl/atlas.h"

namespace platform::sdl {

// Pages of 4 MiB, up to four: making a page touches all of its memory in the driver, about 2 ms
// for one of 1024 on a software driver, where a single page of 2048 cost its frame 7 ms. What
// does not fit once the least recently used are gone gets a texture of its own.
constexpr int kAtlasPagePx = 1024;
// What goes on the atlas: text and icons up to this size, and corner masks up to half the atlas.
constexpr int kAtlasItemPx = 510;

struct AtlasSpot {
    SDL_Texture* texture = nullptr;
    SDL_Rect src{};
};

class TextureAtlas {
public:
    // `format`: of every texture the renderer makes; `software`: SDL's own pixel renderer, which
    // gains nothing from one texture and never has an atlas.
    TextureAtlas(SDL_Renderer* renderer, Uint32 format, bool software);
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    // Whether there can be an atlas: false in software and where textures are too small.
    bool usable();
    bool empty() const { return pages_.empty(); }
    SDL_Texture* first_page() const { return pages_.empty() ? nullptr : pages_.front().texture; }
    // A new page, unless there are enough or this is the first frame: making a page clears
    // megabytes of texture (some 15 ms of a start on a software driver).
    bool add_page(std::uint64_t frame);
    // Copies `w` x `h` pixels in the textures' order onto the atlas. Room is made in one order:
    // what has not been used for a second, a new page, then anything this frame has not used;
    // `drop_unused_before(f)` drops the least recently used item not used since frame f, false
    // when there is none. `opaque`: the fourth byte is unused (RGB888 or BGR888).
    std::optional<AtlasSpot> add(const std::uint32_t* pixels, int w, int h, int pitch, bool opaque, std::uint64_t frame,
                                 const std::function<bool(std::uint64_t)>& drop_unused_before);
    // Gives back the room of an item `add` placed.
    void release(SDL_Texture* page, const SDL_Rect& src);
    // Texture coordinates of the white texels on the page `texture`.
    SDL_FPoint white_uv(SDL_Texture* texture) const;
    void clear();

private:
    struct Page {
        SDL_Texture* texture = nullptr;
        AtlasSpace space;
        SDL_Rect white{};  // white texels, for plain colour in the same batch
    };
    std::optional<AtlasSpot> place(const std::uint32_t* pixels, int w, int h, int pitch, bool opaque,
                                   std::uint64_t frame);

    SDL_Renderer* renderer_;
    Uint32 format_;
    bool software_;
    int usable_ = -1;  // not yet known
    std::vector<Page> pages_;
    std::vector<std::uint32_t> padded_;  // scratch of place
};

}  // namespace platform::sdl
