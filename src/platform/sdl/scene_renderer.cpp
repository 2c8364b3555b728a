// Scene drawing with SDL: sprites, colour boxes, rounded boxes and cached text.
#include "platform/sdl/scene_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <vector>

namespace platform::sdl {

namespace {

constexpr const char* kFontFiles[2] = {"fonts/NotoSans-Regular.ttf", "fonts/NotoSans-Bold.ttf"};
// Text and fonts not drawn for this many frames are dropped; a screen left for a few seconds frees its text.
constexpr std::uint64_t kKeepFrames = 180;
// Beyond this much text texture memory, anything not drawn this very frame goes (e.g. during a zoom animation).
constexpr std::size_t kTextBudgetBytes = 48u << 20;
constexpr int kMaxFontPx = 1024;
// Far beyond any screen, yet small enough that sums of such pixel values still fit an int. Boxes
// past it are not drawn and clips are clamped to it, so no float reaches an int conversion unchecked.
constexpr float kMaxPixels = 1 << 24;

Uint8 to_byte(float v) { return v > 0 ? static_cast<Uint8>(std::lround(std::min(v, 1.f) * 255)) : 0; }

// NaN lands off the screen too.
int clamped_pixel(float v) {
    if (!(v > -kMaxPixels)) return -static_cast<int>(kMaxPixels);
    return static_cast<int>(std::lround(std::min(v, kMaxPixels)));
}

bool drawable(const SDL_FRect& b) {
    auto within = [](float v) { return std::abs(v) <= kMaxPixels; };  // false for NaN
    return within(b.x) && within(b.y) && within(b.w) && within(b.h);
}

SDL_Color to_sdl(const Color& c) { return {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)}; }

SDL_FRect fit_aspect(const SDL_FRect& box, int tex_w, int tex_h) {
    if (tex_w <= 0 || tex_h <= 0) return box;
    float s = std::min(box.w / tex_w, box.h / tex_h);
    float w = tex_w * s, h = tex_h * s;
    return {box.x + (box.w - w) / 2, box.y + (box.h - h) / 2, w, h};
}

// A rounded rectangle as a triangle fan, with a one-pixel fading rim so the corners look smooth.
// With a texture, it is mapped over the whole rectangle and tinted by `c`.
void fill_rounded(SDL_Renderer* r, const SDL_FRect& rect, float radius, SDL_Color c, SDL_Texture* tex) {
    radius = std::min({radius, rect.w / 2, rect.h / 2});
    if (!(radius >= 1)) {  // also a radius that is not a number
        if (tex) {
            SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(tex, c.a);
            SDL_RenderCopyF(r, tex, nullptr, &rect);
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
    auto uv = [&](float x, float y) {
        return SDL_FPoint{std::clamp((x - rect.x) / rect.w, 0.f, 1.f), std::clamp((y - rect.y) / rect.h, 0.f, 1.f)};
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
        if ((IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & IMG_INIT_PNG) == 0)
            failure = std::string("image loading unavailable: ") + IMG_GetError();
        else if (TTF_Init() != 0)
            failure = std::string("font rendering unavailable: ") + TTF_GetError();
    });
    if (!failure.empty()) error = failure;
    return failure.empty();
}

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, Assets assets)
    : renderer_(renderer), assets_(std::move(assets)) {}

SceneRenderer::~SceneRenderer() {
    clear_caches();
    for (auto& [key, f] : fonts_) TTF_CloseFont(f.font);
}

void SceneRenderer::clear_caches() {
    for (auto& [path, t] : sprites_)
        if (t) SDL_DestroyTexture(t);
    sprites_.clear();
    for (auto& [key, t] : texts_) SDL_DestroyTexture(t.texture);
    texts_.clear();
}

void SceneRenderer::draw(const SceneObject& root, const Viewport& vp) {
    ++frame_;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    if (vp.scale > 0) draw_object(root, vp);
    SDL_RenderSetClipRect(renderer_, nullptr);
    evict_unused();
}

void SceneRenderer::draw_object(const SceneObject& o, const Viewport& vp) {
    if (!o.active_self()) return;  // parents were checked on the way down
    const Box& c = o.canvas_clip;
    Vec2 c0 = vp.to_pixels({c.x, c.y}), c1 = vp.to_pixels({c.x + c.w, c.y + c.h});
    SDL_Rect clip{clamped_pixel(c0.x), clamped_pixel(c0.y), 0, 0};
    clip.w = clamped_pixel(c1.x) - clip.x;
    clip.h = clamped_pixel(c1.y) - clip.y;
    // Children are clipped at least as tightly as their parent, so an empty clip hides the whole branch.
    if (clip.w <= 0 || clip.h <= 0) return;

    Vec2 size = o.rect_size();
    const Box& b = o.canvas_box;
    Vec2 p = vp.to_pixels({b.x, b.y});
    SDL_FRect box{p.x, p.y, b.w * vp.scale, b.h * vp.scale};
    if ((o.image || o.label) && size.x >= 0 && size.y >= 0 && o.canvas_scale > 0 && drawable(box)) {
        SDL_Rect ibox{static_cast<int>(std::floor(box.x)), static_cast<int>(std::floor(box.y)),
                      static_cast<int>(std::ceil(box.w)) + 1, static_cast<int>(std::ceil(box.h)) + 1};
        SDL_RenderSetClipRect(renderer_, &clip);
        float px_per_unit = o.canvas_scale * vp.scale;
        // Text may overflow its box, so only images are culled by their box.
        if (o.image && SDL_HasIntersection(&clip, &ibox)) draw_image(o, box, px_per_unit);
        if (o.label) draw_label(o, box, px_per_unit);
    }
    for (auto& child : o.children()) draw_object(*child, vp);
}

void SceneRenderer::draw_image(const SceneObject& o, const SDL_FRect& box, float px_per_unit) {
    const Image& img = *o.image;
    SDL_Color col = to_sdl(img.color);
    float radius = img.corner_radius * px_per_unit;
    if (img.sprite.empty()) {
        if (col.a == 0) return;
        fill_rounded(renderer_, box, radius, col, nullptr);
        return;
    }
    SDL_Texture* tex = sprite(img.sprite);
    if (!tex) {
        // Shows a broken reference loudly; the scene loader should have caught it.
        fill_rounded(renderer_, box, 0, {255, 0, 255, 255}, nullptr);
        return;
    }
    if (col.a == 0) return;
    SDL_FRect dst = box;
    if (img.preserve_aspect) {
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        dst = fit_aspect(box, tw, th);
    }
    fill_rounded(renderer_, dst, radius, col, tex);
}

void SceneRenderer::draw_label(const SceneObject& o, const SDL_FRect& box, float px_per_unit) {
    const Label& label = *o.label;
    SDL_Color col = to_sdl(label.color);
    if (label.text.empty() || col.a == 0) return;
    float size = label.font_size * px_per_unit;
    if (!(size >= 0.5f)) return;  // also a size that is not a number
    int px = static_cast<int>(std::lround(std::min(size, float(kMaxFontPx))));
    int wrap_px = label.wrap ? std::max(1, static_cast<int>(std::floor(box.w))) : 0;
    TextEntry* t = text(label, px, wrap_px);
    if (!t) return;
    float hx = label.align == HAlign::Left ? 0 : label.align == HAlign::Centre ? 0.5f : 1;
    float vy = label.valign == VAlign::Top ? 0 : label.valign == VAlign::Middle ? 0.5f : 1;
    // Whole pixels keep glyphs crisp.
    SDL_Rect dst{static_cast<int>(std::lround(box.x + (box.w - t->w) * hx)),
                 static_cast<int>(std::lround(box.y + (box.h - t->h) * vy)), t->w, t->h};
    SDL_SetTextureColorMod(t->texture, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(t->texture, col.a);
    SDL_RenderCopy(renderer_, t->texture, nullptr, &dst);
}

SDL_Texture* SceneRenderer::sprite(const std::string& path) {
    auto it = sprites_.find(path);
    if (it != sprites_.end()) return it->second;
    SDL_Texture* tex = nullptr;
    auto full = assets_.resolve(path);
    if (!full) {
        std::fprintf(stderr, "geoquiz: sprite '%s' is not in the assets folder\n", path.c_str());
    } else if (SDL_Surface* s = IMG_Load(full->string().c_str())) {
        tex = SDL_CreateTextureFromSurface(renderer_, s);
        SDL_FreeSurface(s);
    }
    if (tex) {
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    } else if (full) {
        std::fprintf(stderr, "geoquiz: cannot load sprite '%s': %s\n", path.c_str(), SDL_GetError());
    }
    sprites_.emplace(path, tex);
    return tex;
}

TTF_Font* SceneRenderer::font(bool bold, int px) {
    auto key = std::make_pair(bold, px);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) {
        it->second.last_used = frame_;
        return it->second.font;
    }
    int style = bold ? 1 : 0;
    if (!font_tried_[style]) {
        font_tried_[style] = true;
        std::string error;
        if (ensure_media_libraries(error)) {
            if (auto data = assets_.read_file(kFontFiles[style])) font_data_[style] = std::move(*data);
        }
        if (font_data_[style].empty())
            std::fprintf(stderr, "geoquiz: cannot load font '%s'%s%s\n", kFontFiles[style], error.empty() ? "" : ": ",
                         error.c_str());
    }
    if (font_data_[style].empty()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(font_data_[style].data(), static_cast<int>(font_data_[style].size()));
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
    if (!f) return nullptr;
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    fonts_[key] = {f, frame_};
    return f;
}

SceneRenderer::TextEntry* SceneRenderer::text(const Label& label, int px, int wrap_px) {
    // Drawn white and tinted when copied, so a colour fade reuses the same texture.
    std::string key = label.text;
    key += '\0';
    key += std::to_string(px) + '/' + std::to_string(wrap_px) + '/' + (label.bold ? 'b' : 'r') +
           static_cast<char>('0' + static_cast<int>(label.align));
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        it->second.last_used = frame_;
        return &it->second;
    }
    if (reported_.count(key)) return nullptr;
    TTF_Font* f = font(label.bold, px);
    if (!f) return nullptr;
    TTF_SetFontWrappedAlign(f, label.align == HAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
                               : label.align == HAlign::Centre ? TTF_WRAPPED_ALIGN_CENTER
                                                               : TTF_WRAPPED_ALIGN_RIGHT);
    // A zero wrap length still breaks lines at newlines.
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, label.text.c_str(), {255, 255, 255, 255}, wrap_px);
    SDL_Texture* tex = s ? SDL_CreateTextureFromSurface(renderer_, s) : nullptr;
    if (!tex) {
        if (s) SDL_FreeSurface(s);
        // Remembered so a bad string is neither retried nor reported every frame.
        reported_.insert(key);
        std::fprintf(stderr, "geoquiz: cannot render text '%s': %s\n", label.text.c_str(), TTF_GetError());
        return nullptr;
    }
    TextEntry e{tex, s->w, s->h, frame_};
    SDL_FreeSurface(s);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    return &texts_.emplace(std::move(key), e).first->second;
}

void SceneRenderer::evict_unused() {
    std::size_t bytes = 0;
    for (auto& [key, t] : texts_) bytes += static_cast<std::size_t>(t.w) * t.h * 4;
    std::uint64_t keep_after = frame_ > kKeepFrames ? frame_ - kKeepFrames : 0;
    if (bytes > kTextBudgetBytes) keep_after = frame_ - 1;
    std::erase_if(texts_, [&](auto& kv) {
        if (kv.second.last_used > keep_after) return false;
        SDL_DestroyTexture(kv.second.texture);
        return true;
    });
    std::erase_if(fonts_, [&](auto& kv) {
        if (kv.second.last_used > keep_after) return false;
        TTF_CloseFont(kv.second.font);
        return true;
    });
}

}  // namespace platform::sdl
