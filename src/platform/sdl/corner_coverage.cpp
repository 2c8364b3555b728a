// Corner coverages, made on first use.
#include "platform/sdl/corner_coverage.h"

namespace platform::sdl {

// Radii are rounded to quarter pixels before lookup: 2.1 becomes key 8 and is computed as 2.0. The
// pointer stays valid until evict() or clear() drops its entry.
Coverage* CornerCoverages::get(float radius, std::uint64_t frame) {
    int key = static_cast<int>(std::lround(radius * kMaskSteps));
    auto it = coverages_.find(key);
    if (it != coverages_.end()) {
        it->second.last_used = frame;
        return &it->second;
    }
    float r = static_cast<float>(key) / kMaskSteps;
    int k = static_cast<int>(std::ceil(r));
    if (k > kMaxMaskPx) return nullptr;
    // The same coverage as the mask's, kept only where it is partial: a few bytes a row.
    Coverage cv;
    cv.k = k;
    cv.begin.resize(k);
    cv.end.resize(k);
    cv.offset.resize(k);
    for (int y = 0; y < k; ++y) {
        float dy = std::max(0.f, r - (y + 0.5f));
        float reach = (r + 0.5f) * (r + 0.5f) - dy * dy;
        // First column the ramp can reach, less one as margin, so clear pixels are skipped: radius
        // 8, row 0 gives dy 7.5, reach 16 and x 2.
        int x = reach <= 0 ? k : std::clamp(static_cast<int>(std::floor(r - 0.5f - std::sqrt(reach))) - 1, 0, k);
        cv.begin[y] = x;
        cv.offset[y] = static_cast<int>(cv.ramp.size());
        for (; x < k; ++x) {
            std::uint8_t a = cover_byte(r, x, dy);
            if (a == 255) break;
            cv.ramp.push_back(a);
        }
        cv.end[y] = x;
    }
    cv.last_used = frame;
    return &coverages_.emplace(key, std::move(cv)).first->second;
}

// An entry last used exactly at `keep_after` goes too, and pointers get() gave for it die with it.
void CornerCoverages::evict(std::uint64_t keep_after) {
    std::erase_if(coverages_, [&](auto& kv) { return kv.second.last_used <= keep_after; });
}

}  // namespace platform::sdl
