// The picture cache and the rules by which pictures leave it.
#include "platform/sdl/picture_cache.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/sdl/noted_entry.h"

namespace platform::sdl {

// A note of this epoch is followed straight to its entry, so the epoch passed must be a new one
// once a noted entry has been erased.
SpriteEntry* PictureCache::find(const DrawnNote& note, std::uint64_t epoch, const std::string& path) {
    return noted_entry(sprites_, note, epoch, path);
}

SpriteEntry* PictureCache::find(const std::string& path) {
    auto found = sprites_.find(path);
    return found != sprites_.end() ? &found->second : nullptr;
}

// The reference stays valid as the map grows, until this entry is erased.
SpriteEntry& PictureCache::put(std::string path, SpriteEntry e) {
    bytes_ += e.bytes;
    return sprites_.insert_or_assign(std::move(path), std::move(e)).first->second;
}

// Gives up the texture and its share of bytes_, but leaves the entry in the map: callers erase it
// straight after, which also frees its pixels.
void PictureCache::release(SpriteEntry& e, std::uint64_t frame) {
    bytes_ -= e.bytes;
    if (e.texture && !e.shared && spares_.keep(e.texture, frame)) return;
    // An atlas texture holds other pictures too, so only this one's place on it is given back.
    if (e.shared) atlas_.release(e.texture, e.src);
    else if (e.texture) SDL_DestroyTexture(e.texture);
}

void PictureCache::drop_unused(std::uint64_t keep_after, std::uint64_t frame) {
    for (auto it = sprites_.begin(); it != sprites_.end();) {
        // With `keep_after` 100, a picture last used at 100 goes and one used at 101 stays.
        if (it->second.loaded() && it->second.last_used <= keep_after) {
            release(it->second, frame);
            it = sprites_.erase(it);
        } else {
            ++it;
        }
    }
}

void PictureCache::drop_over_budget(std::size_t more, std::uint64_t frame) {
    if (bytes_ + more <= kBudgetBytes) return;
    // Points at the keys inside the map, which stay put while other entries are erased.
    std::vector<std::pair<std::uint64_t, const std::string*>> order;
    for (auto& [path, e] : sprites_)
        if (e.loaded() && e.last_drawn < frame) order.emplace_back(e.last_drawn, &path);
    std::sort(order.begin(), order.end());
    for (auto& [drawn, path] : order) {
        // With 60 MiB held and 10 more to come, dropping stops once 54 or less are left.
        if (bytes_ + more <= kBudgetBytes) break;
        auto it = sprites_.find(*path);
        release(it->second, frame);
        sprites_.erase(it);
    }
}

// Both stamps must be older than `before`; among those that qualify, last_used decides.
bool PictureCache::drop_oldest_on_atlas(std::uint64_t before, std::uint64_t frame) {
    auto oldest = sprites_.end();
    for (auto it = sprites_.begin(); it != sprites_.end(); ++it)
        if (it->second.shared && it->second.last_drawn < before && it->second.last_used < before &&
            (oldest == sprites_.end() || it->second.last_used < oldest->second.last_used))
            oldest = it;
    if (oldest == sprites_.end()) return false;
    release(oldest->second, frame);
    sprites_.erase(oldest);
    return true;
}

// Goes by the size of the decoded pixels, so a large picture shrunk to fit counts as well.
std::vector<std::string> PictureCache::made_without_atlas(int max_px) const {
    std::vector<std::string> paths;
    for (const auto& [path, e] : sprites_)
        if (e.texture && !e.shared && e.w <= max_px && e.h <= max_px) paths.push_back(path);
    return paths;
}

void PictureCache::drop(const std::string& path, std::uint64_t frame) {
    auto it = sprites_.find(path);
    if (it == sprites_.end()) return;
    release(it->second, frame);
    sprites_.erase(it);
}

// Does not go through release(): own textures are destroyed rather than offered as spares, and
// atlas places are not given back one by one.
void PictureCache::clear() {
    for (auto& [path, t] : sprites_)
        if (t.texture && !t.shared) SDL_DestroyTexture(t.texture);
    sprites_.clear();
    bytes_ = 0;
}

}  // namespace platform::sdl
