// The renderer's two ways of running a frame list, and the little they draw with: the output, the
// caches they read, the occluders of the frame and scratch kept between draws (DrawContext).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/corner_coverage.h"
#include "platform/sdl/corner_masks.h"
#include "platform/sdl/direct_draw.h"
#include "platform/sdl/frame_executor.h"
#include "platform/sdl/frame_list.h"
#include "platform/sdl/texture_atlas.h"

namespace platform::sdl {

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

// What the renderer makes on demand while a frame draws: corner masks go on the atlas, which may
// drop texts and pictures to make room, so only the renderer can make them.
class DrawSupplies {
public:
    // The mask of a radius, for a box `w` x `h` whole pixels (0: as large as the disc, or more).
    virtual CornerMask* corner_mask(float radius, int w, int h) = 0;
    // One white texel, for fills before the atlas is made.
    virtual SDL_Texture* white_texture() = 0;

protected:
    ~DrawSupplies() = default;
};

// What the executors draw with. The renderer owns it, sets the output once and the frame, the
// clip and the order of the command as it runs the list.
struct DrawContext {
    SDL_Renderer* renderer = nullptr;
    bool software = false;          // SDL's own pixel renderer
    SDL_Surface* target = nullptr;  // pixels of ours, when they may be written directly
    RowPool* rows = nullptr;        // shares large direct draws out, with a target
    TextureAtlas* atlas = nullptr;
    CornerCoverages* coverages = nullptr;  // of corners drawn straight into pixels
    DrawSupplies* supplies = nullptr;
    const std::vector<Occluder>* occluders = nullptr;  // of this frame
    std::uint64_t frame = 0;
    SDL_Rect clip{};  // of the command being resolved or drawn
    bool clip_set = false;
    int order = 0;  // of the object being listed, resolved or drawn
    std::vector<SDL_Rect> covers;  // scratch of uncovered and of direct fills

    std::uint32_t* row(int y) const { return pixel_row(*target, y); }
    // The parts of `area` that opaque boxes drawn later cover, left to right.
    void covering(const SDL_Rect& area, std::vector<SDL_Rect>& out) const;
    // The parts of `box` that no opaque box drawn later covers, in bands from the top, into
    // `out`: `box` itself when nothing does, nothing when it is wholly covered.
    void uncovered(const SDL_FRect& box, std::vector<SDL_FRect>& out);

private:
    std::vector<float> cuts_;  // scratch of uncovered
};

// Runs the list through SDL's renderer: batched geometry on a graphics card, SDL's own calls in
// software.
class CardExecutor final : public FrameExecutor {
public:
    explicit CardExecutor(DrawContext& ctx) : ctx_(ctx) {}
    void box(const SDL_FRect& rect, float radius, SDL_Color c) override;
    void picture(SpriteEntry& e, const SDL_FRect& dst, float radius, SDL_Color c) override;
    void text(const TextEntry& t, const SDL_Rect& dst, SDL_Color c) override;

private:
    // A box with square corners, less what opaque boxes drawn later cover.
    void fill_plain(const SDL_FRect& rect, SDL_Color c);
    // Those parts (`parts_`) in one batch from white texels; false with no white texture.
    bool fill_parts_from_white(SDL_Color c);
    // Rounded ones draw their inside as rectangles and their corners from a mask.
    void fill_rounded_box(const SDL_FRect& rect, float radius, SDL_Color c);
    struct RoundedParts;
    // Cuts the rounded box in `p` (its edges and whole pixels set) into rectangles (`fills_`),
    // pieces of the mask and rims.
    void rounded_parts(const CornerMask& m, Uint8 alpha, RoundedParts& p);
    // One corner's pieces: on SDL's software renderer large corners go in bands of rows.
    void corner_pieces(const CornerMask& m, RoundedParts& p, bool right, bool bottom, int cw, int ch);
    static void join_touching(RoundedParts& p);
    // The parts as a graphics card takes them, one batch of textured quads.
    void draw_rounded_batch(const CornerMask& m, RoundedParts& p, SDL_Color c);
    // The parts as SDL's software renderer takes them: fills, rims and masked copies.
    void draw_rounded_parts(const CornerMask& m, const RoundedParts& p, SDL_Color c);
    void draw_whole_corners(const CornerMask& m, const RoundedParts& p, SDL_Color c);

    DrawContext& ctx_;
    std::vector<SDL_Rect> fills_;           // scratch of rounded_parts: the inside
    std::vector<SDL_FRect> parts_, shown_;  // scratch of fill_plain and rounded_parts: what occluders leave
    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;
};

// Runs the list straight into the pixels of a target of ours, leaving to SDL only what it does not
// draw itself (rounded pictures, boxes too small to have whole pixels).
class DirectExecutor final : public FrameExecutor {
public:
    explicit DirectExecutor(DrawContext& ctx) : ctx_(ctx), card_(ctx) {}
    void box(const SDL_FRect& rect, float radius, SDL_Color c) override;
    void picture(SpriteEntry& e, const SDL_FRect& dst, float radius, SDL_Color c) override;
    void text(const TextEntry& t, const SDL_Rect& dst, SDL_Color c) override;

private:
    // A colour box straight into the target's pixels; false where it leaves the box to SDL.
    bool fill_box_direct(const SDL_FRect& rect, float radius, SDL_Color c);
    // Its straight edges' partly covered pixels, fainter, within `area`; `k*`: its corner pixels
    // each side, which the edges stop short of.
    void edge_rims(const SDL_FRect& rect, const SDL_Rect& area, std::uint32_t colour, Uint8 alpha, int kl, int kr,
                   int kt, int kb);
    // Text and pictures straight into the target's pixels, as SDL's copy would draw them.
    void draw_cover(const TextEntry& t, const SDL_Rect& dst, SDL_Color c);
    bool draw_picture_direct(const SpriteEntry& e, const SDL_FRect& dst, SDL_Color c);
    // The part of the target that drawing may change now: the clip within the surface. Flushes what
    // SDL has queued, which lies under what is about to be drawn.
    SDL_Rect direct_area();

    DrawContext& ctx_;
    CardExecutor card_;
    Taps taps_x_, taps_y_;  // scratch of draw_picture_direct
};

}  // namespace platform::sdl
