// Set texts, white and tinted when drawn, kept by their text, size, wrap, weight and alignment:
// on the atlas, as a texture of their own, or on a target of ours as their coverage.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/engine/scene.h"
#include "platform/sdl/texture_atlas.h"

namespace platform::sdl {

struct TextEntry {
    SDL_Texture* texture = nullptr;
    SDL_Rect src{};
    bool shared = false;  // on the atlas: given back, not destroyed
    int w = 0, h = 0;
    std::uint64_t last_used = 0;
    // On a target of ours, in place of the texture: the text's coverage, w x h bytes.
    std::unique_ptr<std::uint8_t[]> cover;
};

class TextCache {
public:
    explicit TextCache(TextureAtlas& atlas) : atlas_(atlas) {}
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // Found from the note while it is of `epoch`, else by key.
    TextEntry* find(const DrawnNote& note, std::uint64_t epoch, const std::string& key);
    TextEntry* add(std::string key, TextEntry e);
    // Texts not drawn after `keep_after` go; beyond the budget of texture memory, anything not
    // drawn this very frame (e.g. during a zoom animation). Returns the frame texts drawn up to
    // were dropped, for the fonts to follow.
    std::uint64_t evict(std::uint64_t frame, std::uint64_t keep_after);
    // Drops the least recently used text on the atlas not used after `before`; false if none.
    bool drop_oldest_on_atlas(std::uint64_t before);
    // Once the atlas is there: those made without it that would go on it.
    void drop_made_without_atlas();
    void clear();
    std::size_t size() const { return texts_.size(); }

private:
    void drop(const TextEntry& t);

    TextureAtlas& atlas_;
    std::unordered_map<std::string, TextEntry> texts_;
};

}  // namespace platform::sdl
