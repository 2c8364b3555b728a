// Pages of the atlas and the order in which room is made on them.
#include "platform/sdl/texture_atlas.h"

#include <algorithm>
#include <iterator>

namespace platform::sdl {

namespace {

constexpr std::size_t kAtlasPages = 4;

}  // namespace

TextureAtlas::TextureAtlas(SDL_Renderer* renderer, Uint32 format, bool software)
    : renderer_(renderer), format_(format), software_(software) {}

TextureAtlas::~TextureAtlas() { clear(); }

void TextureAtlas::clear() {
    // Every spot handed out so far points into these textures and is invalid afterwards. The
    // answer in usable_ stays, so a later add() can start new pages.
    for (auto& page : pages_) SDL_DestroyTexture(page.texture);
    pages_.clear();
}

bool TextureAtlas::usable() {
    // A negative value means not asked yet; the answer is then kept as 0 or 1. A renderer that
    // reports a maximum of 0 states no limit, so 0 passes.
    if (usable_ < 0) {
        SDL_RendererInfo info{};
        usable_ = !software_ && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                  (!info.max_texture_width || info.max_texture_width >= kAtlasPagePx) &&
                  (!info.max_texture_height || info.max_texture_height >= kAtlasPagePx);
    }
    return usable_ > 0;
}

bool TextureAtlas::add_page(std::uint64_t frame) {
    // Up to frame 1 no page is made, so add() returns nothing and the caller has to keep the item
    // some other way.
    if (!usable() || pages_.size() >= kAtlasPages || frame <= 1) return false;
    SDL_Texture* t = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STATIC, kAtlasPagePx, kAtlasPagePx);
    if (!t) {
        // One failed creation turns the atlas off for good: add() refuses from now on, while spots
        // on existing pages stay valid.
        usable_ = 0;
        return false;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    Page page{t, AtlasSpace(kAtlasPagePx), {}};
    // First allocation on an empty page. It is never released, so the white patch lasts as long as
    // its page.
    auto white = page.space.allocate(6, 6);  // four by four, with the border every item has
    std::uint32_t pixels[36];
    std::fill(std::begin(pixels), std::end(pixels), 0xFFFFFFFFu);
    SDL_Rect at{white->x, white->y, 6, 6};
    SDL_UpdateTexture(t, &at, pixels, 6 * 4);
    page.white = {white->x + 1, white->y + 1, 4, 4};
    pages_.push_back(std::move(page));
    return true;
}

SDL_FPoint TextureAtlas::white_uv(SDL_Texture* texture) const {
    for (auto& page : pages_) {
        if (page.texture != texture) continue;
        const float n = static_cast<float>(kAtlasPagePx);
        // The patch's centre as a fraction of the page: with white.x at 1, (1 + 4 / 2) / n is 3 /
        // n. White on all sides keeps linear filtering from picking up another colour.
        return {(page.white.x + page.white.w / 2.f) / n, (page.white.y + page.white.h / 2.f) / n};
    }
    return {0, 0};
}

std::optional<AtlasSpot> TextureAtlas::add(const std::uint32_t* pixels, int w, int h, int pitch, bool opaque,
                                           std::uint64_t frame,
                                           const std::function<bool(std::uint64_t)>& drop_unused_before) {
    // The border takes two pixels each way, so the largest item is kAtlasPagePx - 2 on a side.
    if (!usable() || w <= 0 || h <= 0 || w + 2 > kAtlasPagePx || h + 2 > kAtlasPagePx) return std::nullopt;
    auto place = [&] { return this->place(pixels, w, h, pitch, opaque, frame); };
    if (auto spot = place()) return spot;
    // Room is sought in order of cost: existing pages, items unused for 60 frames, a new page,
    // then whatever this frame has not used. At frame 500 the first round drops items last used
    // before 440, the second those before 500. The callback drops one item a call, and placing is
    // retried after each so no more go than needed; it must return false once none is left, or the
    // loop would not end.
    const std::uint64_t a_second_ago = frame > 60 ? frame - 60 : 0;
    while (drop_unused_before(a_second_ago))
        if (auto spot = place()) return spot;
    if (add_page(frame))
        if (auto spot = place()) return spot;
    while (drop_unused_before(frame))
        if (auto spot = place()) return spot;
    return std::nullopt;
}

std::optional<AtlasSpot> TextureAtlas::place(const std::uint32_t* pixels, int w, int h, int pitch, bool opaque,
                                             std::uint64_t frame) {
    if (pages_.empty() && !add_page(frame)) return std::nullopt;
    // A border of repeated edge pixels, so that scaled copies never sample a neighbour.
    const int pw = w + 2, ph = h + 2;
    for (auto& page : pages_) {
        auto room = page.space.allocate(pw, ph);
        if (!room) continue;
        padded_.resize(static_cast<std::size_t>(pw) * ph);
        auto src_row = [&](int y) {
            // The pitch is in bytes, hence the byte pointer. Clamping repeats the edge rows: for h
            // = 3, the five padded rows read source rows 0, 0, 1, 2, 2.
            return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                          static_cast<std::ptrdiff_t>(std::clamp(y, 0, h - 1)) * pitch);
        };
        for (int y = 0; y < ph; ++y) {
            const std::uint32_t* row = src_row(y - 1);
            std::uint32_t* out = padded_.data() + static_cast<std::size_t>(y) * pw;
            out[0] = row[0];
            std::copy(row, row + w, out + 1);
            out[pw - 1] = row[w - 1];
            if (opaque)  // the fourth byte of RGB888 is unused; on the atlas it is alpha
                for (int x = 0; x < pw; ++x) out[x] |= 0xFF000000u;
        }
        SDL_Rect dst{room->x, room->y, pw, ph};
        SDL_UpdateTexture(page.texture, &dst, padded_.data(), pw * 4);
        // The spot leaves out the border: a 10 x 20 item given room at (0, 0) takes 12 x 22 and is
        // returned as (1, 1, 10, 20).
        return AtlasSpot{page.texture, {room->x + 1, room->y + 1, w, h}};
    }
    return std::nullopt;
}

void TextureAtlas::release(SDL_Texture* texture, const SDL_Rect& src) {
    // Adds the border back to get the very rectangle that was allocated, so src must be the spot's
    // own, unchanged. A texture that is no page of the atlas is ignored.
    for (auto& page : pages_)
        if (page.texture == texture) page.space.release({src.x - 1, src.y - 1, src.w + 2, src.h + 2});
}

}  // namespace platform::sdl
