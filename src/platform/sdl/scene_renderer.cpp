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
#include <numbers>
#include <vector>

namespace platform::sdl {

namespace {

// Epochs of notes on scene objects, unique in the process: a note one renderer took never passes
// another's check.
std::uint64_t new_epoch() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Calls `span(a, z)` for each stretch [a, z) of row `y` within [from, to) that none of `covers`
// (sorted by their left edges) hides.
template <typename Span>
void uncovered_spans(const std::vector<SDL_Rect>& covers, int y, int from, int to, Span&& span) {
    for (const SDL_Rect& o : covers) {
        if (from >= to) return;
        if (y < o.y || y >= o.y + o.h || o.x + o.w <= from) continue;
        if (o.x >= to) break;
        if (o.x > from) span(from, o.x);
        from = o.x + o.w;
    }
    if (from < to) span(from, to);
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
// Corners this large are drawn in bands of rows; a band grows while its fringe stays within the slack.
constexpr int kBandFromPx = 16;
constexpr int kMaxBandRows = 64;
constexpr int kBandSlackPx = 6;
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

// A rounded rectangle as a triangle fan, with a one-pixel fading rim so the corners look smooth.
// With a texture, it is mapped over the whole rectangle and tinted by `c`. Plain colour boxes take
// the cheaper path of SceneRenderer::fill_plain and fill_rounded_box; this one is for rounded sprites.
void fill_rounded(SDL_Renderer* r, const SDL_FRect& rect, float radius, SDL_Color c, SDL_Texture* tex,
                  const SDL_Rect* src = nullptr) {
    radius = std::min({radius, rect.w / 2, rect.h / 2});
    if (!(radius >= 1)) {  // also a radius that is not a number
        if (tex) {
            SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(tex, c.a);
            SDL_RenderCopyF(r, tex, src, &rect);
        } else {
            SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
            SDL_RenderFillRectF(r, &rect);
        }
        return;
    }
    if (tex) {
        // The vertices carry the tint; the texture's own mods would apply it twice.
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, 255);
    }
    int steps = std::clamp(static_cast<int>(std::ceil(radius * 0.4f)), 2, 32);
    const SDL_FPoint centres[4] = {{rect.x + radius, rect.y + radius},
                                   {rect.x + rect.w - radius, rect.y + radius},
                                   {rect.x + rect.w - radius, rect.y + rect.h - radius},
                                   {rect.x + radius, rect.y + rect.h - radius}};
    SDL_Color faded{c.r, c.g, c.b, 0};
    // Over the whole texture, or over the image's own part of it.
    SDL_FRect part{0, 0, 1, 1};
    int tw = 0, th = 0;
    if (tex && src && SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) == 0 && tw > 0 && th > 0)
        part = {float(src->x) / tw, float(src->y) / th, float(src->w) / tw, float(src->h) / th};
    auto uv = [&](float x, float y) {
        return SDL_FPoint{part.x + part.w * std::clamp((x - rect.x) / rect.w, 0.f, 1.f),
                          part.y + part.h * std::clamp((y - rect.y) / rect.h, 0.f, 1.f)};
    };
    std::vector<SDL_Vertex> v;
    v.reserve(1 + 8 * (steps + 1));
    float cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2;
    v.push_back({{cx, cy}, c, uv(cx, cy)});
    // Corners clockwise from top-left (y down): each arc spans a quarter turn.
    for (int corner = 0; corner < 4; ++corner) {
        float start = std::numbers::pi_v<float> * (1 + corner * 0.5f);
        for (int i = 0; i <= steps; ++i) {
            float a = start + std::numbers::pi_v<float> * 0.5f * i / steps;
            float nx = std::cos(a), ny = std::sin(a);
            float ix = centres[corner].x + nx * (radius - 0.5f), iy = centres[corner].y + ny * (radius - 0.5f);
            float ox = centres[corner].x + nx * (radius + 0.5f), oy = centres[corner].y + ny * (radius + 0.5f);
            v.push_back({{ix, iy}, c, uv(ix, iy)});
            v.push_back({{ox, oy}, faded, uv(ox, oy)});
        }
    }
    int ring = static_cast<int>(v.size() - 1) / 2;
    std::vector<int> idx;
    idx.reserve(ring * 9);
    for (int i = 0; i < ring; ++i) {
        int in0 = 1 + 2 * i, out0 = in0 + 1;
        int in1 = 1 + 2 * ((i + 1) % ring), out1 = in1 + 1;
        idx.insert(idx.end(), {0, in0, in1, in0, out0, out1, in0, out1, in1});
    }
    SDL_RenderGeometry(r, tex, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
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

}  // namespace

Viewport letterbox(int w, int h) {
    if (w <= 0 || h <= 0) return {};
    float s = std::min(w / kCanvasWidth, h / kCanvasHeight);
    return {s, (w - kCanvasWidth * s) / 2, (h - kCanvasHeight * s) / 2};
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
    executor_ = own_executor();
}

SceneRenderer::~SceneRenderer() { clear_caches(); }

void SceneRenderer::clear_caches() {
    forget_notes();
    for (auto& u : uploads_)
        if (u.texture) SDL_DestroyTexture(u.texture);
    uploads_.clear();
    sprites_.clear();
    spares_.clear();
    texts_.clear();
    masks_.clear();
    atlas_.clear();
    coverages_.clear();
    if (white_) SDL_DestroyTexture(white_);
    white_ = nullptr;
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

void SceneRenderer::uncovered(const SDL_FRect& box, std::vector<SDL_FRect>& out) {
    out.clear();
    const float l = box.x, t = box.y, r = box.x + box.w, b = box.y + box.h;
    if (!(l < r && t < b)) return;
    SDL_Rect area{static_cast<int>(std::floor(l)), static_cast<int>(std::floor(t)), 0, 0};
    area.w = static_cast<int>(std::ceil(r)) - area.x;
    area.h = static_cast<int>(std::ceil(b)) - area.y;
    covering(area, covering_);
    if (covering_.empty()) {
        out.push_back(box);
        return;
    }
    // Bands between the covers' top and bottom edges: across each, a cover hides all of it or
    // none of it. The parts' edges are the box's own or whole pixels, so they meet exactly.
    cuts_.assign({t, b});
    for (const SDL_Rect& o : covering_)
        for (float y : {static_cast<float>(o.y), static_cast<float>(o.y + o.h)})
            if (y > t && y < b) cuts_.push_back(y);
    std::sort(cuts_.begin(), cuts_.end());
    cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
    for (std::size_t i = 0; i + 1 < cuts_.size(); ++i) {
        const float y0 = cuts_[i], y1 = cuts_[i + 1];
        float x = l;
        for (const SDL_Rect& o : covering_) {  // left to right
            if (o.y > y0 || o.y + o.h < y1 || o.x + o.w <= x) continue;
            if (o.x > x) out.push_back({x, y0, std::min(static_cast<float>(o.x), r) - x, y1 - y0});
            x = static_cast<float>(o.x + o.w);
            if (x >= r) break;
        }
        if (x < r) out.push_back({x, y0, r - x, y1 - y0});
    }
    // A part the same width as the one straight above it joins it: fewer, taller quads.
    for (std::size_t i = 0; i < out.size(); ++i)
        for (std::size_t j = i + 1; j < out.size();)
            if (out[j].x == out[i].x && out[j].w == out[i].w && out[j].y == out[i].y + out[i].h) {
                out[i].h += out[j].h;
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
}

void SceneRenderer::fill_cleared(bool occluders_known) {
    if (!pending_clear_) return;
    const std::uint32_t colour = *pending_clear_;
    pending_clear_.reset();
    const int w = target_->w;
    // Every opaque box of the frame lies above the clear.
    order_ = 0;
    if (occluders_known) covering(SDL_Rect{0, 0, w, target_->h}, covering_);
    else covering_.clear();
    // A whole canvas of pixels, shared out like any large fill.
    rows_->rows(0, target_->h, static_cast<std::size_t>(w) * target_->h, 1, [&](int from_y, int to_y) {
        for (int y = from_y; y < to_y; ++y) {
            std::uint32_t* row = target_row(y);
            uncovered_spans(covering_, y, 0, w, [&](int a, int z) { std::fill(row + a, row + z, colour); });
        }
    });
}

void SceneRenderer::draw(const SceneObject& root, const Viewport& vp) {
    ++frame_;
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
    if (target_) fill_cleared(vp.scale > 0);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    run(frame_list_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    evict_unused();
}

void SceneRenderer::adopt_decoded() {
    for (auto& d : decoder_.finished(kAdoptPerFrame)) {
        // One decoded for an output of another size is asked for again when next named.
        if (sprites_.has(d.key) || d.shrink != decoder_.shrink()) continue;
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
    int k = 1;
    while (k < kMaxPictureShrink && px_per_unit * static_cast<float>(2 * k) <= 1.001f) k *= 2;
    if (k == decoder_.shrink()) return;
    decoder_.shrink(k);
    if (!sprites_.empty() || !uploads_.empty()) clear_caches();
}

void SceneRenderer::list_frame(const SceneObject& root, const Viewport& vp) {
    frame_list_.clear();
    order_ = 0;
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
        cmd.order = ++order_;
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
        clip_ = cmd.clip;
        clip_set_ = true;
        order_ = cmd.order;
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

void SceneRenderer::run(const FrameList& list) {
    clip_set_ = false;
    for (const DrawCommand& cmd : list.commands) {
        if (cmd.skip) continue;
        // Siblings mostly share their parent's clip; setting it again would cost a graphics
        // card a state change per object.
        if (!clip_set_ || !SDL_RectEquals(&cmd.clip, &clip_)) {
            SDL_RenderSetClipRect(renderer_, &cmd.clip);
            clip_ = cmd.clip;
            clip_set_ = true;
        }
        order_ = cmd.order;
        switch (cmd.kind) {
        case DrawCommand::Kind::box: executor_->box(cmd.box, cmd.radius, cmd.color); break;
        case DrawCommand::Kind::picture: executor_->picture(*cmd.entry, cmd.box, cmd.radius, cmd.color); break;
        case DrawCommand::Kind::text: executor_->text(*cmd.text, cmd.place, cmd.color); break;
        }
    }
}

void SceneRenderer::fill_rounded_picture(const SDL_FRect& dst, float radius, SDL_Color c, SDL_Texture* texture,
                                         const SDL_Rect* src) {
    fill_rounded(renderer_, dst, radius, c, texture, src);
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

bool SceneRenderer::fill_box_direct(const SDL_FRect& rect, float radius, SDL_Color c) {
    const float ex0 = rect.x, ey0 = rect.y, ex1 = rect.x + rect.w, ey1 = rect.y + rect.h;
    const int x0 = static_cast<int>(std::ceil(ex0)), y0 = static_cast<int>(std::ceil(ey0));
    const int x1 = static_cast<int>(std::floor(ex1)), y1 = static_cast<int>(std::floor(ey1));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return false;
    radius = std::min({radius, w / 2.f, h / 2.f});
    Coverage* cv = nullptr;
    if (radius >= 1 && !(cv = coverages_.get(radius, frame_))) return false;
    const SDL_Rect area = direct_area();
    const int cx0 = area.x, cy0 = area.y, cx1 = area.x + area.w, cy1 = area.y + area.h;
    if (cx0 >= cx1 || cy0 >= cy1) return true;
    const std::uint32_t colour = SDL_MapRGBA(target_->format, c.r, c.g, c.b, 255);
    const Blend full(colour, c.a);
    auto row_at = [&](int y) { return target_row(y); };
    auto alpha_of = [&](unsigned cover) { return (c.a * cover + 127) / 255; };
    auto pixel = [&](std::uint32_t* row, int x, unsigned alpha) {
        if (x >= cx0 && x < cx1 && alpha > 0) row[x] = alpha == 255 ? colour : Blend(colour, alpha).over(row[x]);
    };
    auto span = [&](const Blend& b, std::uint32_t* row, int from, int to) {
        b.span(row, std::max(from, cx0), std::min(to, cx1));
    };
    // What an opaque box drawn later covers is left out: the dim behind a popup is mostly
    // under the popup's panel.
    covering(SDL_Rect{x0, y0, w, h}, covering_);
    auto visible_span = [&](const Blend& b, std::uint32_t* row, int y, int from, int to) {
        uncovered_spans(covering_, y, std::max(from, cx0), std::min(to, cx1), [&](int a, int z) { b.span(row, a, z); });
    };

    const int k = cv ? cv->k : 0;
    const int kl = std::min(k, w / 2), kr = std::min(k, w - kl), kt = std::min(k, h / 2), kb = std::min(k, h - kt);
    const int ry0 = std::max(y0, cy0), ry1 = std::min(y1, cy1);
    const std::size_t pixels = static_cast<std::size_t>(std::max(0, ry1 - ry0)) * (std::min(x1, cx1) - std::max(x0, cx0));
    rows_->rows(ry0, ry1, pixels, 1, [&](int from_y, int to_y) {
        for (int y = from_y; y < to_y; ++y) {
            std::uint32_t* row = row_at(y);
            const int e = y < y0 + kt ? y - y0 : y >= y1 - kb ? y1 - 1 - y : -1;  // corner row, from the edge
            if (e < 0) {
                visible_span(full, row, y, x0, x1);
                continue;
            }
            // The corners mirror one quarter: a column counts from the box's left or right edge.
            const int from = cv->begin[e], to = cv->end[e];
            const std::uint8_t* ramp = cv->ramp.data() + cv->offset[e];
            for (int i = from; i < std::min(to, kl); ++i) pixel(row, x0 + i, alpha_of(ramp[i - from]));
            for (int i = from; i < std::min(to, kr); ++i) pixel(row, x1 - 1 - i, alpha_of(ramp[i - from]));
            visible_span(full, row, y, x0 + std::max(std::min(to, kl), 0), x1 - std::max(std::min(to, kr), 0));
        }
    });
    // The straight edges' partly covered pixels, fainter.
    auto edge_alpha = [&](float cover) { return static_cast<unsigned>(std::lround(c.a * cover)); };
    if (unsigned a = edge_alpha(y0 - ey0); a > 0 && y0 - 1 >= cy0 && y0 - 1 < cy1)
        span(Blend(colour, a), row_at(y0 - 1), x0 + kl, x1 - kr);
    if (unsigned a = edge_alpha(ey1 - y1); a > 0 && y1 >= cy0 && y1 < cy1)
        span(Blend(colour, a), row_at(y1), x0 + kl, x1 - kr);
    const unsigned left = edge_alpha(x0 - ex0), right = edge_alpha(ex1 - x1);
    if (left > 0 || right > 0) {
        for (int y = std::max(y0 + kt, cy0); y < std::min(y1 - kb, cy1); ++y) {
            pixel(row_at(y), x0 - 1, left);
            pixel(row_at(y), x1, right);
        }
    }
    return true;
}

// The box's whole pixels and the parts a rounded box is drawn in: plain rectangles (a full-height
// middle column, two side columns between the corners), pieces of the corner mask, and the straight
// edges' partly covered pixels, fainter. Nothing is drawn twice.
struct SceneRenderer::RoundedParts {
    struct Piece {
        SDL_Rect src, dst;
    };
    struct Rim {
        SDL_Rect r;
        Uint8 a;
    };
    float ex0 = 0, ey0 = 0, ex1 = 0, ey1 = 0;  // the box's edges
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;        // and its whole pixels
    int kl = 0, kr = 0, kt = 0, kb = 0;        // corner pixels each side
    Piece pieces[4 * 128];
    int np = 0;
    // Corners with more pieces than there is room for, copied from the mask whole, first.
    Piece whole[4];
    int nw = 0;
    Rim rims[4];
    int nr = 0;
};

void SceneRenderer::prepare_box(const SDL_FRect& rect, float radius) {
    // Only what drawing the box will need: its corner mask. Boxes drawn straight need none.
    if (target_) return;
    if (float r = drawn_radius(rect, radius); r >= 1) corner_mask(r, whole_w(rect), whole_h(rect));
}

void SceneRenderer::fill_plain(const SDL_FRect& rect, SDL_Color c) {
    // What an opaque box drawn later hides is left out: on a graphics card that has to do
    // without one, each full-window layer costs the present a millisecond or more.
    uncovered(rect, parts_);
    if (parts_.empty()) return;
    if (!software_ && fill_parts_from_white(c)) return;
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    // Opaque fills need no blending, which the software renderer makes several times faster; a
    // graphics card compiles a shader for each blend mode it meets, at a first frame's cost.
    if (c.a == 255 && software_) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderFillRectsF(renderer_, parts_.data(), static_cast<int>(parts_.size()));
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

bool SceneRenderer::fill_parts_from_white(SDL_Color c) {
    // From the atlas's white texels, so that it joins the batch of what is drawn around it;
    // before there is an atlas, from a white texture of its own: a plain fill would be one
    // more shader for the first frame to compile.
    SDL_Texture* white = nullptr;
    SDL_FPoint w{0.5f, 0.5f};
    if (atlas_.usable() && (!atlas_.empty() || atlas_.add_page(frame_))) w = atlas_.white_uv(white = atlas_.first_page());
    else white = white_texture();
    if (!white) return false;
    verts_.clear();
    indices_.clear();
    for (const SDL_FRect& p : parts_) {
        const int base = static_cast<int>(verts_.size());
        const float l = p.x, t = p.y, r = p.x + p.w, b = p.y + p.h;
        verts_.insert(verts_.end(), {{{l, t}, c, w}, {{r, t}, c, w}, {{r, b}, c, w}, {{l, b}, c, w}});
        indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    SDL_SetTextureColorMod(white, 255, 255, 255);
    SDL_SetTextureAlphaMod(white, 255);
    SDL_RenderGeometry(renderer_, white, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
    return true;
}

void SceneRenderer::fill_rounded_box(const SDL_FRect& rect, float radius, SDL_Color c) {
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    // The box's whole pixels, so the pieces meet without seams or double-blended overlaps; the
    // pixels its edges only partly cover are drawn fainter on the straight stretches.
    RoundedParts parts;
    parts.ex0 = rect.x, parts.ey0 = rect.y, parts.ex1 = rect.x + rect.w, parts.ey1 = rect.y + rect.h;
    parts.x0 = static_cast<int>(std::ceil(parts.ex0)), parts.y0 = static_cast<int>(std::ceil(parts.ey0));
    parts.x1 = static_cast<int>(std::floor(parts.ex1)), parts.y1 = static_cast<int>(std::floor(parts.ey1));
    const int w = parts.x1 - parts.x0, h = parts.y1 - parts.y0;
    if (w <= 0 || h <= 0) {
        SDL_RenderFillRectF(renderer_, &rect);
        return;
    }
    radius = std::min({radius, w / 2.f, h / 2.f});
    CornerMask* m = radius >= 1 ? corner_mask(radius, w, h) : nullptr;
    if (!m) {
        fill_rounded(renderer_, rect, radius, c, nullptr);
        return;
    }
    rounded_parts(*m, c.a, parts);
    if (software_) draw_rounded_parts(*m, parts, c);
    else draw_rounded_batch(*m, parts, c);
}

void SceneRenderer::rounded_parts(const CornerMask& m, Uint8 alpha, RoundedParts& p) {
    const int k = m.k, w = p.x1 - p.x0, h = p.y1 - p.y0;
    p.kl = std::min(k, w / 2), p.kr = std::min(k, w - p.kl), p.kt = std::min(k, h / 2), p.kb = std::min(k, h - p.kt);
    fills_.clear();
    if (w - p.kl - p.kr > 0) fills_.push_back({p.x0 + p.kl, p.y0, w - p.kl - p.kr, h});
    if (h - p.kt - p.kb > 0) {
        fills_.push_back({p.x0, p.y0 + p.kt, p.kl, h - p.kt - p.kb});
        fills_.push_back({p.x1 - p.kr, p.y0 + p.kt, p.kr, h - p.kt - p.kb});
    }
    corner_pieces(m, p, false, false, p.kl, p.kt);
    corner_pieces(m, p, true, false, p.kr, p.kt);
    corner_pieces(m, p, false, true, p.kl, p.kb);
    corner_pieces(m, p, true, true, p.kr, p.kb);
    // The inside less what opaque boxes drawn later hide (the background under a popup's panel).
    shown_.clear();
    for (const SDL_Rect& f : fills_) {
        uncovered(SDL_FRect{float(f.x), float(f.y), float(f.w), float(f.h)}, parts_);
        shown_.insert(shown_.end(), parts_.begin(), parts_.end());
    }
    fills_.clear();
    for (const SDL_FRect& s : shown_)
        fills_.push_back({static_cast<int>(s.x), static_cast<int>(s.y), static_cast<int>(s.w), static_cast<int>(s.h)});
    auto rim = [&](SDL_Rect r, float cover) {
        auto a = static_cast<Uint8>(std::lround(alpha * cover));
        if (a > 0 && r.w > 0 && r.h > 0) p.rims[p.nr++] = {r, a};
    };
    rim({p.x0 - 1, p.y0 + p.kt, 1, h - p.kt - p.kb}, p.x0 - p.ex0);
    rim({p.x1, p.y0 + p.kt, 1, h - p.kt - p.kb}, p.ex1 - p.x1);
    rim({p.x0 + p.kl, p.y0 - 1, w - p.kl - p.kr, 1}, p.y0 - p.ey0);
    rim({p.x0 + p.kl, p.y1, w - p.kl - p.kr, 1}, p.ey1 - p.y1);
}

void SceneRenderer::corner_pieces(const CornerMask& m, RoundedParts& p, bool right, bool bottom, int cw, int ch) {
    // Large corners (the background's, a glow's whole disc) would mostly be a slow masked copy of
    // fully covered pixels in software: there they go in bands of rows, plain rectangles where the
    // disc covers the whole pixel and the mask only over the fringe. A graphics card is better
    // served by one copy a corner than by hundreds of small draws.
    const int k = m.k;
    const bool banded = software_ && k >= kBandFromPx;
    const int disc_w = m.quarter ? 2 * k : m.src.w, disc_h = m.quarter ? 2 * k : m.src.h;
    const int cx = right ? p.x1 - cw : p.x0, cy = bottom ? p.y1 - ch : p.y0;
    const int sx = right ? disc_w - cw : 0, sy = bottom ? disc_h - ch : 0;
    auto fringe_of = [&](int row) {  // row within the corner, top down
        int from_edge = bottom ? ch - 1 - row : row;
        return std::min(cw, m.fringe[from_edge]);
    };
    for (int row = 0; row < ch;) {
        int end = ch, widest = cw;  // one piece, unless banded
        if (banded) {
            end = row + 1;
            widest = fringe_of(row);
            while (end < ch && end - row < kMaxBandRows && std::abs(fringe_of(end) - fringe_of(row)) <= kBandSlackPx)
                widest = std::max(widest, fringe_of(end++));
        }
        int bh = end - row;
        if (widest > 0 && p.np < static_cast<int>(std::size(p.pieces))) {
            p.pieces[p.np++] = {{right ? sx + cw - widest : sx, sy + row, widest, bh},
                                {right ? cx + cw - widest : cx, cy + row, widest, bh}};
        } else if (widest > 0) {
            // Out of room for pieces: the rest of this corner in one masked copy.
            p.whole[p.nw++] = {{sx, sy + row, cw, ch - row}, {cx, cy + row, cw, ch - row}};
            return;
        }
        if (cw - widest > 0) fills_.push_back({right ? cx : cx + widest, cy + row, cw - widest, bh});
        row = end;
    }
}

void SceneRenderer::draw_whole_corners(const CornerMask& m, const RoundedParts& p, SDL_Color c) {
    for (int i = 0; i < p.nw; ++i) {
        SDL_SetTextureColorMod(m.texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(m.texture, c.a);
        SDL_RenderCopy(renderer_, m.texture, &p.whole[i].src, &p.whole[i].dst);
    }
}

void SceneRenderer::join_touching(RoundedParts& p) {
    // Pieces that touch, side by side in the disc as on the screen, become one.
    using Piece = RoundedParts::Piece;
    auto join = [](Piece& a, const Piece& b) {
        if (a.src.y == b.src.y && a.src.h == b.src.h && a.dst.y == b.dst.y && a.dst.h == b.dst.h &&
            a.src.x + a.src.w == b.src.x && a.dst.x + a.dst.w == b.dst.x) {
            a.src.w += b.src.w, a.dst.w += b.dst.w;
            return true;
        }
        if (a.src.x == b.src.x && a.src.w == b.src.w && a.dst.x == b.dst.x && a.dst.w == b.dst.w &&
            a.src.y + a.src.h == b.src.y && a.dst.y + a.dst.h == b.dst.y) {
            a.src.h += b.src.h, a.dst.h += b.dst.h;
            return true;
        }
        return false;
    };
    for (bool joined = true; joined;) {
        joined = false;
        for (int i = 0; i < p.np && !joined; ++i)
            for (int j = 0; j < p.np && !joined; ++j)
                if (i != j && join(p.pieces[i], p.pieces[j])) {
                    std::copy(p.pieces + j + 1, p.pieces + p.np, p.pieces + j);
                    --p.np;
                    joined = true;
                }
    }
}

void SceneRenderer::draw_rounded_batch(const CornerMask& m, RoundedParts& p, SDL_Color c) {
    // A graphics card draws the whole box as one batch of textured quads: the corners from the
    // mask, the rest from a texel the disc covers fully, the tint in the vertex colours.
    draw_whole_corners(m, p, c);
    verts_.clear();
    indices_.clear();
    // From a point of the whole 2k x 2k disc to texture coordinates: on the atlas the quarter
    // is mirrored for the other corners (each piece lies within one quarter, so the mapping
    // is linear across it).
    const int k = m.k;
    const float span = 2.f * k;
    const float tex_size = m.shared ? static_cast<float>(kAtlasPagePx) : m.quarter ? static_cast<float>(k) : span;
    auto mask_uv = [&](float mx, float my) {
        float qx = mx, qy = my;
        if (m.quarter) qx = mx <= k ? mx : span - mx, qy = my <= k ? my : span - my;
        return SDL_FPoint{(m.src.x + qx) / tex_size, (m.src.y + qy) / tex_size};
    };
    if (!m.quarter) join_touching(p);
    const SDL_FPoint full = m.shared ? atlas_.white_uv(m.texture) : SDL_FPoint{(k - 0.5f) / tex_size, (k - 0.5f) / tex_size};
    auto quad = [&](const SDL_Rect& d, SDL_FPoint lt, SDL_FPoint rt, SDL_FPoint rb, SDL_FPoint lb, Uint8 alpha) {
        int base = static_cast<int>(verts_.size());
        SDL_Color col{c.r, c.g, c.b, alpha};
        float l = d.x, t = d.y, r = d.x + d.w, b = d.y + d.h;
        verts_.push_back({{l, t}, col, lt});
        verts_.push_back({{r, t}, col, rt});
        verts_.push_back({{r, b}, col, rb});
        verts_.push_back({{l, b}, col, lb});
        indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    for (auto& f : fills_) quad(f, full, full, full, full, c.a);
    for (int i = 0; i < p.nr; ++i) quad(p.rims[i].r, full, full, full, full, p.rims[i].a);
    for (int i = 0; i < p.np; ++i) {
        const SDL_Rect& src = p.pieces[i].src;
        const float x0 = src.x, y0 = src.y, x1 = src.x + src.w, y1 = src.y + src.h;
        quad(p.pieces[i].dst, mask_uv(x0, y0), mask_uv(x1, y0), mask_uv(x1, y1), mask_uv(x0, y1), c.a);
    }
    SDL_SetTextureColorMod(m.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(m.texture, 255);
    SDL_RenderGeometry(renderer_, m.texture, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
}

void SceneRenderer::draw_rounded_parts(const CornerMask& m, const RoundedParts& p, SDL_Color c) {
    draw_whole_corners(m, p, c);
    // Opaque fills need no blending, which the software renderer makes several times faster.
    if (c.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    if (!fills_.empty()) SDL_RenderFillRects(renderer_, fills_.data(), static_cast<int>(fills_.size()));
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    for (int i = 0; i < p.nr; ++i) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, p.rims[i].a);
        SDL_RenderFillRect(renderer_, &p.rims[i].r);
    }
    SDL_SetTextureColorMod(m.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(m.texture, c.a);
    for (int i = 0; i < p.np; ++i) SDL_RenderCopy(renderer_, m.texture, &p.pieces[i].src, &p.pieces[i].dst);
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

SDL_Rect SceneRenderer::direct_area() {
    SDL_RenderFlush(renderer_);
    SDL_Rect area{0, 0, target_->w, target_->h};
    if (clip_set_ && !SDL_IntersectRect(&area, &clip_, &area)) return {0, 0, 0, 0};
    return area;
}

void SceneRenderer::draw_cover(const TextEntry& t, const SDL_Rect& dst, SDL_Color c) {
    SDL_Rect area = direct_area();
    if (!SDL_IntersectRect(&area, &dst, &area)) return;
    const std::uint32_t colour = SDL_MapRGBA(target_->format, c.r, c.g, c.b, 255);
    const std::uint8_t* cover = t.cover.get() + (area.x - dst.x);
    const std::size_t pixels = static_cast<std::size_t>(area.w) * area.h;
    rows_->rows(area.y, area.y + area.h, pixels, RowPool::kCoverCost, [&](int from, int to) {
        for (int y = from; y < to; ++y)
            cover_span(target_row(y) + area.x, cover + static_cast<std::ptrdiff_t>(y - dst.y) * t.w, area.w, colour, c.a);
    });
}

bool SceneRenderer::draw_picture_direct(const SpriteEntry& e, const SDL_FRect& dst, SDL_Color c) {
    const SDL_Surface& s = *e.pixels;
    // Filtering reads two neighbours each way: a picture a pixel wide or high is left to SDL.
    if (s.w < 2 || s.h < 2) return false;
    // Whole pixels as SDL's software renderer takes them: cut towards zero.
    const SDL_Rect d{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w), static_cast<int>(dst.h)};
    if (d.w <= 0 || d.h <= 0) return true;
    SDL_Rect area = direct_area();
    if (!SDL_IntersectRect(&area, &d, &area)) return true;
    // Sampled where the whole picture would be, however much of it the clip shows.
    taps_x_.build(s.w, d.w, area.x - d.x, area.x + area.w - d.x);
    taps_y_.build(s.h, d.h, area.y - d.y, area.y + area.h - d.y);
    const std::uint32_t mod = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    const bool opaque = s.format->format == SDL_PIXELFORMAT_RGB888;
    const std::size_t pixels = static_cast<std::size_t>(area.w) * area.h;
    rows_->rows(area.y, area.y + area.h, pixels, RowPool::kPictureCost, [&](int from, int to) {
        std::vector<std::uint32_t> scratch(static_cast<std::size_t>(s.w) + area.w);
        for (int y = from; y < to; ++y) {
            const int i = y - area.y, above = taps_y_.first[i];
            picture_span(target_row(y) + area.x, area.w, pixel_row(s, above), pixel_row(s, above + 1), taps_y_.weight[i],
                         taps_x_.first.data(), taps_x_.weight.data(), mod, c.a, opaque, scratch.data());
        }
    });
    return true;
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
                if (!sprites_.has(u.decoded.key))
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
            if (!sprites_.has(u.decoded.key)) add_sprite(std::move(u.decoded));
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
        if (sprites_.has(done.decoded.key))
            SDL_DestroyTexture(done.texture);
        else
            keep_sprite(std::move(done.decoded.key), done.texture, {0, 0, s->w, s->h}, false, *done.decoded.surface,
                        done.decoded);
    }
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
    if (clip_set_ && !SDL_IntersectRect(&area, &clip_, &area)) return false;  // left to the clip
    // Only what is drawn later lies on top; occluders are in drawing order.
    for (auto it = occluders.rbegin(); it != occluders.rend() && it->order > order_; ++it) {
        const SDL_Rect& o = it->rect;
        if (o.x <= area.x && o.y <= area.y && o.x + o.w >= area.x + area.w && o.y + o.h >= area.y + area.h) return true;
    }
    return false;
}

void SceneRenderer::covering(const SDL_Rect& area, std::vector<SDL_Rect>& out) const {
    out.clear();
    const std::vector<Occluder>& occluders = frame_list_.occluders;
    for (auto it = occluders.rbegin(); it != occluders.rend() && it->order > order_; ++it) {
        SDL_Rect part;
        if (SDL_IntersectRect(&it->rect, &area, &part)) out.push_back(part);
    }
    std::sort(out.begin(), out.end(), [](const SDL_Rect& a, const SDL_Rect& b) { return a.x < b.x; });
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
    sprites_.drop_made_without_atlas(kAtlasSpritePx);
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
