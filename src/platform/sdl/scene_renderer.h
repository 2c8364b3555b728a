// Draws a laid-out scene tree with an SDL renderer; the window and the PNG snapshot share it.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/sdl/corner_coverage.h"
#include "platform/sdl/corner_masks.h"
#include "platform/sdl/direct_draw.h"
#include "platform/sdl/font_cache.h"
#include "platform/sdl/frame_executor.h"
#include "platform/sdl/frame_executors.h"
#include "platform/sdl/frame_list.h"
#include "platform/sdl/image_decoder.h"
#include "platform/sdl/picture_cache.h"
#include "platform/sdl/text_cache.h"
#include "platform/sdl/text_raster.h"
#include "platform/sdl/texture_atlas.h"
#include "platform/engine/scene.h"

namespace platform::sdl {

// Maps canvas units to output pixels: a uniform scale, then an offset.
struct Viewport {
    float scale = 1;
    float x = 0, y = 0;
    Vec2 to_pixels(Vec2 c) const { return {x + c.x * scale, y + c.y * scale}; }
    Vec2 to_canvas(Vec2 px) const { return {(px.x - x) / scale, (px.y - y) / scale}; }
};

// The last frame a window presented, to tell whether the next would show anything new. Outside
// the renderer's class so that the optional holding it can be made before the class is complete.
struct DrawnFrame {
    FrameList list;
    Viewport vp;
    std::uint64_t epoch = 0;  // the caches' epoch when it was drawn
};

// Fits the canvas (the reference 1080 x 1920 unless given) into a w x h pixel output, centred,
// keeping its aspect.
Viewport letterbox(int w, int h, Vec2 canvas = {kCanvasWidth, kCanvasHeight});

// Initialises image loading and fonts once; false (with `error`) if either is unavailable.
bool ensure_media_libraries(std::string& error);

class SceneRenderer final : private DrawSupplies {
public:
    // With `target`, the surface a software renderer draws into, colour boxes, text and pictures are
    // drawn straight into its pixels: SDL's blended fills and copies cost several times more per pixel.
    SceneRenderer(SDL_Renderer* renderer, Assets assets, SDL_Surface* target = nullptr);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Fills the whole output with `c`, clip or not, as SDL_RenderClear does; first in a frame.
    // Drawing straight into a target, the fill waits for the next draw(), which leaves out what
    // the frame's opaque boxes cover: most screens cover all of it.
    void clear(SDL_Color c);
    // Draws every active object in child order; leaves the clip rectangle reset.
    void draw(const SceneObject& root, const Viewport& vp);
    // clear(c) and draw(), unless the frame would show what the last one drawn here showed (the
    // same list, pictures and texts, at the same viewport): then it is made ready as ever (caches,
    // decodes, uploads) but neither cleared nor drawn, and the output still holds it. True when
    // it drew.
    bool draw_if_changed(SDL_Color c, const SceneObject& root, const Viewport& vp);
    // The next draw_if_changed draws whatever it lists (the output lost what was shown).
    void redraw_next() { drawn_.reset(); }
    // Makes draw_if_changed keep its frame in a texture of its own, where it draws again only the
    // parts of the output that the commands which changed since the last frame reach, and then
    // copies the whole to the output: a pulsing picture costs its own pixels, not the window's.
    // Only on a renderer that draws into textures and without a target of ours; elsewhere, and
    // when most of the output changed, it draws the whole frame as ever.
    void keep_frame(bool keep);
    // The pixels the last draw_if_changed that drew redrew: the output's when it drew it all.
    std::size_t last_redrawn_pixels() const { return redrawn_pixels_; }
    // Draws the frame the last draw_if_changed made ready, whole, onto the output over `c` (by way
    // of a texture of its own when the frame is kept, as the kept frame is drawn): for tests that
    // hold the kept frame against it.
    void draw_last_whole(SDL_Color c);
    // Starts decoding the pictures `root` names (those shown first), reads the fonts and asks the
    // workers for the texts shown now at the canvas's own size, ahead of a first frame.
    void prefetch(const SceneObject& root);
    // Reads the font files, before anything is known to be drawn.
    void prefetch_fonts();
    // Pictures decoded before this renderer was made, for its first frames: those decoded as it
    // would have decoded them itself are handed out as its own decodes; the others are dropped.
    void take_decoded(std::vector<Decoded> decoded);
    // How many times smaller a graphics card has pictures decoded for output at `px_per_unit`.
    static int picture_shrink_for(float px_per_unit);
    // Forgets every texture, e.g. after the device lost them.
    void clear_caches();
    // Where the laid-out label `o` puts ink, in canvas units: its text set as drawing sets it
    // (wrapped, or smaller where one line would overflow), placed by its alignment. Nothing when
    // it draws no text. Exact on a target of ours; elsewhere the text's whole surface.
    std::optional<Box> text_extent(const SceneObject& o);

    // What the picture cache holds now (for tests and benchmarks).
    std::size_t sprite_count() const { return sprites_.size(); }
    std::size_t text_count() const { return texts_.size(); }
    // Pictures decoded and waiting to become textures included.
    std::size_t sprite_bytes() const;
    std::size_t uploads_under_way() const { return uploads_.size(); }
    std::size_t spare_textures() const { return spares_.size(); }
    // Runs the frames drawn from now on through `executor` (a test's), or null for the
    // renderer's own. What the frame needs is made and found as ever.
    void run_with(FrameExecutor* executor) { executor_ = executor ? executor : own_executor(); }

private:
    // A frame, in order: the walk over the scene lists what each shown object draws and which
    // opaque boxes hide what lies under them (list_frame); what drawing needs is made ahead
    // (make_ahead, make_texts_now); what is hidden is left out and each picture and text found
    // (resolve); then the list is drawn (run), which only draws.
    void list_frame(const SceneObject& root, const Viewport& vp);
    // draw() in two: everything up to drawing, then the drawing and the sweep of the caches.
    void prepare_frame(const SceneObject& root, const Viewport& vp);
    void draw_prepared(const Viewport& vp);
    void list_object(const SceneObject& o, const Viewport& vp);
    void list_image(DrawCommand cmd);
    void list_label(DrawCommand cmd);
    // Every text the frame lacks is asked of the workers; on a graphics card every picture's
    // texture and every corner mask is made.
    void make_ahead();
    void prepare_picture(DrawCommand& cmd);
    // On a graphics card, the texts asked for are taken (waiting for the workers) before drawing.
    void make_texts_now();
    void resolve();
    void resolve_picture(DrawCommand& cmd);
    void resolve_text(DrawCommand& cmd);
    // With `within`, only there: each command's clip narrowed to it, those that reach none of it
    // left out.
    void run(const FrameList& list, const SDL_Rect* within = nullptr);
    // The parts of the output the frame list changed since the last drawn frame (`damage_`), from
    // the commands that differ, old and new; false when it cannot tell or the whole is cheaper.
    bool find_damage(const Viewport& vp, int w, int h);
    // The prepared frame drawn into the kept frame: the damage only, or all of it; false without
    // a frame texture.
    bool draw_into_frame(SDL_Color c, const Viewport& vp);
    FrameExecutor* own_executor() { return target_ ? static_cast<FrameExecutor*>(&direct_) : &card_; }
    // Decoded pictures join the cache, or the queue of uploads on a graphics card, which is fed.
    void adopt_decoded();
    // Found from the object's note while it is good (`DrawnNote`), else by name.
    SpriteEntry* sprite(const Image& img);
    // Notes taken before this are not trusted: called whenever an entry leaves the caches.
    void forget_notes();
    SpriteEntry& add_sprite(Decoded d);
    SpriteEntry& keep_sprite(std::string key, SDL_Texture* texture, SDL_Rect src, bool shared, SDL_Surface& pixels,
                             const Decoded& from);
    // How many times smaller pictures are decoded for output at `px_per_unit`. On a change every
    // cache is cleared, as after a lost device: pictures are decoded again at the new size, and
    // texts and masks, made for the old size's pixels, would not be drawn again anyway.
    void shrink_pictures_for(float px_per_unit);
    // Decoded pictures become textures a band of rows a frame, within `pixels` pixels.
    void upload_some(std::size_t pixels);
    // Whether a finished upload of `key` is kept: a picture not kept yet, or one made before the
    // atlas that it takes the place of.
    bool take_upload(const std::string& key);
    // Uploads the rest of `key` now, if it is under way; null if it is not.
    SpriteEntry* finish_upload(const std::string& key);
    // Pictures named anywhere in the scene, shown or not, are decoded ahead on the worker.
    // Labels marked to be made ahead get their text too, a few a frame.
    void decode_ahead(const SceneObject& root, const Viewport& vp);
    // A named picture is kept, or asked of the decoder: shown ones always, others with `room`.
    void keep_or_decode(const Image& image, bool shown, bool room);
    // The texts of labels marked ahead, a few a frame; the corner masks of rounded boxes, one.
    void texts_ahead(const Viewport& vp);
    void masks_ahead(const Viewport& vp);
    // What drawing the box will need, made before the frame draws: its corner mask.
    void prepare_box(const SDL_FRect& rect, float radius);
    // What the executors ask of the renderer while drawing (DrawSupplies).
    CornerMask* corner_mask(float radius, int w, int h) override;
    // The radius a box's corners are drawn with, whole pixels inside it; below 1, none.
    static float drawn_radius(const SDL_FRect& rect, float radius);
    // A label's text at `px`, wrapped at `wrap_px`, in one of three ways; each gives what the
    // cache holds at once, and null when the text cannot be rendered.
    // Asks the workers for a text not made yet; null till it is.
    TextEntry* request_text(const Label& label, int px, int wrap_px);
    // Takes it from the workers once they have set it, a few a frame; else asks them.
    TextEntry* text_ahead(const Label& label, int px, int wrap_px);
    // Takes it from the workers, waiting if need be, or sets it here.
    TextEntry* text_now(const Label& label, int px, int wrap_px);
    using TextWay = TextEntry* (SceneRenderer::*)(const Label&, int, int);
    TextEntry* cached_text(const Label& label, int px, const std::string& key);
    void ask_workers(const Label& label, const std::string& key, const TextSpec& spec);
    TextEntry* set_now(const Label& label, int px, std::string& key, const TextSpec& spec);
    // The key of a text in the cache, built in a buffer kept between calls: every shown label
    // asks twice a frame.
    std::string& text_key(const Label& label, int px, int wrap_px);
    // A set text kept: on the atlas, as its coverage on a target of ours, or as a texture.
    TextEntry* keep_text(std::string& key, const Label& label, const SetText& set);
    // The text of a label in its box, set smaller where a single line would overflow it.
    TextEntry* label_text(const Label& label, const SDL_FRect& box, float px_per_unit, TextWay way);
    void evict_unused();
    // Once the atlas is there: whatever the first frame made without it, which would go on it.
    void drop_made_without_atlas();
    // Opaque colour boxes hide what was drawn before them: pictures and text wholly under one (the
    // title under a popup) are not drawn. The walk that lists the frame finds them.
    void add_occluder(const DrawCommand& cmd);
    bool occluded(const SDL_FRect& box) const;
    // Fills what clear() asked for, less the frame's occluders when they are known.
    void fill_cleared(bool occluders_known);
    // A texture of a text's white surface, in the order of every other texture.
    SDL_Texture* text_texture(SDL_Surface& s);
    // Copies an image in the textures' order onto the atlas, making room by dropping what has not
    // been used lately.
    std::optional<AtlasSpot> to_atlas(const SDL_Surface& image);
    // `opaque`: the pixels have no alpha in their fourth byte (RGB888 or BGR888).
    std::optional<AtlasSpot> to_atlas(const std::uint32_t* pixels, int w, int h, int pitch, bool opaque = false);
    // Drops the least recently used text or icon on the atlas that was not used after `before`.
    bool evict_from_atlas(std::uint64_t before);
    void drop_texture(SDL_Texture* texture, bool shared, const SDL_Rect& src);
    SDL_Texture* white_texture() override;

    SDL_Renderer* renderer_;
    bool software_ = false;  // SDL's own pixel renderer, where every pixel drawn costs the CPU
    Uint32 texture_format_ = SDL_PIXELFORMAT_ARGB8888;  // of every texture made, and of pictures decoded
    TextureAtlas atlas_;
    SpareTextures spares_{renderer_};  // a dropped picture's texture, for the next of its size
    PictureCache sprites_{atlas_, spares_};
    CornerMasks masks_{renderer_, texture_format_, software_, atlas_};
    // The same channel order with the fourth byte unused.
    Uint32 opaque_format() const {
        return texture_format_ == SDL_PIXELFORMAT_ABGR8888 ? SDL_PIXELFORMAT_BGR888 : SDL_PIXELFORMAT_RGB888;
    }
    SDL_Surface* target_ = nullptr;  // its pixels, when they may be written directly
    bool direct_pictures_ = false;   // and its channels lie as a decoded picture's
    std::unique_ptr<RowPool> rows_;  // shares large direct draws out, with a target
    Assets assets_;
    std::uint64_t frame_ = 0;
    std::uint64_t epoch_ = 0;  // of the notes on objects; no two renderers share one
    ImageDecoder decoder_;
    struct Upload {
        Decoded decoded;
        SDL_Texture* texture = nullptr;
        int rows = 0;  // uploaded so far
        std::uint64_t last_used = 0;  // named by an object of the scene
    };
    std::deque<Upload> uploads_;
    std::unordered_set<std::string> rehome_;  // pictures made before the atlas, decoded again for it
    FontCache fonts_{assets_};
    TextCache texts_{atlas_};
    TextRaster raster_{{fonts_.data_slot(false), fonts_.data_slot(true)}};
    int texts_requested_ = 0;            // by make_ahead
    int adoptions_left_ = 0;             // texts set ahead that this frame may still make textures of
    std::vector<const SceneObject*> ahead_;      // scratch of decode_ahead
    std::string text_key_;                       // scratch of text
    std::vector<const SceneObject*> rounded_;    // likewise: plain boxes with rounded corners
    SDL_Texture* white_ = nullptr;
    std::unordered_set<std::string> reported_;  // problems already logged once
    FrameList frame_list_;
    // What the last drawn frame showed, to tell whether a frame would draw anything new; none
    // after anything left the caches (an entry's place may then hold another).
    std::optional<DrawnFrame> drawn_;
    bool same_as_drawn(const Viewport& vp) const;
    bool keep_frame_ = false;
    SDL_Texture* frame_texture_ = nullptr;  // the kept frame, the output's size
    std::vector<SDL_Rect> damage_;
    std::size_t redrawn_pixels_ = 0;
    CornerCoverages coverages_;  // of corners drawn straight into pixels
    DrawContext ctx_;            // what the executors draw with; the clip and order of the command
    CardExecutor card_{ctx_};
    DirectExecutor direct_{ctx_};
    FrameExecutor* executor_ = &card_;  // direct_ with a target of ours
    std::optional<std::uint32_t> pending_clear_;  // the target's colour from clear(), not yet filled
    int disabled_ = 0;  // controls that do not act now, around the object being drawn
    std::size_t texts_swept_ = 0;  // how many texts the last sweep of the caches left
    std::uint64_t last_trim_ = 0;  // the frame the heap's free pages last went back
};

}  // namespace platform::sdl
