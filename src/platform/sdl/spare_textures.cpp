// Spare picture textures: a few at most, for a few seconds.
#include "platform/sdl/spare_textures.h"

#include <algorithm>

namespace platform::sdl {

namespace {

// When this many are held, keep() destroys one before adding another, so the list never grows past
// four.
constexpr std::size_t kSpareTextures = 4;
// Counted in frames: three seconds at 60 frames a second.
constexpr std::uint64_t kKeepSpareFrames = 180;

}  // namespace

SDL_Texture* SpareTextures::take(Uint32 format, int w, int h) {
    // Format and both sides must match exactly. A spare leaves the list, so the caller owns it,
    // and it still holds its former pixels until they are overwritten.
    auto spare = std::find_if(spares_.begin(), spares_.end(),
                              [&](const Spare& s) { return s.format == format && s.w == w && s.h == h; });
    if (spare == spares_.end()) return SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, w, h);
    SDL_Texture* t = spare->texture;
    spares_.erase(spare);
    return t;
}

bool SpareTextures::keep(SDL_Texture* texture, std::uint64_t frame) {
    Uint32 format = 0;
    int w = 0, h = 0;
    // On false the texture is still the caller's to destroy.
    if (SDL_QueryTexture(texture, &format, nullptr, &w, &h) != 0) return false;
    if (spares_.size() >= kSpareTextures) {
        // The one kept longest goes: the others are likelier to match what comes next.
        SDL_DestroyTexture(spares_.front().texture);
        spares_.erase(spares_.begin());
    }
    spares_.push_back({texture, format, w, h, frame});
    return true;
}

void SpareTextures::evict(std::uint64_t frame) {
    // At frame 200, spares kept since frame 20 or earlier go. The guard stops the unsigned
    // subtraction from wrapping during the first 180 frames.
    const std::uint64_t keep_after = frame > kKeepSpareFrames ? frame - kKeepSpareFrames : 0;
    std::erase_if(spares_, [&](const Spare& spare) {
        if (spare.since > keep_after) return false;
        SDL_DestroyTexture(spare.texture);
        return true;
    });
}

void SpareTextures::clear() {
    for (auto& spare : spares_) SDL_DestroyTexture(spare.texture);
    spares_.clear();
}

}  // namespace platform::sdl
