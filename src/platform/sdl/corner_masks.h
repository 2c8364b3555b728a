// Corner masks of rounded boxes drawn through the renderer: a white disc (or its quarter) with
// the share of each pixel it covers as alpha, kept by radius, on the atlas where there is one.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/sdl/texture_atlas.h"

namespace platform::sdl {

struct CornerMask {
    SDL_Texture* texture = nullptr;  // a white disc of the radius, 2k x 2k, coverage as alpha;
    SDL_Rect src{};                   // or only its top-left quarter, k x k: on the atlas, or
    bool shared = false;              // a texture of its own on a graphics card
    bool quarter = false;
    int k = 0;                        // whole pixels of one corner
    std::vector<int> fringe;          // by row from the outer edge: partly covered pixels from the side
                                      // (software only, which draws corners in bands)
    std::uint64_t last_used = 0;
};

class CornerMasks {
public:
    // Puts pixels on the atlas, making room there if need be (`SceneRenderer::to_atlas`).
    using ToAtlas = std::function<std::optional<AtlasSpot>(const std::uint32_t* pixels, int w, int h, int pitch)>;

    CornerMasks(SDL_Renderer* renderer, Uint32 format, bool software, TextureAtlas& atlas)
        : renderer_(renderer), format_(format), software_(software), atlas_(atlas) {}
    CornerMasks(const CornerMasks&) = delete;
    CornerMasks& operator=(const CornerMasks&) = delete;

    // The mask of a radius, for a box `w` x `h` whole pixels (0: as large as the disc, or more),
    // made now if need be; null when it cannot be.
    CornerMask* get(float radius, int w, int h, std::uint64_t frame, const ToAtlas& to_atlas);
    // Marks the mask used, false when there is none yet.
    bool touch(float radius, int w, int h, std::uint64_t frame);
    // Drops those not used after `keep_after`.
    void evict(std::uint64_t keep_after);
    // Once the atlas is there: those made without it that would go on it.
    void drop_made_without_atlas();
    // Forgets every mask; those on the atlas go with it.
    void clear();
    std::size_t size() const { return masks_.size(); }

private:
    int key(float radius, int w, int h);
    // Whether corners of `k` pixels get their whole disc on the atlas (the key and the mask agree).
    bool whole_disc_on_atlas(int k);
    CornerMask* on_atlas(int key, float r, int k, std::uint64_t frame, const ToAtlas& to_atlas);
    CornerMask* own_texture(int key, float r, int k, std::uint64_t frame);

    SDL_Renderer* renderer_;
    Uint32 format_;
    bool software_;
    TextureAtlas& atlas_;
    std::unordered_map<int, CornerMask> masks_;  // by radius in quarter pixels, and narrowness
};

}  // namespace platform::sdl
