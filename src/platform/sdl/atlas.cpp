// Shelf packing for the shared texture.
#include "platform/sdl/atlas.h"

#include <algorithm>

namespace platform::sdl {

namespace {
constexpr int kRowStep = 8;  // shelf heights are rounded up to this, so similar items share shelves
}

std::optional<int> AtlasSpace::take(Shelf& s, int w) {
    for (auto it = s.free.begin(); it != s.free.end(); ++it) {
        if (it->end - it->x < w) continue;
        int x = it->x;
        it->x += w;
        if (it->x == it->end) s.free.erase(it);
        ++s.items;
        return x;
    }
    return std::nullopt;
}

std::optional<AtlasRect> AtlasSpace::allocate(int w, int h) {
    if (w <= 0 || h <= 0 || w > size_ || h > size_) return std::nullopt;
    // The snuggest shelf with room: one no more than half as tall again, or an empty one of any height.
    Shelf* best = nullptr;
    for (auto& s : shelves_) {
        if (s.h < h || (s.h > h + h / 2 + kRowStep && s.items > 0)) continue;
        bool room = std::any_of(s.free.begin(), s.free.end(), [&](const Span& f) { return f.end - f.x >= w; });
        if (room && (!best || s.h < best->h)) best = &s;
    }
    if (!best) {
        const int shelf_h = std::min(size_, (h + kRowStep - 1) / kRowStep * kRowStep);
        if (top_ + shelf_h > size_) return std::nullopt;
        shelves_.push_back({top_, shelf_h, 0, {{0, size_}}});
        top_ += shelf_h;
        best = &shelves_.back();
    }
    int x = *take(*best, w);
    return AtlasRect{x, best->y, w, h};
}

void AtlasSpace::release(const AtlasRect& r) {
    auto shelf = std::find_if(shelves_.begin(), shelves_.end(), [&](const Shelf& s) { return s.y == r.y; });
    if (shelf == shelves_.end()) return;
    auto& free = shelf->free;
    auto at = std::lower_bound(free.begin(), free.end(), r.x, [](const Span& f, int x) { return f.x < x; });
    at = free.insert(at, {r.x, r.x + r.w});
    if (std::next(at) != free.end() && std::next(at)->x == at->end) {
        at->end = std::next(at)->end;
        free.erase(std::next(at));
    }
    if (at != free.begin() && std::prev(at)->end == at->x) {
        std::prev(at)->end = at->end;
        free.erase(at);
    }
    if (--shelf->items > 0) return;
    // Empty shelves at the top give their rows back to any height.
    while (!shelves_.empty() && shelves_.back().items == 0) {
        top_ = shelves_.back().y;
        shelves_.pop_back();
    }
}

void AtlasSpace::clear() {
    shelves_.clear();
    top_ = 0;
}

}  // namespace platform::sdl
