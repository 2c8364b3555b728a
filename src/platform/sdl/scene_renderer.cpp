// Scene drawing with SDL: sprites, colour boxes, rounded boxes and cached text.
#include "platform/sdl/scene_renderer.h"

#include "platform/engine/memory.h"
#include "platform/sdl/cpu_features.h"
#include "platform/sdl/direct_draw.h"
#include "platform/sdl/noted_entry.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::sdl {

namespace {

// Epochs of notes on scene objects, unique in the process: a note one renderer took never passes
// another's check.
std::uint64_t new_epoch() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Text and fonts not drawn for this many frames are dropped; a screen left for a few seconds frees its text.
constexpr std::uint64_t kKeepFrames = 180;
// Pictures named by no object for this many frames are released: a level's picture and flags are
// named by the carousel's slots while the player can still swipe back to them, so once nothing
// names them they are not coming back soon, and each holds a megabyte or two.
constexpr std::uint64_t kKeepPictureFrames = 30;
// An opaque box smaller than this on either side hides nothing worth checking for.
constexpr int kMinOccluderPx = 48;
// Texts set ahead on the workers become textures at most this many a frame: each goes onto the
// atlas, which a frame entering a level may be paying for already with a flag.
constexpr int kAheadTextsPerFrame = 1;
// What is left unused is looked for once in this many frames.
constexpr std::uint64_t kSweepFrames = 8;
// At most this often the heap's free pages go back to the system.
constexpr std::uint64_t kTrimFrames = 120;
// Pictures decoded ahead become textures a band of rows at a time, this many pixels a frame: an
// upload of a whole 480 x 480 picture can take a millisecond of the drawing thread.
constexpr std::size_t kUploadPixelsPerFrame = 64 * 1024;
constexpr std::size_t kAdoptPerFrame = 16;
constexpr int kMaxFontPx = 1024;
// Pictures up to this size: icons and flags, and in a window half the canvas's size the carousel's
// pictures and their card (260 rows when halved), which a level's frame then draws in one batch.
constexpr int kAtlasSpritePx = 288;
// Pictures are decoded at most this many times smaller than they are (see shrink_pictures_for).
constexpr int kMaxPictureShrink = 4;
// Far beyond any screen, yet small enough that sums of such pixel values still fit an int. Boxes
// past it are not drawn and clips are clamped to it, so no float reaches an int conversion unchecked.
constexpr float kMaxPixels = 1 << 24;

Uint8 to_byte(float v) { return v > 0 ? static_cast<Uint8>(std::lround(std::min(v, 1.f) * 255)) : 0; }

// NaN lands off the screen too.
int clamped_pixel(float v) {
    if (!(v > -kMaxPixels)) return -static_cast<int>(kMaxPixels);
    return static_cast<int>(std::lround(std::min(v, kMaxPixels)));
}

// The whole pixels a box covers across and down.
int whole_w(const SDL_FRect& b) { return static_cast<int>(std::floor(b.x + b.w)) - static_cast<int>(std::ceil(b.x)); }
int whole_h(const SDL_FRect& b) { return static_cast<int>(std::floor(b.y + b.h)) - static_cast<int>(std::ceil(b.y)); }

bool drawable(const SDL_FRect& b) {
    auto within = [](float v) { return std::abs(v) <= kMaxPixels; };  // false for NaN
    return within(b.x) && within(b.y) && within(b.w) && within(b.h);
}

SDL_Color to_sdl(const Color& c) { return {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)}; }

// A control that does not act now is drawn faded, the whole of it, as standard toolkits draw a
// disabled button: its colours darkened a little and half transparent.
SDL_Color disabled_look(SDL_Color c) {
    auto by = [](Uint8 v, int k) { return static_cast<Uint8>((v * k + 127) / 255); };
    return {by(c.r, 200), by(c.g, 200), by(c.b, 200), by(c.a, 128)};
}

SDL_FRect fit_aspect(const SDL_FRect& box, int tex_w, int tex_h) {
    if (tex_w <= 0 || tex_h <= 0) return box;
    float s = std::min(box.w / tex_w, box.h / tex_h);
    float w = tex_w * s, h = tex_h * s;
    return {box.x + (box.w - w) / 2, box.y + (box.h - h) / 2, w, h};
}


TextSpec spec_of(const Label& label, int px, int wrap_px) {
    return {label.text, px, wrap_px, label.bold,
            label.align == HAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
            : label.align == HAlign::Centre ? TTF_WRAPPED_ALIGN_CENTER
                                            : TTF_WRAPPED_ALIGN_RIGHT};
}

// A white text's coverage, one byte a pixel: a quarter of its texture's bytes.
std::unique_ptr<std::uint8_t[]> coverage_of(const SDL_Surface& s) {
    auto cover = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(s.w) * s.h);
    const int shift = s.format->Ashift;
    for (int y = 0; y < s.h; ++y) {
        const std::uint32_t* row = pixel_row(s, y);
        std::uint8_t* out = cover.get() + static_cast<std::ptrdiff_t>(y) * s.w;
        for (int x = 0; x < s.w; ++x) out[x] = static_cast<std::uint8_t>(row[x] >> shift);
    }
    return cover;
}

// Small pictures of one colour are drawn as colour boxes; larger ones are not worth the look.
bool one_colour(SDL_Surface& s, SDL_Color& colour) {
    constexpr int kMaxPixels = 64 * 64;
    if (s.w <= 0 || s.h <= 0 || s.w * s.h > kMaxPixels || SDL_LockSurface(&s) != 0) return false;
    const int bpp = s.format->BytesPerPixel;
    const auto* first = static_cast<const std::uint8_t*>(s.pixels);
    bool same = true;
    for (int y = 0; y < s.h && same; ++y) {
        const auto* row = first + static_cast<std::ptrdiff_t>(y) * s.pitch;
        for (int x = 0; x < s.w && same; ++x) same = std::equal(row + x * bpp, row + (x + 1) * bpp, first);
    }
    if (same) {
        Uint32 v = 0;
        std::memcpy(&v, first, std::min(bpp, 4));
        if (bpp == 3 && SDL_BYTEORDER == SDL_BIG_ENDIAN) v >>= 8;
        SDL_GetRGBA(v, s.format, &colour.r, &colour.g, &colour.b, &colour.a);
    }
    SDL_UnlockSurface(&s);
    return same;
}

bool same_color(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
bool same_box(const SDL_FRect& a, const SDL_FRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Whether two commands draw the same pixels: what they are, where, in what clip and colour, from
// which entries. Entries are compared by address, which holds only while no entry left the caches.
bool same_command(const DrawCommand& a, const DrawCommand& b) {
    if (a.skip != b.skip) return false;
    if (a.skip) return true;
    return a.kind == b.kind && a.order == b.order && SDL_RectEquals(&a.clip, &b.clip) && same_box(a.box, b.box) &&
           a.radius == b.radius && a.px_per_unit == b.px_per_unit && same_color(a.color, b.color) &&
           a.entry == b.entry && a.text == b.text && SDL_RectEquals(&a.place, &b.place);
}

// The pixels a command drawn may change: every pixel its box touches and one more all round (the
// fading rims of rounded pictures reach half a pixel out), within its clip. False for none.
bool reach(const DrawCommand& cmd, SDL_Rect& out) {
    if (cmd.skip) return false;
    SDL_Rect r;
    if (cmd.kind == DrawCommand::Kind::text) {
        r = {cmd.place.x - 1, cmd.place.y - 1, cmd.place.w + 2, cmd.place.h + 2};
    } else {
        const SDL_FRect& b = cmd.box;
        const int x0 = clamped_pixel(std::floor(b.x)) - 1, y0 = clamped_pixel(std::floor(b.y)) - 1;
        const int x1 = clamped_pixel(std::ceil(b.x + b.w)) + 1, y1 = clamped_pixel(std::ceil(b.y + b.h)) + 1;
        r = {x0, y0, x1 - x0, y1 - y0};
    }
    return SDL_IntersectRect(&r, &cmd.clip, &out) == SDL_TRUE;
}

std::int64_t area_of(const SDL_Rect& r) { return std::int64_t{r.w} * r.h; }

// Rectangles that overlap or nearly touch become their union, and past `most` the pair whose union
// adds least does too: each is cleared and drawn in a pass of its own, which costs its commands'
// setup again.
void merge_rects(std::vector<SDL_Rect>& rects, std::size_t most) {
    constexpr int kNear = 16;
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < rects.size() && !merged; ++j) {
                const SDL_Rect a{rects[i].x - kNear, rects[i].y - kNear, rects[i].w + 2 * kNear, rects[i].h + 2 * kNear};
                if (!SDL_HasIntersection(&a, &rects[j])) continue;
                SDL_UnionRect(&rects[i], &rects[j], &rects[i]);
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
    }
    while (rects.size() > most) {
        std::size_t bi = 0, bj = 1;
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                SDL_Rect u;
                SDL_UnionRect(&rects[i], &rects[j], &u);
                if (const std::int64_t grow = area_of(u) - area_of(rects[i]) - area_of(rects[j]); grow < best)
                    best = grow, bi = i, bj = j;
            }
        SDL_UnionRect(&rects[bi], &rects[bj], &rects[bi]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
    }
}

}  // namespace

Viewport letterbox(int w, int h, Vec2 canvas) {
    if (w <= 0 || h <= 0) return {};
    const Fit f = fit_canvas({static_cast<float>(w), static_cast<float>(h)}, canvas);
    return {f.scale, f.x, f.y};
}

bool ensure_media_libraries(std::string& error) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        detect_cpu_features();
        if ((IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & IMG_INIT_PNG) == 0)
            failure = std::string("image loading unavailable: ") + IMG_GetError();
        else if (TTF_Init() != 0)
            failure = std::string("font rendering unavailable: ") + TTF_GetError();
    });
    if (!failure.empty()) error = failure;
    return failure.empty();
}

namespace {

bool is_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// OpenGL keeps textures as RGBA where it can, and swaps the channels of every ARGB pixel
// uploaded (on the software rasteriser four times slower than an upload in its own order).
// All textures take the same order, pictures decoded to it on the workers: mixed orders
// would cost the driver a second shader.
Uint32 texture_format_for(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0)
        return SDL_PIXELFORMAT_ARGB8888;
    const Uint32 *begin = info.texture_formats, *end = begin + info.num_texture_formats;
    return std::find(begin, end, Uint32{SDL_PIXELFORMAT_ABGR8888}) != end ? SDL_PIXELFORMAT_ABGR8888
                                                                                 : SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, Assets assets, SDL_Surface* target)
    : renderer_(renderer),
      software_(is_software(renderer)),
      texture_format_(texture_format_for(renderer)),
      atlas_(renderer, texture_format_, software_),
      assets_(std::move(assets)),
      epoch_(new_epoch()) {
    decoder_.formats(software_ ? DecodeFormats{} : DecodeFormats{texture_format_, texture_format_});
    // Four bytes a pixel, a byte a channel: every channel blends alike, whatever their order.
    if (software_ && target && target->format->BytesPerPixel == 4 && !target->format->palette &&
        SDL_ISPIXELFORMAT_PACKED(target->format->format) &&
        SDL_PIXELLAYOUT(target->format->format) == SDL_PACKEDLAYOUT_8888) {
        target_ = target;
        // Decoded pictures are ARGB8888 or RGB888: channels where these targets have them.
        direct_pictures_ = target->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                           target->format->format == SDL_PIXELFORMAT_RGB888;
        rows_ = std::make_unique<RowPool>();
    }
    ctx_.renderer = renderer_;
    ctx_.software = software_;
    ctx_.target = target_;
    ctx_.rows = rows_.get();
    ctx_.atlas = &atlas_;
    ctx_.coverages = &coverages_;
    ctx_.supplies = this;
    ctx_.occluders = &frame_list_.occluders;
    executor_ = own_executor();
}

SceneRenderer::~SceneRenderer() { clear_caches(); }

void SceneRenderer::clear_caches() {
    forget_notes();
    drawn_.reset();
    for (auto& u : uploads_)
        if (u.texture) SDL_DestroyTexture(u.texture);
    uploads_.clear();
    rehome_.clear();
    sprites_.clear();
    spares_.clear();
    texts_.clear();
    masks_.clear();
    atlas_.clear();
    coverages_.clear();
    if (white_) SDL_DestroyTexture(white_);
    white_ = nullptr;
    // A lost device took the kept frame with it; made again whole when next drawn.
    if (frame_texture_) SDL_DestroyTexture(frame_texture_);
    frame_texture_ = nullptr;
}

SDL_Texture* SceneRenderer::white_texture() {
    if (white_) return white_;
    white_ = SDL_CreateTexture(renderer_, texture_format_, SDL_TEXTUREACCESS_STATIC, 1, 1);
    if (!white_) return nullptr;
    const std::uint32_t pixel = 0xFFFFFFFFu;
    SDL_UpdateTexture(white_, nullptr, &pixel, 4);
    SDL_SetTextureBlendMode(white_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(white_, SDL_ScaleModeLinear);
    return white_;
}

std::optional<AtlasSpot> SceneRenderer::to_atlas(const SDL_Surface& image) {
    const bool opaque = image.format->format == opaque_format();
    if (image.format->format != texture_format_ && !opaque) return std::nullopt;
    return to_atlas(static_cast<const std::uint32_t*>(image.pixels), image.w, image.h, image.pitch, opaque);
}

std::optional<AtlasSpot> SceneRenderer::to_atlas(const std::uint32_t* pixels, int w, int h, int pitch, bool opaque) {
    return atlas_.add(pixels, w, h, pitch, opaque, frame_, [this](std::uint64_t before) { return evict_from_atlas(before); });
}

bool SceneRenderer::evict_from_atlas(std::uint64_t before) {
    // Text first: it is rendered again cheaply.
    if (texts_.drop_oldest_on_atlas(before)) {
        forget_notes();
        return true;
    }
    if (sprites_.drop_oldest_on_atlas(before, frame_)) {
        forget_notes();
        return true;
    }
    return false;
}

SDL_Texture* SceneRenderer::text_texture(SDL_Surface& s) {
    if (s.format->format != SDL_PIXELFORMAT_ARGB8888 || texture_format_ == SDL_PIXELFORMAT_ARGB8888)
        return SDL_CreateTextureFromSurface(renderer_, &s);
    // White with the coverage as alpha, so its bytes go as they are into a texture of the order
    // every other texture has.
    SDL_Texture* t = SDL_CreateTexture(renderer_, texture_format_, SDL_TEXTUREACCESS_STATIC, s.w, s.h);
    if (t && SDL_UpdateTexture(t, nullptr, s.pixels, s.pitch) != 0) {
        SDL_DestroyTexture(t);
        t = nullptr;
    }
    return t;
}

void SceneRenderer::drop_texture(SDL_Texture* texture, bool shared, const SDL_Rect& src) {
    if (!shared) {
        if (texture) SDL_DestroyTexture(texture);
        return;
    }
    atlas_.release(texture, src);
}

void SceneRenderer::clear(SDL_Color c) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (!target_) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderClear(renderer_);
        return;
    }
    SDL_RenderFlush(renderer_);
    pending_clear_ = SDL_MapRGBA(target_->format, c.r, c.g, c.b, c.a);
}

void SceneRenderer::fill_cleared(bool occluders_known) {
    if (!pending_clear_) return;
    const std::uint32_t colour = *pending_clear_;
    pending_clear_.reset();
    const int w = target_->w;
    // Every opaque box of the frame lies above the clear.
    ctx_.order = 0;
    if (occluders_known) ctx_.covering(SDL_Rect{0, 0, w, target_->h}, ctx_.covers);
    else ctx_.covers.clear();
    // A whole canvas of pixels, shared out like any large fill.
    rows_->rows(0, target_->h, static_cast<std::size_t>(w) * target_->h, 1, [&](int from_y, int to_y) {
        for (int y = from_y; y < to_y; ++y) {
            std::uint32_t* row = ctx_.row(y);
            uncovered_spans(ctx_.covers, y, 0, w, [&](int a, int z) { std::fill(row + a, row + z, colour); });
        }
    });
}

void SceneRenderer::draw(const SceneObject& root, const Viewport& vp) {
    prepare_frame(root, vp);
    draw_prepared(vp);
}

bool SceneRenderer::draw_if_changed(SDL_Color c, const SceneObject& root, const Viewport& vp) {
    prepare_frame(root, vp);
    if (same_as_drawn(vp)) {
        evict_unused();
        return false;
    }
    if (!(keep_frame_ && !target_ && !software_ && draw_into_frame(c, vp))) {
        clear(c);
        draw_prepared(vp);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        redrawn_pixels_ = static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0));
    }
    if (!drawn_) drawn_.emplace();
    drawn_->list.commands = frame_list_.commands;
    drawn_->list.occluders = frame_list_.occluders;
    drawn_->vp = vp;
    // An entry that leaves the caches from here on (the sweep above included) is a change.
    drawn_->epoch = epoch_;
    return true;
}

void SceneRenderer::prepare_frame(const SceneObject& root, const Viewport& vp) {
    ctx_.frame = ++frame_;
    shrink_pictures_for(vp.scale);
    adopt_decoded();
    // Before drawing, so that pictures this frame shows for the first time decode side by side
    // while it draws what it has.
    if (frame_ == 2 && atlas_.usable() && atlas_.empty() && atlas_.add_page(frame_)) drop_made_without_atlas();
    adoptions_left_ = kAheadTextsPerFrame;
    decode_ahead(root, vp);
    frame_list_.clear();
    if (vp.scale > 0) {
        list_frame(root, vp);
        // Every text this frame lacks is asked of the workers at once, and on a graphics card
        // every texture it needs is made and uploaded before anything is drawn: changing a
        // texture that queued draws still use makes the driver wait for them.
        make_ahead();
        if (texts_requested_ > 0 && atlas_.usable()) make_texts_now();
        resolve();
    }
}

void SceneRenderer::draw_prepared(const Viewport& vp) {
    if (target_) fill_cleared(vp.scale > 0);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    run(frame_list_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    evict_unused();
}

bool SceneRenderer::same_as_drawn(const Viewport& vp) const {
    if (!drawn_ || drawn_->epoch != epoch_) return false;
    if (drawn_->vp.scale != vp.scale || drawn_->vp.x != vp.x || drawn_->vp.y != vp.y) return false;
    const auto& was = drawn_->list;
    if (was.commands.size() != frame_list_.commands.size() || was.occluders.size() != frame_list_.occluders.size())
        return false;
    for (std::size_t i = 0; i < was.commands.size(); ++i)
        if (!same_command(was.commands[i], frame_list_.commands[i])) return false;
    for (std::size_t i = 0; i < was.occluders.size(); ++i)
        if (was.occluders[i].order != frame_list_.occluders[i].order ||
            !SDL_RectEquals(&was.occluders[i].rect, &frame_list_.occluders[i].rect))
            return false;
    return true;
}

void SceneRenderer::keep_frame(bool keep) {
    keep_frame_ = keep;
    if (!keep && frame_texture_) {
        SDL_DestroyTexture(frame_texture_);
        frame_texture_ = nullptr;
    }
}

void SceneRenderer::draw_last_whole(SDL_Color c) {
    // Into a texture as the kept frame is: a graphics card decides an edge through a pixel's
    // centre one way drawing into a texture, which it flips, and the other on the output.
    SDL_Texture* scratch = nullptr;
    int w = 0, h = 0;
    if (frame_texture_ && SDL_QueryTexture(frame_texture_, nullptr, nullptr, &w, &h) == 0)
        scratch = SDL_CreateTexture(renderer_, texture_format_, SDL_TEXTUREACCESS_TARGET, w, h);
    if (scratch) SDL_SetRenderTarget(renderer_, scratch);
    clear(c);
    if (target_) fill_cleared(true);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    run(frame_list_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (!scratch) return;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetTextureBlendMode(scratch, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, scratch, nullptr, nullptr);
    SDL_DestroyTexture(scratch);
}

bool SceneRenderer::find_damage(const Viewport& vp, int w, int h) {
    damage_.clear();
    // Entries compare by address only while none left the caches; a list of another length
    // pairs its commands no more.
    if (!drawn_ || drawn_->epoch != epoch_) return false;
    if (drawn_->vp.scale != vp.scale || drawn_->vp.x != vp.x || drawn_->vp.y != vp.y) return false;
    const auto& was = drawn_->list.commands;
    const auto& now = frame_list_.commands;
    if (was.size() != now.size()) return false;
    // A pixel that no changed command reaches, old or new, is drawn by the same commands in the
    // same order as before, over the same clear: it holds what it held. An opaque box that moved
    // changes what the commands under it leave out, but only within its own reach.
    const SDL_Rect output{0, 0, w, h};
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (same_command(was[i], now[i])) continue;
        SDL_Rect r;
        for (const DrawCommand* cmd : {&was[i], &now[i]})
            if (reach(*cmd, r) && SDL_IntersectRect(&r, &output, &r)) damage_.push_back(r);
    }
    constexpr std::size_t kMostRects = 8;
    merge_rects(damage_, kMostRects);
    std::int64_t pixels = 0;
    for (const SDL_Rect& r : damage_) pixels += area_of(r);
    // Past half the output, passes of their own cost more than the one of the whole.
    return pixels * 2 <= area_of(output);
}

bool SceneRenderer::draw_into_frame(SDL_Color c, const Viewport& vp) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    int tw = 0, th = 0;
    if (frame_texture_ && (SDL_QueryTexture(frame_texture_, nullptr, nullptr, &tw, &th) != 0 || tw != w || th != h)) {
        SDL_DestroyTexture(frame_texture_);
        frame_texture_ = nullptr;
    }
    bool whole = false;
    if (!frame_texture_) {
        frame_texture_ = SDL_CreateTexture(renderer_, texture_format_, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!frame_texture_) {
            keep_frame_ = false;  // not on this renderer: drawn whole from now on
            return false;
        }
        SDL_SetTextureBlendMode(frame_texture_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
        whole = true;  // it holds nothing yet
    }
    if (SDL_SetRenderTarget(renderer_, frame_texture_) != 0) {
        SDL_DestroyTexture(frame_texture_);
        frame_texture_ = nullptr;
        keep_frame_ = false;
        return false;
    }
    if (whole || !find_damage(vp, w, h)) {
        clear(c);
        draw_prepared(vp);
        redrawn_pixels_ = static_cast<std::size_t>(w) * h;
    } else {
        redrawn_pixels_ = 0;
        SDL_RenderSetClipRect(renderer_, nullptr);
        for (const SDL_Rect& d : damage_) {
            // The clear, there only: an opaque fill, as SDL_RenderClear would leave it.
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
            SDL_RenderFillRect(renderer_, &d);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
            run(frame_list_, &d);
            SDL_RenderSetClipRect(renderer_, nullptr);
            redrawn_pixels_ += static_cast<std::size_t>(area_of(d));
        }
        evict_unused();
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
    return true;
}

void SceneRenderer::adopt_decoded() {
    for (auto& d : decoder_.finished(kAdoptPerFrame)) {
        // One decoded for an output of another size is asked for again when next named.
        if (d.shrink != decoder_.shrink()) {
            rehome_.erase(d.key);
            continue;
        }
        if (sprites_.has(d.key) && !rehome_.count(d.key)) continue;
        // Drawn from as decoded, so there is nothing to upload.
        if (direct_pictures_) add_sprite(std::move(d));
        else uploads_.push_back({std::move(d), nullptr, 0, frame_});
    }
    // A graphics card is fed a band a frame so that no frame stalls on a big picture. For SDL's
    // software renderer a texture is only a copy of the pixels, made when the picture is first
    // drawn: most pictures decoded ahead (hidden screens, levels to come) are not drawn soon.
    if (!software_) upload_some(kUploadPixelsPerFrame);
}

void SceneRenderer::shrink_pictures_for(float px_per_unit) {
    // Pictures are made for the canvas. A graphics card scales them down without mipmaps, from
    // texels so far apart that it skips some. Halved on the worker as many times as the output is
    // smaller, they look smoother, and each halving takes a quarter off their uploads and their
    // room on the atlas. Software resamples with its own filter and keeps them whole.
    if (software_ || !(px_per_unit > 0)) return;
    const int k = picture_shrink_for(px_per_unit);
    if (k == decoder_.shrink()) return;
    decoder_.shrink(k);
    if (!sprites_.empty() || !uploads_.empty()) clear_caches();
}

int SceneRenderer::picture_shrink_for(float px_per_unit) {
    int k = 1;
    while (k < kMaxPictureShrink && px_per_unit * static_cast<float>(2 * k) <= 1.001f) k *= 2;
    return k;
}

void SceneRenderer::take_decoded(std::vector<Decoded> decoded) {
    // Software draws pictures as they are, in orders of its own; a card's are in its order.
    for (Decoded& d : decoded)
        if (!software_ && d.surface && d.surface->format->format == texture_format_) decoder_.provide(std::move(d));
}

void SceneRenderer::list_frame(const SceneObject& root, const Viewport& vp) {
    frame_list_.clear();
    ctx_.order = 0;
    disabled_ = 0;
    list_object(root, vp);
}

void SceneRenderer::list_object(const SceneObject& o, const Viewport& vp) {
    if (!o.active_self()) return;  // parents were checked on the way down
    const Box& c = o.canvas_clip;
    Vec2 c0 = vp.to_pixels({c.x, c.y}), c1 = vp.to_pixels({c.x + c.w, c.y + c.h});
    SDL_Rect clip{clamped_pixel(c0.x), clamped_pixel(c0.y), 0, 0};
    clip.w = clamped_pixel(c1.x) - clip.x;
    clip.h = clamped_pixel(c1.y) - clip.y;
    // Children are clipped at least as tightly as their parent, so an empty clip hides the whole branch.
    if (clip.w <= 0 || clip.h <= 0) return;

    // Everything of a control that does not act now is drawn with the disabled look.
    const bool disabled = o.button && !o.button->interactive;
    if (disabled) ++disabled_;
    Vec2 size = o.rect_size();
    const Box& b = o.canvas_box;
    Vec2 p = vp.to_pixels({b.x, b.y});
    SDL_FRect box{p.x, p.y, b.w * vp.scale, b.h * vp.scale};
    if ((o.image || o.label) && size.x >= 0 && size.y >= 0 && o.canvas_scale > 0 && drawable(box)) {
        SDL_Rect ibox{static_cast<int>(std::floor(box.x)), static_cast<int>(std::floor(box.y)),
                      static_cast<int>(std::ceil(box.w)) + 1, static_cast<int>(std::ceil(box.h)) + 1};
        DrawCommand cmd;
        cmd.order = ++ctx_.order;
        cmd.clip = clip;
        cmd.box = box;
        cmd.px_per_unit = o.canvas_scale * vp.scale;
        cmd.object = &o;
        // Text may overflow its box, so only images are culled by their box.
        if (o.image && SDL_HasIntersection(&clip, &ibox)) list_image(cmd);
        if (o.label) list_label(cmd);
    }
    for (auto& child : o.children()) list_object(*child, vp);
    if (disabled) --disabled_;
}

void SceneRenderer::list_image(DrawCommand cmd) {
    const Image& img = *cmd.object->image;
    cmd.color = to_sdl(img.color);
    if (disabled_ > 0) cmd.color = disabled_look(cmd.color);
    cmd.radius = img.corner_radius * cmd.px_per_unit;
    if (img.sprite.empty()) {
        if (cmd.color.a == 0) return;
        if (cmd.color.a == 255) add_occluder(cmd);
        cmd.kind = DrawCommand::Kind::box;
    } else {
        cmd.kind = DrawCommand::Kind::picture;
    }
    frame_list_.commands.push_back(cmd);
}

void SceneRenderer::list_label(DrawCommand cmd) {
    const Label& label = *cmd.object->label;
    cmd.color = to_sdl(label.color);
    if (disabled_ > 0) cmd.color = disabled_look(cmd.color);
    if (label.text.empty() || cmd.color.a == 0) return;
    cmd.kind = DrawCommand::Kind::text;
    frame_list_.commands.push_back(cmd);
}

void SceneRenderer::make_ahead() {
    texts_requested_ = 0;
    for (DrawCommand& cmd : frame_list_.commands) {
        switch (cmd.kind) {
        case DrawCommand::Kind::box: prepare_box(cmd.box, cmd.radius); break;
        case DrawCommand::Kind::picture:
            // Software needs nothing of a picture before it is drawn; a graphics card has its
            // texture made, shown or covered.
            if (!software_) prepare_picture(cmd);
            break;
        case DrawCommand::Kind::text: label_text(*cmd.object->label, cmd.box, cmd.px_per_unit, &SceneRenderer::request_text); break;
        }
    }
}

void SceneRenderer::prepare_picture(DrawCommand& cmd) {
    SpriteEntry* e = cmd.entry = sprite(*cmd.object->image);
    if (!e->loaded() || cmd.color.a == 0 || !e->uniform) return;
    const SDL_FRect dst = cmd.object->image->preserve_aspect ? fit_aspect(cmd.box, e->full_w, e->full_h) : cmd.box;
    prepare_box(dst, cmd.radius);
}

void SceneRenderer::make_texts_now() {
    for (DrawCommand& cmd : frame_list_.commands)
        if (cmd.kind == DrawCommand::Kind::text) label_text(*cmd.object->label, cmd.box, cmd.px_per_unit, &SceneRenderer::text_now);
}

void SceneRenderer::resolve() {
    for (DrawCommand& cmd : frame_list_.commands) {
        ctx_.clip = cmd.clip;
        ctx_.clip_set = true;
        ctx_.order = cmd.order;
        if (cmd.kind == DrawCommand::Kind::picture) resolve_picture(cmd);
        else if (cmd.kind == DrawCommand::Kind::text) resolve_text(cmd);
    }
}

void SceneRenderer::resolve_picture(DrawCommand& cmd) {
    if (occluded(cmd.box)) {
        cmd.skip = true;
        return;
    }
    SpriteEntry* e = cmd.entry = sprite(*cmd.object->image);
    if (!e->loaded()) {
        // Shows a broken reference loudly; the scene loader should have caught it.
        cmd.kind = DrawCommand::Kind::box;
        cmd.radius = 0;
        cmd.color = {255, 0, 255, 255};
        return;
    }
    if (cmd.color.a == 0) {
        cmd.skip = true;
        return;
    }
    const Image& img = *cmd.object->image;
    if (img.preserve_aspect) cmd.box = fit_aspect(cmd.box, e->full_w, e->full_h);
    if (e->uniform) {
        // A stretched one-colour picture (the dimming layers) is a tinted colour box, much cheaper
        // to fill than to scale.
        auto tint = [](Uint8 a, Uint8 b) { return static_cast<Uint8>((a * b + 127) / 255); };
        const SDL_Color c = cmd.color, t = e->texel;
        cmd.kind = DrawCommand::Kind::box;
        cmd.color = {tint(c.r, t.r), tint(c.g, t.g), tint(c.b, t.b), tint(c.a, t.a)};
    }
}

void SceneRenderer::resolve_text(DrawCommand& cmd) {
    const Label& label = *cmd.object->label;
    TextEntry* t = cmd.text = label_text(label, cmd.box, cmd.px_per_unit, &SceneRenderer::text_now);
    if (!t) {
        cmd.skip = true;
        return;
    }
    const SDL_FRect& box = cmd.box;
    float hx = label.align == HAlign::Left ? 0 : label.align == HAlign::Centre ? 0.5f : 1;
    float vy = label.valign == VAlign::Top ? 0 : label.valign == VAlign::Middle ? 0.5f : 1;
    // Whole pixels keep glyphs crisp.
    const SDL_Rect dst{static_cast<int>(std::lround(box.x + (box.w - t->w) * hx)),
                       static_cast<int>(std::lround(box.y + (box.h - t->h) * vy)), t->w, t->h};
    cmd.place = dst;
    // Text wholly outside its clip (a screen sliding in or out) costs a draw for nothing.
    cmd.skip = !SDL_HasIntersection(&dst, &cmd.clip) ||
               occluded(SDL_FRect{float(dst.x), float(dst.y), float(dst.w), float(dst.h)});
}

void SceneRenderer::run(const FrameList& list, const SDL_Rect* within) {
    ctx_.clip_set = false;
    SDL_Rect narrowed{}, set{};
    bool any_set = false;
    for (const DrawCommand& cmd : list.commands) {
        if (cmd.skip) continue;
        // Only the renderer's clip narrows: the executors reason about what covers a command
        // with its own clip, so a command draws exactly as it would over the whole output.
        const SDL_Rect* clip = &cmd.clip;
        if (within) {
            SDL_Rect r;
            if (!reach(cmd, r) || !SDL_HasIntersection(&r, within) || !SDL_IntersectRect(&cmd.clip, within, &narrowed))
                continue;
            clip = &narrowed;
        }
        // Siblings mostly share their parent's clip; setting it again would cost a graphics
        // card a state change per object.
        if (!any_set || !SDL_RectEquals(clip, &set)) {
            SDL_RenderSetClipRect(renderer_, clip);
            set = *clip;
            any_set = true;
        }
        ctx_.clip = cmd.clip;
        ctx_.clip_set = true;
        ctx_.order = cmd.order;
        switch (cmd.kind) {
        case DrawCommand::Kind::box: executor_->box(cmd.box, cmd.radius, cmd.color); break;
        case DrawCommand::Kind::picture: executor_->picture(*cmd.entry, cmd.box, cmd.radius, cmd.color); break;
        case DrawCommand::Kind::text: executor_->text(*cmd.text, cmd.place, cmd.color); break;
        }
    }
}

float SceneRenderer::drawn_radius(const SDL_FRect& rect, float radius) {
    const int w = whole_w(rect), h = whole_h(rect);
    return w > 0 && h > 0 ? std::min({radius, w / 2.f, h / 2.f}) : 0;
}

CornerMask* SceneRenderer::corner_mask(float radius, int w, int h) {
    return masks_.get(radius, w, h, frame_, [this](const std::uint32_t* pixels, int pw, int ph, int pitch) {
        return to_atlas(pixels, pw, ph, pitch);
    });
}

void SceneRenderer::prepare_box(const SDL_FRect& rect, float radius) {
    // Only what drawing the box will need: its corner mask. Boxes drawn straight need none.
    if (target_) return;
    if (float r = drawn_radius(rect, radius); r >= 1) corner_mask(r, whole_w(rect), whole_h(rect));
}

std::optional<Box> SceneRenderer::text_extent(const SceneObject& o) {
    if (!o.label || o.label->text.empty() || o.label->color.a <= 0 || !(o.canvas_scale > 0)) return std::nullopt;
    const Box& b = o.canvas_box;
    const SDL_FRect box{b.x, b.y, b.w, b.h};
    TextEntry* t = label_text(*o.label, box, o.canvas_scale, &SceneRenderer::text_now);
    if (!t) return std::nullopt;
    const Label& label = *o.label;
    float hx = label.align == HAlign::Left ? 0 : label.align == HAlign::Centre ? 0.5f : 1;
    float vy = label.valign == VAlign::Top ? 0 : label.valign == VAlign::Middle ? 0.5f : 1;
    // Placed as resolve_text places it.
    const int x = static_cast<int>(std::lround(box.x + (box.w - t->w) * hx));
    const int y = static_cast<int>(std::lround(box.y + (box.h - t->h) * vy));
    int x0 = 0, y0 = 0, x1 = t->w, y1 = t->h;
    if (t->cover) {
        // The line boxes hold room above and below the glyphs; only the inked pixels count.
        x0 = t->w, y0 = t->h, x1 = 0, y1 = 0;
        for (int r = 0; r < t->h; ++r)
            for (int c = 0; c < t->w; ++c)
                if (t->cover[static_cast<std::size_t>(r) * t->w + c] > 0) {
                    x0 = std::min(x0, c), x1 = std::max(x1, c + 1);
                    y0 = std::min(y0, r), y1 = std::max(y1, r + 1);
                }
        if (x1 <= x0) return std::nullopt;
    }
    return Box{float(x + x0), float(y + y0), float(x1 - x0), float(y1 - y0)};
}

TextEntry* SceneRenderer::label_text(const Label& label, const SDL_FRect& box, float px_per_unit, TextWay way) {
    float size = label.font_size * px_per_unit;
    if (!(size >= 0.5f)) return nullptr;  // also a size that is not a number
    int px = static_cast<int>(std::lround(std::min(size, float(kMaxFontPx))));
    int wrap_px = label.wrap ? std::max(1, static_cast<int>(std::floor(box.w))) : 0;
    TextEntry* t = (this->*way)(label, px, wrap_px);
    if (!t) return nullptr;
    // A single line wider than its box is set smaller until it fits (long names in some languages).
    if (!label.wrap && t->w > box.w && box.w >= 1) {
        int smaller = std::max(1, static_cast<int>(std::floor(px * box.w / t->w)));
        if (TextEntry* fit = (this->*way)(label, smaller, 0)) t = fit;
    }
    return t;
}

void SceneRenderer::forget_notes() { epoch_ = new_epoch(); }

SpriteEntry* SceneRenderer::sprite(const Image& img) {
    const std::string& path = img.sprite;
    SpriteEntry* e = sprites_.find(img.drawn, epoch_, path);
    if (!e) e = finish_upload(path);
    if (!e) {
        if (auto full = assets_.resolve(path)) {
            // Not decoded ahead (or not finished yet): this frame waits for it.
            e = &add_sprite(decoder_.take(path, *full));
        } else {
            std::fprintf(stderr, "geoquiz: sprite '%s' is not in the assets folder\n", path.c_str());
            e = &sprites_.missing(path);
        }
    }
    e->last_drawn = e->last_used = frame_;
    return e;
}

SpriteEntry& SceneRenderer::add_sprite(Decoded d) {
    if (d.surface && direct_pictures_ &&
        (d.surface->format->format == SDL_PIXELFORMAT_ARGB8888 || d.surface->format->format == SDL_PIXELFORMAT_RGB888)) {
        SpriteEntry& e = keep_sprite(std::move(d.key), nullptr, {0, 0, d.surface->w, d.surface->h}, false, *d.surface, d);
        e.pixels = std::move(d.surface);
        return e;
    }
    SDL_Texture* texture = nullptr;
    if (d.surface && d.surface->w <= kAtlasSpritePx && d.surface->h <= kAtlasSpritePx && atlas_.usable()) {
        if (auto at = to_atlas(*d.surface))
            return keep_sprite(std::move(d.key), at->texture, at->src, true, *d.surface, d);
    }
    if (d.surface) {
        const Uint32 format = d.surface->format->format;
        if (format == texture_format_ || format == opaque_format()) {
            texture = spares_.take(format, d.surface->w, d.surface->h);
            if (texture && SDL_UpdateTexture(texture, nullptr, d.surface->pixels, d.surface->pitch) != 0) {
                SDL_DestroyTexture(texture);
                texture = nullptr;
            }
        } else {
            texture = SDL_CreateTextureFromSurface(renderer_, d.surface.get());
        }
        if (!texture) d.error = SDL_GetError();
    }
    if (!texture) {
        std::fprintf(stderr, "geoquiz: cannot load sprite '%s': %s\n", d.key.c_str(), d.error.c_str());
        SpriteEntry failed;
        failed.last_used = frame_;
        return sprites_.put(std::move(d.key), std::move(failed));
    }
    return keep_sprite(std::move(d.key), texture, {0, 0, d.surface->w, d.surface->h}, false, *d.surface, d);
}

SpriteEntry& SceneRenderer::keep_sprite(std::string key, SDL_Texture* texture, SDL_Rect src, bool shared,
                                                       SDL_Surface& pixels, const Decoded& from) {
    SpriteEntry e;
    e.last_used = frame_;
    e.texture = texture;
    e.src = src;
    e.shared = shared;
    if (!shared && texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    e.w = pixels.w;
    e.h = pixels.h;
    e.full_w = from.full_w > 0 ? from.full_w : pixels.w;
    e.full_h = from.full_h > 0 ? from.full_h : pixels.h;
    e.uniform = one_colour(pixels, e.texel);
    e.bytes = static_cast<std::size_t>(pixels.w) * pixels.h * 4;
    return sprites_.put(std::move(key), std::move(e));
}

void SceneRenderer::upload_some(std::size_t pixels) {
    const std::size_t budget = pixels;
    while (!uploads_.empty()) {
        Upload& u = uploads_.front();
        SDL_Surface* s = u.decoded.surface.get();
        if (!u.texture && s && s->w <= kAtlasSpritePx && s->h <= kAtlasSpritePx && atlas_.usable()) {
            // Icons and flags are small enough to go in one piece, onto the atlas; one that would
            // overrun what is left of this frame's budget waits for the next frame.
            if (static_cast<std::size_t>(s->w) * s->h > pixels && pixels < budget) return;
            auto at = to_atlas(*s);
            if (at) {
                if (take_upload(u.decoded.key))
                    keep_sprite(std::move(u.decoded.key), at->texture, at->src, true, *s, u.decoded);
                else drop_texture(at->texture, true, at->src);
                pixels -= std::min(pixels, static_cast<std::size_t>(s->w) * s->h);
                uploads_.pop_front();
                if (pixels == 0) return;
                continue;
            }
        }
        if (!u.texture && s && (s->format->format == texture_format_ || s->format->format == opaque_format()))
            u.texture = spares_.take(s->format->format, s->w, s->h);
        if (!u.texture) {
            // Failed decodes, other formats, and textures made in one go if need be.
            if (take_upload(u.decoded.key)) add_sprite(std::move(u.decoded));
            uploads_.pop_front();
            continue;
        }
        if (pixels == 0) return;
        const int rows = std::clamp(static_cast<int>(pixels / static_cast<std::size_t>(s->w)), 1, s->h - u.rows);
        SDL_Rect band{0, u.rows, s->w, rows};
        SDL_UpdateTexture(u.texture, &band, static_cast<const std::uint8_t*>(s->pixels) + std::ptrdiff_t(u.rows) * s->pitch,
                          s->pitch);
        u.rows += rows;
        pixels -= std::min(pixels, static_cast<std::size_t>(rows) * s->w);
        if (u.rows < s->h) continue;
        Upload done = std::move(u);
        uploads_.pop_front();
        if (!take_upload(done.decoded.key))
            SDL_DestroyTexture(done.texture);
        else
            keep_sprite(std::move(done.decoded.key), done.texture, {0, 0, s->w, s->h}, false, *done.decoded.surface,
                        done.decoded);
    }
}

bool SceneRenderer::take_upload(const std::string& key) {
    if (rehome_.erase(key)) {
        sprites_.drop(key, frame_);
        forget_notes();
        return true;
    }
    return !sprites_.has(key);
}

SpriteEntry* SceneRenderer::finish_upload(const std::string& key) {
    auto it = std::find_if(uploads_.begin(), uploads_.end(), [&](const Upload& u) { return u.decoded.key == key; });
    if (it == uploads_.end()) return nullptr;
    // Moved to the front and given the budget of what it has left; the others wait their turn.
    std::rotate(uploads_.begin(), it, std::next(it));
    const SDL_Surface* front = uploads_.front().decoded.surface.get();
    upload_some(front ? std::max<std::size_t>(1, static_cast<std::size_t>(front->w) * (front->h - uploads_.front().rows)) : 1);
    return sprites_.find(key);
}

void SceneRenderer::prefetch(const SceneObject& root) {
    const Viewport canvas{};
    decode_ahead(root, canvas);
    prefetch_fonts();
    // What the frame would ask for ahead of drawing: the texts it shows, above all.
    list_frame(root, canvas);
    make_ahead();
    frame_list_.clear();
}

void SceneRenderer::prefetch_fonts() {
    fonts_.data(false);
    fonts_.data(true);
}

void SceneRenderer::keep_or_decode(const Image& image, bool shown, bool room) {
    const std::string& path = image.sprite;
    if (SpriteEntry* e = sprites_.find(image.drawn, epoch_, path)) {
        e->last_used = frame_;
    } else if (auto up = std::find_if(uploads_.begin(), uploads_.end(),
                                      [&](const Upload& u) { return u.decoded.key == path; });
               up != uploads_.end()) {
        up->last_used = frame_;  // decoded, on its way to a texture
    } else if (room || shown) {
        // What is on the screen now first: this frame is about to wait for it.
        if (auto full = assets_.resolve(path)) decoder_.request(path, *full, shown);
    }
}

void SceneRenderer::decode_ahead(const SceneObject& root, const Viewport& vp) {
    std::vector<const SceneObject*>& ahead = ahead_;
    ahead.clear();
    rounded_.clear();
    const bool rounded_ahead = atlas_.usable();
    // Near the bound, what is decoded ahead would only push out what is shown. Until the first
    // frame is out, only what it shows: hidden screens' pictures decoding beside it held it up.
    const bool room = frame_ > 1 && sprite_bytes() < PictureCache::kBudgetBytes / 4 * 3;
    auto visit = [&](auto& self, const SceneObject& o, bool shown) -> void {
        // What is hidden is looked at in turns (`hidden_turn`): that is soon enough to keep it
        // and to make it ahead, and the whole scene every frame cost more than the rest of the
        // frame's own work.
        if (shown && !o.active_self()) {
            if (!hidden_turn(o, frame_)) return;
            shown = false;
        }
        if (o.image && !o.image->sprite.empty()) keep_or_decode(*o.image, shown, room);
        if (o.label && o.label->ahead && !shown && !o.label->text.empty()) ahead.push_back(&o);
        // Shown boxes make the masks they need as they are drawn; the other sizes a move may give
        // them are made ahead in their turn, once in a few frames, which is soon enough.
        if (rounded_ahead && o.image && o.image->sprite.empty() && o.image->corner_radius > 0 &&
            (!shown || hidden_turn(o, frame_)))
            rounded_.push_back(&o);
        for (auto& child : o.children()) self(self, *child, shown);
    };
    visit(visit, root, true);
    texts_ahead(vp);
    masks_ahead(vp);
}

void SceneRenderer::texts_ahead(const Viewport& vp) {
    // Kept while named; set on the workers, and made textures a few a frame.
    for (const SceneObject* o : ahead_) {
        const Box& b = o->canvas_box;
        Vec2 p = vp.to_pixels({b.x, b.y});
        SDL_FRect box{p.x, p.y, b.w * vp.scale, b.h * vp.scale};
        float px_per_unit = o->canvas_scale * vp.scale;
        if (!drawable(box) || !(px_per_unit > 0)) continue;
        label_text(*o->label, box, px_per_unit, &SceneRenderer::text_ahead);
    }
}

void SceneRenderer::masks_ahead(const Viewport& vp) {
    // Corner masks of rounded boxes, shown, hidden or off the screen, are kept while the scene has
    // them and made one a frame: a glow's whole disc takes milliseconds, and would otherwise be
    // made again in the first frame of the screen that shows it.
    int masks = 1;
    for (const SceneObject* o : rounded_) {
        const Box& b = o->canvas_box;
        Vec2 p = vp.to_pixels({b.x, b.y});
        SDL_FRect box{p.x, p.y, b.w * vp.scale, b.h * vp.scale};
        const float px_per_unit = o->canvas_scale * vp.scale;
        if (!drawable(box) || !(px_per_unit > 0)) continue;
        // Where the box lies between pixels decides whether it spans one whole pixel less; a disc
        // or a pill takes its radius from that, so both are made while the box moves.
        const float wf = std::floor(box.w), hf = std::floor(box.h);
        for (float w : {wf, wf - 1})
            for (float h : {hf, hf - 1}) {
                if (w <= 0 || h <= 0) continue;
                const float r = std::min({o->image->corner_radius * px_per_unit, w / 2, h / 2});
                if (!(r >= 1)) continue;
                const int iw = static_cast<int>(w), ih = static_cast<int>(h);
                if (!masks_.touch(r, iw, ih, frame_) && masks > 0) {
                    --masks;
                    corner_mask(r, iw, ih);
                }
            }
    }
}

std::string& SceneRenderer::text_key(const Label& label, int px, int wrap_px) {
    std::string& key = text_key_;
    key.assign(label.text);
    key += '\0';
    auto number = [&](int v) {
        char digits[16];
        key.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };
    number(px);
    key += '/';
    number(wrap_px);
    key += '/';
    key += label.bold ? 'b' : 'r';
    key += static_cast<char>('0' + static_cast<int>(label.align));
    return key;
}

TextEntry* SceneRenderer::cached_text(const Label& label, int px, const std::string& key) {
    TextEntry* t = texts_.find(label.drawn, epoch_, key);
    if (!t) return nullptr;
    t->last_used = frame_;
    // A font stays open while texts set in it are shown: names that come back would otherwise
    // reopen it, and a reopened font renders its first glyphs several times slower.
    fonts_.touch(label.bold, px, frame_);
    return t;
}

TextEntry* SceneRenderer::request_text(const Label& label, int px, int wrap_px) {
    std::string& key = text_key(label, px, wrap_px);
    if (TextEntry* t = cached_text(label, px, key)) return t;
    if (!reported_.count(key)) ask_workers(label, key, spec_of(label, px, wrap_px));
    return nullptr;
}

TextEntry* SceneRenderer::text_ahead(const Label& label, int px, int wrap_px) {
    std::string& key = text_key(label, px, wrap_px);
    if (TextEntry* t = cached_text(label, px, key)) return t;
    if (reported_.count(key)) return nullptr;
    if (!(adoptions_left_ > 0 && raster_.ready(key))) {
        ask_workers(label, key, spec_of(label, px, wrap_px));
        return nullptr;
    }
    --adoptions_left_;
    return set_now(label, px, key, spec_of(label, px, wrap_px));
}

TextEntry* SceneRenderer::text_now(const Label& label, int px, int wrap_px) {
    // Drawn white and tinted when copied, so a colour fade reuses the same texture.
    std::string& key = text_key(label, px, wrap_px);
    if (TextEntry* t = cached_text(label, px, key)) return t;
    if (reported_.count(key)) return nullptr;
    return set_now(label, px, key, spec_of(label, px, wrap_px));
}

void SceneRenderer::ask_workers(const Label& label, const std::string& key, const TextSpec& spec) {
    // The workers read the font files, which are read here first.
    if (fonts_.data(label.bold).empty()) return;
    raster_.request(key, spec, frame_);
    ++texts_requested_;
}

TextEntry* SceneRenderer::set_now(const Label& label, int px, std::string& key, const TextSpec& spec) {
    std::optional<SetText> set = raster_.take(key);
    if (!set) {
        TTF_Font* f = fonts_.get(label.bold, px, frame_);
        if (!f) return nullptr;
        set = set_text(f, spec);
    }
    return keep_text(key, label, *set);
}

TextEntry* SceneRenderer::keep_text(std::string& key, const Label& label, const SetText& set) {
    SDL_Surface* s = set.surface.get();
    if (s && s->w <= kAtlasItemPx && s->h <= kAtlasItemPx && s->format->BytesPerPixel == 4 && atlas_.usable()) {
        // White with the coverage as alpha: the same bytes in either channel order.
        if (auto at = to_atlas(static_cast<const std::uint32_t*>(s->pixels), s->w, s->h, s->pitch)) {
            TextEntry e{at->texture, at->src, true, s->w, s->h, frame_, {}};
            return texts_.add(std::move(key), std::move(e));
        }
    }
    if (s && target_ && s->format->BytesPerPixel == 4 && s->format->Amask) {
        // Drawn straight from its coverage, a quarter of the texture's bytes and no texture at all.
        TextEntry e{nullptr, {0, 0, s->w, s->h}, false, s->w, s->h, frame_, coverage_of(*s)};
        return texts_.add(std::move(key), std::move(e));
    }
    SDL_Texture* tex = s ? text_texture(*s) : nullptr;
    if (!tex) {
        // Remembered so a bad string is neither retried nor reported every frame.
        reported_.insert(key);
        std::fprintf(stderr, "geoquiz: cannot render text '%s': %s\n", label.text.c_str(),
                     s ? SDL_GetError() : set.error.c_str());
        return nullptr;
    }
    TextEntry e{tex, {0, 0, s->w, s->h}, false, s->w, s->h, frame_, {}};
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    return texts_.add(std::move(key), std::move(e));
}

void SceneRenderer::add_occluder(const DrawCommand& cmd) {
    const SDL_FRect& box = cmd.box;
    // The whole pixels the box covers, less its corners: a band across and a band down.
    const int x0 = static_cast<int>(std::ceil(box.x)), y0 = static_cast<int>(std::ceil(box.y));
    const int x1 = static_cast<int>(std::floor(box.x + box.w)), y1 = static_cast<int>(std::floor(box.y + box.h));
    // Small boxes hide little; checking against them would cost more than it saves.
    if (x1 - x0 < kMinOccluderPx || y1 - y0 < kMinOccluderPx) return;
    const int r = std::max(0, static_cast<int>(std::ceil(drawn_radius(box, cmd.radius))));
    for (SDL_Rect band : {SDL_Rect{x0, y0 + r, x1 - x0, y1 - y0 - 2 * r}, SDL_Rect{x0 + r, y0, x1 - x0 - 2 * r, y1 - y0}}) {
        SDL_Rect seen = band;
        if (!SDL_IntersectRect(&band, &cmd.clip, &seen)) continue;
        if (seen.w > 0 && seen.h > 0) frame_list_.occluders.push_back({cmd.order, seen});
    }
}

bool SceneRenderer::occluded(const SDL_FRect& box) const {
    const std::vector<Occluder>& occluders = frame_list_.occluders;
    if (occluders.empty()) return false;
    SDL_Rect area{static_cast<int>(std::floor(box.x)), static_cast<int>(std::floor(box.y)), 0, 0};
    area.w = static_cast<int>(std::ceil(box.x + box.w)) - area.x;
    area.h = static_cast<int>(std::ceil(box.y + box.h)) - area.y;
    if (ctx_.clip_set && !SDL_IntersectRect(&area, &ctx_.clip, &area)) return false;  // left to the clip
    // Only what is drawn later lies on top; occluders are in drawing order.
    for (auto it = occluders.rbegin(); it != occluders.rend() && it->order > ctx_.order; ++it) {
        const SDL_Rect& o = it->rect;
        if (o.x <= area.x && o.y <= area.y && o.x + o.w >= area.x + area.w && o.y + o.h >= area.y + area.h) return true;
    }
    return false;
}

std::size_t SceneRenderer::sprite_bytes() const {
    std::size_t bytes = sprites_.bytes();
    for (const Upload& u : uploads_)
        if (const SDL_Surface* s = u.decoded.surface.get()) bytes += static_cast<std::size_t>(s->w) * s->h * 4;
    return bytes;
}

void SceneRenderer::drop_made_without_atlas() {
    forget_notes();
    // Made again on the atlas as they are next drawn, so that the screen shown first is not left
    // switching between dozens of textures for as long as it stays.
    texts_.drop_made_without_atlas();
    masks_.drop_made_without_atlas();
    // Pictures, which would be decoded again in this very frame, are decoded again on the workers
    // and take the place of the old ones as they are on the atlas, a band of uploads a frame.
    for (std::string& path : sprites_.made_without_atlas(kAtlasSpritePx))
        if (auto full = assets_.resolve(path)) {
            decoder_.request(path, *full, true);
            rehome_.insert(std::move(path));
        }
}

void SceneRenderer::evict_unused() {
    // What has gone unused for seconds can wait a few frames more: the caches are swept in turns,
    // unless new texts came (they have a bound of their own) or the pictures are over theirs.
    if (frame_ % kSweepFrames != 0 && texts_.size() == texts_swept_ && sprite_bytes() <= PictureCache::kBudgetBytes) return;
    std::uint64_t keep_after = frame_ > kKeepFrames ? frame_ - kKeepFrames : 0;
    std::uint64_t picture_keep_after = frame_ > kKeepPictureFrames ? frame_ - kKeepPictureFrames : 0;
    const std::size_t before = sprites_.size() + texts_.size() + masks_.size() + fonts_.size() + uploads_.size();
    const std::size_t noted_before = sprites_.size() + texts_.size();
    // Pictures no object has named for a while go; failures stay, so they are reported once.
    sprites_.drop_unused(picture_keep_after, frame_);
    std::erase_if(uploads_, [&](const Upload& u) {
        if (u.last_used > picture_keep_after) return false;
        if (u.texture) SDL_DestroyTexture(u.texture);
        return true;
    });
    if (sprite_bytes() > PictureCache::kBudgetBytes) {
        // Over the bound: pictures decoded ahead and not drawn yet, then the least recently drawn,
        // but never what this frame drew.
        while (!uploads_.empty() && sprite_bytes() > PictureCache::kBudgetBytes) {
            if (uploads_.front().texture) SDL_DestroyTexture(uploads_.front().texture);
            uploads_.pop_front();
        }
        sprites_.drop_over_budget(sprite_bytes() - sprites_.bytes(), frame_);
    }

    const std::uint64_t text_keep_after = texts_.evict(frame_, keep_after);
    masks_.evict(keep_after);
    coverages_.evict(keep_after);
    raster_.drop_before(keep_after);
    spares_.evict(frame_);
    fonts_.evict(text_keep_after);
    if (sprites_.size() + texts_.size() != noted_before) forget_notes();
    texts_swept_ = texts_.size();
    // What was dropped left free pages in the heap; handed back now and then, not every frame.
    if (sprites_.size() + texts_.size() + masks_.size() + fonts_.size() + uploads_.size() < before &&
        frame_ >= last_trim_ + kTrimFrames) {
        last_trim_ = frame_;
        return_free_heap_pages();
    }
}

}  // namespace platform::sdl
