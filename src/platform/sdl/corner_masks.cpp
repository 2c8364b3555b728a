// Corner masks: worked out once per radius, a quarter of the disc, mirrored where needed.
#include "platform/sdl/corner_masks.h"

#include <algorithm>
#include <cmath>

#include "platform/sdl/corner_coverage.h"

namespace platform::sdl {

namespace {

// On a graphics card, corners up to this size go on the atlas as their whole disc, so that the
// corners of a button or a badge that touch are drawn as one quad: a circle as one, a pill's
// ends as two. This driver's cost of a frame grows by about a microsecond a quad.
constexpr int kWholeDiscPx = 64;

// The top-left quarter of a white disc of radius `r`, k x k, its coverage as alpha: clear left of
// where the ramp can start, worked out only across the ramp, full after it. `row_at(y)` gives
// row y's pixels; returns, by row, where the ramp ends (the partly covered pixels from the side).
template <class RowAt>
std::vector<int> quarter_disc(float r, int k, RowAt row_at) {
    constexpr std::uint32_t kClear = 0x00FFFFFFu, kFull = 0xFFFFFFFFu;
    std::vector<int> fringe(k, k);
    for (int y = 0; y < k; ++y) {
        std::uint32_t* row = row_at(y);
        float dy = std::max(0.f, r - (y + 0.5f));
        float reach = (r + 0.5f) * (r + 0.5f) - dy * dy;
        int x = reach <= 0 ? k : std::clamp(static_cast<int>(std::floor(r - 0.5f - std::sqrt(reach))) - 1, 0, k);
        std::fill(row, row + x, kClear);
        for (; x < k; ++x) {
            std::uint32_t a = cover_byte(r, x, dy);
            row[x] = (a << 24) | 0xFFFFFFu;
            if (a == 255) break;  // the ramp only rises towards the centre
        }
        fringe[y] = x;
        std::fill(row + std::min(x, k), row + k, kFull);
    }
    return fringe;
}

// The whole 2k x 2k disc: the top-left quarter worked out, the other quarters mirrored. Narrow
// across (or down), it is one pixel less, its middle column (or row) shown once, as a box one
// pixel narrower than the disc draws it.
template <typename RowAt>
std::vector<int> whole_disc(float r, int k, RowAt row_at, int narrow_x = 0, int narrow_y = 0) {
    std::vector<int> fringe = quarter_disc(r, k, row_at);
    const int w = 2 * k - narrow_x, h = 2 * k - narrow_y;
    for (int y = 0; y < k; ++y) std::reverse_copy(row_at(y), row_at(y) + k - narrow_x, row_at(y) + k);
    for (int y = 0; y < k - narrow_y; ++y) std::copy(row_at(y), row_at(y) + w, row_at(h - 1 - y));
    return fringe;
}

}  // namespace

bool CornerMasks::whole_disc_on_atlas(int k) { return !software_ && k <= kWholeDiscPx && atlas_.usable(); }

int CornerMasks::key(float radius, int w, int h) {
    const int steps = static_cast<int>(std::lround(radius * kMaskSteps));
    const int k = static_cast<int>(std::ceil(static_cast<float>(steps) / kMaskSteps));
    const bool whole = whole_disc_on_atlas(k);
    return steps * 4 + (whole && w > 0 && w < 2 * k ? 2 : 0) + (whole && h > 0 && h < 2 * k ? 1 : 0);
}

bool CornerMasks::touch(float radius, int w, int h, std::uint64_t frame) {
    auto it = masks_.find(key(radius, w, h));
    if (it == masks_.end()) return false;
    it->second.last_used = frame;
    return true;
}

CornerMask* CornerMasks::get(float radius, int w, int h, std::uint64_t frame, const ToAtlas& to_atlas) {
    const int key = this->key(radius, w, h);
    auto it = masks_.find(key);
    if (it != masks_.end()) {
        it->second.last_used = frame;
        return &it->second;
    }
    float r = static_cast<float>(key / 4) / kMaskSteps;
    int k = static_cast<int>(std::ceil(r));
    if (k > kMaxMaskPx) return nullptr;
    if (CornerMask* m = on_atlas(key, r, k, frame, to_atlas)) return m;
    return own_texture(key, r, k, frame);
}

CornerMask* CornerMasks::on_atlas(int key, float r, int k, std::uint64_t frame, const ToAtlas& to_atlas) {
    if (whole_disc_on_atlas(k)) {
        const int nx = (key >> 1) & 1, ny = key & 1, dw = 2 * k - nx, dh = 2 * k - ny;
        std::vector<std::uint32_t> disc(static_cast<std::size_t>(dw) * dh);
        auto row_of = [&](int y) { return disc.data() + static_cast<std::size_t>(y) * dw; };
        whole_disc(r, k, row_of, nx, ny);
        if (auto at = to_atlas(disc.data(), dw, dh, dw * 4))
            return &masks_.emplace(key, CornerMask{at->texture, at->src, true, false, k, {}, frame}).first->second;
    }
    if (!software_ && k <= 2 * kAtlasItemPx && atlas_.usable()) {
        // A graphics card mirrors one quarter for the other corners, so only it goes on the atlas.
        std::vector<std::uint32_t> quarter(static_cast<std::size_t>(k) * k);
        quarter_disc(r, k, [&](int y) { return quarter.data() + static_cast<std::size_t>(y) * k; });
        if (auto at = to_atlas(quarter.data(), k, k, k * 4))
            return &masks_.emplace(key, CornerMask{at->texture, at->src, true, true, k, {}, frame}).first->second;
    }
    return nullptr;
}

CornerMask* CornerMasks::own_texture(int key, float r, int k, std::uint64_t frame) {
    // A texture of its own, written in place: for a glow's whole disc this is
    // megabytes, better not copied once more.
    void* pixels = nullptr;
    int pitch = 0;
    auto written_in_place = [&](int side) -> SDL_Texture* {
        SDL_Texture* tex = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STREAMING, side, side);
        if (tex && SDL_LockTexture(tex, nullptr, &pixels, &pitch) == 0) return tex;
        if (tex) SDL_DestroyTexture(tex);
        return nullptr;
    };
    auto row_at = [&](int y) { return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch); };
    if (!software_) {
        // Off the atlas too, only the quarter: a glow's whole disc was megabytes to clear, fill
        // and upload in the first frame, which has no atlas yet.
        SDL_Texture* tex = written_in_place(k);
        if (!tex) return nullptr;
        quarter_disc(r, k, row_at);
        SDL_UnlockTexture(tex);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        // Copied pixel for pixel, so linear as the atlas is: one sampler less for a first frame's
        // shaders.
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
        return &masks_.emplace(key, CornerMask{tex, {0, 0, k, k}, false, true, k, {}, frame}).first->second;
    }
    const int n = 2 * k;
    SDL_Texture* tex = written_in_place(n);
    if (!tex) return nullptr;
    // White, with the share of each pixel the disc covers as alpha: a one-pixel ramp centred on the
    // edge, as the rim of the triangle fan had. The top-left quarter is worked out; the other
    // quarters mirror it.
    std::vector<int> fringe = whole_disc(r, k, row_at);
    SDL_UnlockTexture(tex);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);  // copied pixel for pixel
    return &masks_.emplace(key, CornerMask{tex, {0, 0, n, n}, false, false, k, std::move(fringe), frame}).first->second;
}

void CornerMasks::evict(std::uint64_t keep_after) {
    std::erase_if(masks_, [&](auto& kv) {
        const CornerMask& m = kv.second;
        if (m.last_used > keep_after) return false;
        if (m.shared) atlas_.release(m.texture, m.src);
        else if (m.texture) SDL_DestroyTexture(m.texture);
        return true;
    });
}

void CornerMasks::drop_made_without_atlas() {
    std::erase_if(masks_, [&](auto& kv) {
        const CornerMask& m = kv.second;
        if (m.shared || m.k > 2 * kAtlasItemPx) return false;
        SDL_DestroyTexture(m.texture);
        return true;
    });
}

void CornerMasks::clear() {
    for (auto& [key, m] : masks_)
        if (!m.shared) SDL_DestroyTexture(m.texture);
    masks_.clear();
}

}  // namespace platform::sdl
