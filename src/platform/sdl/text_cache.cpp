// The text cache and the rule by which texts leave it.
#include "platform/sdl/text_cache.h"

#include "platform/sdl/noted_entry.h"

namespace platform::sdl {

namespace {

// Beyond this much text texture memory, anything not drawn this very frame goes.
constexpr std::size_t kTextBudgetBytes = 48u << 20;

}  // namespace

TextEntry* TextCache::find(const DrawnNote& note, std::uint64_t epoch, const std::string& key) {
    return noted_entry(texts_, note, epoch, key);
}

TextEntry* TextCache::add(std::string key, TextEntry e) {
    // The key must be new: emplace leaves an existing entry as it is and returns that one. The
    // pointer outlives later additions, since a rehash does not move the map's elements, but not
    // the entry's removal.
    return &texts_.emplace(std::move(key), std::move(e)).first->second;
}

void TextCache::drop(const TextEntry& t) {
    // Frees only the pixels; the caller erases the map entry, and any coverage goes with it.
    if (t.shared) atlas_.release(t.texture, t.src);
    else if (t.texture) SDL_DestroyTexture(t.texture);
}

std::uint64_t TextCache::evict(std::uint64_t frame, std::uint64_t keep_after) {
    std::size_t bytes = 0;
    // Four bytes a pixel, counted for every entry, wherever its pixels are kept.
    for (auto& [key, t] : texts_) bytes += static_cast<std::size_t>(t.w) * t.h * 4;
    // With frame - 1 as the limit, only texts whose last use is this frame survive.
    const std::uint64_t text_keep_after = bytes > kTextBudgetBytes ? frame - 1 : keep_after;
    std::erase_if(texts_, [&](auto& kv) {
        if (kv.second.last_used > text_keep_after) return false;
        drop(kv.second);
        return true;
    });
    return text_keep_after;
}

bool TextCache::drop_oldest_on_atlas(std::uint64_t before) {
    auto oldest = texts_.end();
    for (auto it = texts_.begin(); it != texts_.end(); ++it)
        if (it->second.shared && it->second.last_used < before &&
            (oldest == texts_.end() || it->second.last_used < oldest->second.last_used))
            oldest = it;
    if (oldest == texts_.end()) return false;
    // Must come before the erase, which destroys the entry being read.
    drop(oldest->second);
    texts_.erase(oldest);
    return true;
}

void TextCache::drop_made_without_atlas() {
    std::erase_if(texts_, [&](auto& kv) {
        const TextEntry& t = kv.second;
        // Texts larger than an atlas item on either side keep their own texture.
        if (t.shared || t.w > kAtlasItemPx || t.h > kAtlasItemPx) return false;
        SDL_DestroyTexture(t.texture);
        return true;
    });
}

void TextCache::clear() {
    // Spots on the atlas are not given back here, so their room stays taken until the atlas itself
    // is cleared.
    for (auto& [key, t] : texts_)
        if (!t.shared && t.texture) SDL_DestroyTexture(t.texture);
    texts_.clear();
}

}  // namespace platform::sdl
