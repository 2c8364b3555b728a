// How much of each pixel a rounded corner covers, for corners drawn straight into pixels, kept by
// radius while boxes of that radius are drawn.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform::sdl {

// Corner shapes are kept per quarter pixel of radius, up to this many pixels.
constexpr int kMaskSteps = 4;
constexpr int kMaxMaskPx = 2048;

// How much of pixel column `x` of a quarter disc's row lies inside the disc of radius `r` (`dy`:
// the row's distance from the centre, in whole-pixel terms), 0 to 255: a one-pixel ramp centred on
// the edge. Columns count from the outer edge.
inline std::uint8_t cover_byte(float r, int x, float dy) {
    float dx = std::max(0.f, r - (x + 0.5f));
    float cover = std::clamp(r + 0.5f - std::sqrt(dx * dx + dy * dy), 0.f, 1.f);
    return static_cast<std::uint8_t>(cover * 255 + 0.5f);
}

// A quarter disc's coverage: by row from the outer edge, the pixels before `begin` are clear,
// those from `end` on fully covered, the ones between in `ramp`.
struct Coverage {
    int k = 0;
    std::vector<int> begin, end, offset;
    std::vector<std::uint8_t> ramp;
    std::uint64_t last_used = 0;
};

class CornerCoverages {
public:
    // The coverage of `radius`, made now if need be; null beyond the largest radius kept.
    Coverage* get(float radius, std::uint64_t frame);
    // Drops those not used after `keep_after`.
    void evict(std::uint64_t keep_after);
    void clear() { coverages_.clear(); }

private:
    std::unordered_map<int, Coverage> coverages_;  // by radius in quarter pixels
};

}  // namespace platform::sdl
