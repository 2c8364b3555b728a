// Textures of dropped pictures, kept a while for the next picture of their size. Creating a large
// texture costs the drawing thread most of a millisecond (the driver maps and clears fresh memory
// for it); a level's pictures come and go one for one, all of one size.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::sdl {

class SpareTextures {
public:
    explicit SpareTextures(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SpareTextures() { clear(); }
    SpareTextures(const SpareTextures&) = delete;
    SpareTextures& operator=(const SpareTextures&) = delete;

    // One kept of this format and size, or a new one.
    SDL_Texture* take(Uint32 format, int w, int h);
    // Keeps `texture` from `frame` on; false, keeping nothing, when it cannot be asked its size.
    bool keep(SDL_Texture* texture, std::uint64_t frame);
    // Destroys those kept unused for three seconds.
    void evict(std::uint64_t frame);
    void clear();
    std::size_t size() const { return spares_.size(); }

private:
    struct Spare {
        SDL_Texture* texture = nullptr;
        Uint32 format = 0;
        int w = 0, h = 0;
        std::uint64_t since = 0;
    };
    SDL_Renderer* renderer_;
    std::vector<Spare> spares_;
};

}  // namespace platform::sdl
