// The renderer's two ways of running a frame list: the drawing itself, through SDL or into pixels
// of ours.
#include "platform/sdl/frame_executors.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform::sdl {

namespace {

// Corners this large are drawn in bands of rows; a band grows while its fringe stays within the slack.
constexpr int kBandFromPx = 16;
constexpr int kMaxBandRows = 64;
constexpr int kBandSlackPx = 6;

// A rounded rectangle as a triangle fan, with a one-pixel fading rim so the corners look smooth.
// With a texture, it is mapped over the whole rectangle and tinted by `c`. Plain colour boxes take
// the cheaper path of CardExecutor::fill_plain and fill_rounded_box; this one is for rounded sprites.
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

}  // namespace

void DrawContext::covering(const SDL_Rect& area, std::vector<SDL_Rect>& out) const {
    out.clear();
    const std::vector<Occluder>& later = *occluders;
    for (auto it = later.rbegin(); it != later.rend() && it->order > order; ++it) {
        SDL_Rect part;
        if (SDL_IntersectRect(&it->rect, &area, &part)) out.push_back(part);
    }
    std::sort(out.begin(), out.end(), [](const SDL_Rect& a, const SDL_Rect& b) { return a.x < b.x; });
}

void DrawContext::uncovered(const SDL_FRect& box, std::vector<SDL_FRect>& out) {
    out.clear();
    const float l = box.x, t = box.y, r = box.x + box.w, b = box.y + box.h;
    if (!(l < r && t < b)) return;
    SDL_Rect area{static_cast<int>(std::floor(l)), static_cast<int>(std::floor(t)), 0, 0};
    area.w = static_cast<int>(std::ceil(r)) - area.x;
    area.h = static_cast<int>(std::ceil(b)) - area.y;
    covering(area, covers);
    if (covers.empty()) {
        out.push_back(box);
        return;
    }
    // Bands between the covers' top and bottom edges: across each, a cover hides all of it or
    // none of it. The parts' edges are the box's own or whole pixels, so they meet exactly.
    cuts_.assign({t, b});
    for (const SDL_Rect& o : covers)
        for (float y : {static_cast<float>(o.y), static_cast<float>(o.y + o.h)})
            if (y > t && y < b) cuts_.push_back(y);
    std::sort(cuts_.begin(), cuts_.end());
    cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
    for (std::size_t i = 0; i + 1 < cuts_.size(); ++i) {
        const float y0 = cuts_[i], y1 = cuts_[i + 1];
        float x = l;
        for (const SDL_Rect& o : covers) {  // left to right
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


void CardExecutor::box(const SDL_FRect& rect, float radius, SDL_Color c) {
    if (radius < 1) fill_plain(rect, c);
    else fill_rounded_box(rect, radius, c);
}

void CardExecutor::picture(SpriteEntry& e, const SDL_FRect& dst, float radius, SDL_Color c) {
    if (!e.texture) {
        // Rounded pictures are SDL's to draw; a target of ours kept only the pixels until now.
        e.texture = SDL_CreateTextureFromSurface(ctx_.renderer, e.pixels.get());
        if (!e.texture) return;
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeLinear);
    }
    fill_rounded(ctx_.renderer, dst, radius, c, e.texture, &e.src);
}

void CardExecutor::text(const TextEntry& t, const SDL_Rect& dst, SDL_Color c) {
    SDL_SetTextureColorMod(t.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t.texture, c.a);
    SDL_RenderCopy(ctx_.renderer, t.texture, &t.src, &dst);
}

void DirectExecutor::box(const SDL_FRect& rect, float radius, SDL_Color c) {
    if (!fill_box_direct(rect, radius, c)) card_.box(rect, radius, c);
}

void DirectExecutor::picture(SpriteEntry& e, const SDL_FRect& dst, float radius, SDL_Color c) {
    if (e.pixels && !(std::min({radius, dst.w / 2, dst.h / 2}) >= 1) && draw_picture_direct(e, dst, c)) return;
    card_.picture(e, dst, radius, c);
}

void DirectExecutor::text(const TextEntry& t, const SDL_Rect& dst, SDL_Color c) {
    if (t.cover) draw_cover(t, dst, c);
    else card_.text(t, dst, c);
}

// The box's whole pixels and the parts a rounded box is drawn in: plain rectangles (a full-height
// middle column, two side columns between the corners), pieces of the corner mask, and the straight
// edges' partly covered pixels, fainter. Nothing is drawn twice.
struct CardExecutor::RoundedParts {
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

void CardExecutor::fill_plain(const SDL_FRect& rect, SDL_Color c) {
    // What an opaque box drawn later hides is left out: on a graphics card that has to do
    // without one, each full-window layer costs the present a millisecond or more.
    ctx_.uncovered(rect, parts_);
    if (parts_.empty()) return;
    if (!ctx_.software && fill_parts_from_white(c)) return;
    SDL_SetRenderDrawColor(ctx_.renderer, c.r, c.g, c.b, c.a);
    // Opaque fills need no blending, which the software renderer makes several times faster; a
    // graphics card compiles a shader for each blend mode it meets, at a first frame's cost.
    if (c.a == 255 && ctx_.software) SDL_SetRenderDrawBlendMode(ctx_.renderer, SDL_BLENDMODE_NONE);
    SDL_RenderFillRectsF(ctx_.renderer, parts_.data(), static_cast<int>(parts_.size()));
    SDL_SetRenderDrawBlendMode(ctx_.renderer, SDL_BLENDMODE_BLEND);
}

bool CardExecutor::fill_parts_from_white(SDL_Color c) {
    // From the atlas's white texels, so that it joins the batch of what is drawn around it;
    // before there is an atlas, from a white texture of its own: a plain fill would be one
    // more shader for the first frame to compile.
    SDL_Texture* white = nullptr;
    SDL_FPoint w{0.5f, 0.5f};
    TextureAtlas& atlas = *ctx_.atlas;
    if (atlas.usable() && (!atlas.empty() || atlas.add_page(ctx_.frame))) w = atlas.white_uv(white = atlas.first_page());
    else white = ctx_.supplies->white_texture();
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
    SDL_RenderGeometry(ctx_.renderer, white, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
    return true;
}

void CardExecutor::fill_rounded_box(const SDL_FRect& rect, float radius, SDL_Color c) {
    SDL_SetRenderDrawColor(ctx_.renderer, c.r, c.g, c.b, c.a);
    // The box's whole pixels, so the pieces meet without seams or double-blended overlaps; the
    // pixels its edges only partly cover are drawn fainter on the straight stretches.
    RoundedParts parts;
    parts.ex0 = rect.x, parts.ey0 = rect.y, parts.ex1 = rect.x + rect.w, parts.ey1 = rect.y + rect.h;
    parts.x0 = static_cast<int>(std::ceil(parts.ex0)), parts.y0 = static_cast<int>(std::ceil(parts.ey0));
    parts.x1 = static_cast<int>(std::floor(parts.ex1)), parts.y1 = static_cast<int>(std::floor(parts.ey1));
    const int w = parts.x1 - parts.x0, h = parts.y1 - parts.y0;
    if (w <= 0 || h <= 0) {
        SDL_RenderFillRectF(ctx_.renderer, &rect);
        return;
    }
    radius = std::min({radius, w / 2.f, h / 2.f});
    CornerMask* m = radius >= 1 ? ctx_.supplies->corner_mask(radius, w, h) : nullptr;
    if (!m) {
        fill_rounded(ctx_.renderer, rect, radius, c, nullptr);
        return;
    }
    rounded_parts(*m, c.a, parts);
    if (ctx_.software) draw_rounded_parts(*m, parts, c);
    else draw_rounded_batch(*m, parts, c);
}

void CardExecutor::rounded_parts(const CornerMask& m, Uint8 alpha, RoundedParts& p) {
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
        ctx_.uncovered(SDL_FRect{float(f.x), float(f.y), float(f.w), float(f.h)}, parts_);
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

void CardExecutor::corner_pieces(const CornerMask& m, RoundedParts& p, bool right, bool bottom, int cw, int ch) {
    // Large corners (the background's, a glow's whole disc) would mostly be a slow masked copy of
    // fully covered pixels in software: there they go in bands of rows, plain rectangles where the
    // disc covers the whole pixel and the mask only over the fringe. A graphics card is better
    // served by one copy a corner than by hundreds of small draws.
    const int k = m.k;
    const bool banded = ctx_.software && k >= kBandFromPx;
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

void CardExecutor::draw_whole_corners(const CornerMask& m, const RoundedParts& p, SDL_Color c) {
    for (int i = 0; i < p.nw; ++i) {
        SDL_SetTextureColorMod(m.texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(m.texture, c.a);
        SDL_RenderCopy(ctx_.renderer, m.texture, &p.whole[i].src, &p.whole[i].dst);
    }
}

void CardExecutor::join_touching(RoundedParts& p) {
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

void CardExecutor::draw_rounded_batch(const CornerMask& m, RoundedParts& p, SDL_Color c) {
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
    const SDL_FPoint full =
        m.shared ? ctx_.atlas->white_uv(m.texture) : SDL_FPoint{(k - 0.5f) / tex_size, (k - 0.5f) / tex_size};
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
    SDL_RenderGeometry(ctx_.renderer, m.texture, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
}

void CardExecutor::draw_rounded_parts(const CornerMask& m, const RoundedParts& p, SDL_Color c) {
    draw_whole_corners(m, p, c);
    // Opaque fills need no blending, which the software renderer makes several times faster.
    if (c.a == 255) SDL_SetRenderDrawBlendMode(ctx_.renderer, SDL_BLENDMODE_NONE);
    if (!fills_.empty()) SDL_RenderFillRects(ctx_.renderer, fills_.data(), static_cast<int>(fills_.size()));
    SDL_SetRenderDrawBlendMode(ctx_.renderer, SDL_BLENDMODE_BLEND);
    for (int i = 0; i < p.nr; ++i) {
        SDL_SetRenderDrawColor(ctx_.renderer, c.r, c.g, c.b, p.rims[i].a);
        SDL_RenderFillRect(ctx_.renderer, &p.rims[i].r);
    }
    SDL_SetTextureColorMod(m.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(m.texture, c.a);
    for (int i = 0; i < p.np; ++i) SDL_RenderCopy(ctx_.renderer, m.texture, &p.pieces[i].src, &p.pieces[i].dst);
}

bool DirectExecutor::fill_box_direct(const SDL_FRect& rect, float radius, SDL_Color c) {
    const float ex0 = rect.x, ey0 = rect.y, ex1 = rect.x + rect.w, ey1 = rect.y + rect.h;
    const int x0 = static_cast<int>(std::ceil(ex0)), y0 = static_cast<int>(std::ceil(ey0));
    const int x1 = static_cast<int>(std::floor(ex1)), y1 = static_cast<int>(std::floor(ey1));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return false;
    radius = std::min({radius, w / 2.f, h / 2.f});
    Coverage* cv = nullptr;
    if (radius >= 1 && !(cv = ctx_.coverages->get(radius, ctx_.frame))) return false;
    const SDL_Rect area = direct_area();
    const int cx0 = area.x, cy0 = area.y, cx1 = area.x + area.w, cy1 = area.y + area.h;
    if (cx0 >= cx1 || cy0 >= cy1) return true;
    const std::uint32_t colour = SDL_MapRGBA(ctx_.target->format, c.r, c.g, c.b, 255);
    const Blend full(colour, c.a);
    auto row_at = [&](int y) { return ctx_.row(y); };
    auto alpha_of = [&](unsigned cover) { return (c.a * cover + 127) / 255; };
    auto pixel = [&](std::uint32_t* row, int x, unsigned alpha) {
        if (x >= cx0 && x < cx1 && alpha > 0) row[x] = alpha == 255 ? colour : Blend(colour, alpha).over(row[x]);
    };
    // What an opaque box drawn later covers is left out: the dim behind a popup is mostly
    // under the popup's panel.
    ctx_.covering(SDL_Rect{x0, y0, w, h}, ctx_.covers);
    auto visible_span = [&](const Blend& b, std::uint32_t* row, int y, int from, int to) {
        uncovered_spans(ctx_.covers, y, std::max(from, cx0), std::min(to, cx1),
                        [&](int a, int z) { b.span(row, a, z); });
    };

    const int k = cv ? cv->k : 0;
    const int kl = std::min(k, w / 2), kr = std::min(k, w - kl), kt = std::min(k, h / 2), kb = std::min(k, h - kt);
    const int ry0 = std::max(y0, cy0), ry1 = std::min(y1, cy1);
    const std::size_t pixels = static_cast<std::size_t>(std::max(0, ry1 - ry0)) * (std::min(x1, cx1) - std::max(x0, cx0));
    ctx_.rows->rows(ry0, ry1, pixels, 1, [&](int from_y, int to_y) {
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
    edge_rims(rect, area, colour, c.a, kl, kr, kt, kb);
    return true;
}

void DirectExecutor::edge_rims(const SDL_FRect& rect, const SDL_Rect& area, std::uint32_t colour, Uint8 alpha, int kl,
                               int kr, int kt, int kb) {
    const float ex0 = rect.x, ey0 = rect.y, ex1 = rect.x + rect.w, ey1 = rect.y + rect.h;
    const int x0 = static_cast<int>(std::ceil(ex0)), y0 = static_cast<int>(std::ceil(ey0));
    const int x1 = static_cast<int>(std::floor(ex1)), y1 = static_cast<int>(std::floor(ey1));
    const int cx0 = area.x, cy0 = area.y, cx1 = area.x + area.w, cy1 = area.y + area.h;
    auto edge_alpha = [&](float cover) { return static_cast<unsigned>(std::lround(alpha * cover)); };
    auto span = [&](unsigned a, int y) {
        Blend(colour, a).span(ctx_.row(y), std::max(x0 + kl, cx0), std::min(x1 - kr, cx1));
    };
    if (unsigned a = edge_alpha(y0 - ey0); a > 0 && y0 - 1 >= cy0 && y0 - 1 < cy1) span(a, y0 - 1);
    if (unsigned a = edge_alpha(ey1 - y1); a > 0 && y1 >= cy0 && y1 < cy1) span(a, y1);
    const unsigned left = edge_alpha(x0 - ex0), right = edge_alpha(ex1 - x1);
    if (left == 0 && right == 0) return;
    for (int y = std::max(y0 + kt, cy0); y < std::min(y1 - kb, cy1); ++y)
        for (auto [x, a] : {std::pair{x0 - 1, left}, std::pair{x1, right}}) {
            std::uint32_t* row = ctx_.row(y);
            if (x >= cx0 && x < cx1 && a > 0) row[x] = a == 255 ? colour : Blend(colour, a).over(row[x]);
        }
}

SDL_Rect DirectExecutor::direct_area() {
    SDL_RenderFlush(ctx_.renderer);
    SDL_Rect area{0, 0, ctx_.target->w, ctx_.target->h};
    if (ctx_.clip_set && !SDL_IntersectRect(&area, &ctx_.clip, &area)) return {0, 0, 0, 0};
    return area;
}

void DirectExecutor::draw_cover(const TextEntry& t, const SDL_Rect& dst, SDL_Color c) {
    SDL_Rect area = direct_area();
    if (!SDL_IntersectRect(&area, &dst, &area)) return;
    const std::uint32_t colour = SDL_MapRGBA(ctx_.target->format, c.r, c.g, c.b, 255);
    const std::uint8_t* cover = t.cover.get() + (area.x - dst.x);
    const std::size_t pixels = static_cast<std::size_t>(area.w) * area.h;
    ctx_.rows->rows(area.y, area.y + area.h, pixels, RowPool::kCoverCost, [&](int from, int to) {
        for (int y = from; y < to; ++y)
            cover_span(ctx_.row(y) + area.x, cover + static_cast<std::ptrdiff_t>(y - dst.y) * t.w, area.w, colour, c.a);
    });
}

bool DirectExecutor::draw_picture_direct(const SpriteEntry& e, const SDL_FRect& dst, SDL_Color c) {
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
    ctx_.rows->rows(area.y, area.y + area.h, pixels, RowPool::kPictureCost, [&](int from, int to) {
        std::vector<std::uint32_t> scratch(static_cast<std::size_t>(s.w) + area.w);
        for (int y = from; y < to; ++y) {
            const int i = y - area.y, above = taps_y_.first[i];
            picture_span(ctx_.row(y) + area.x, area.w, pixel_row(s, above), pixel_row(s, above + 1), taps_y_.weight[i],
                         taps_x_.first.data(), taps_x_.weight.data(), mod, c.a, opaque, scratch.data());
        }
    });
    return true;
}

}  // namespace platform::sdl
