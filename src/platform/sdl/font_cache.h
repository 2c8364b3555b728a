// The font files' bytes, read once, and the fonts opened from them by style and size, kept while
// texts set in them are shown.
#pragma once

#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/engine/assets.h"

namespace platform::sdl {

class FontCache {
public:
    explicit FontCache(const Assets& assets) : assets_(assets) {}
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The font file's bytes, read on first use; empty (reported once) when it cannot be read.
    const std::string& data(bool bold);
    // Where data(bold) keeps them, for the text workers, which open fonts of their own.
    const std::string* data_slot(bool bold) const { return &data_[bold ? 1 : 0]; }
    // The font of this style and size, opened now if need be; null when it cannot be.
    TTF_Font* get(bool bold, int px, std::uint64_t frame);
    // Marks an open font used: a reopened font renders its first glyphs several times slower.
    void touch(bool bold, int px, std::uint64_t frame);
    // Closes the fonts not used after `keep_after`.
    void evict(std::uint64_t keep_after);
    std::size_t size() const { return fonts_.size(); }

private:
    struct Entry {
        TTF_Font* font = nullptr;
        std::uint64_t last_used = 0;
    };
    const Assets& assets_;
    std::string data_[2];  // regular, bold
    bool tried_[2] = {false, false};
    std::map<std::pair<bool, int>, Entry> fonts_;
};

}  // namespace platform::sdl
