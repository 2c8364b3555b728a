// The desktop and phone window: scene drawing on a canvas of the window's shape (bars beyond the
// shapes it takes) and mouse, touch and back-key input.
#include <SDL.h>

#include <future>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/engine/backend.h"
#include "platform/sdl/first_frame.h"
#include "platform/sdl/scene_renderer.h"

#ifdef __EMSCRIPTEN__
// A phone has several screen pixels to the page's point: the canvas takes the screen's density.
constexpr Uint32 kWindowFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#else
constexpr Uint32 kWindowFlags = SDL_WINDOW_RESIZABLE;
#endif

namespace platform {

// Each of a few threads decodes its share of the first screen's pictures.
struct FirstScreenAhead {
    std::vector<std::future<std::vector<sdl::Decoded>>> pictures;
};

namespace {

constexpr SDL_Color kBars{18, 20, 28, 255};
// At most this many threads decode the first screen's pictures while the window opens.
constexpr std::size_t kAheadThreads = 4;

// The window opens at half the canvas's size.
// The window opens at half the screen asked for (0 x 0: the default canvas's half).
std::pair<int, int> first_window_size(int width, int height) {
    if (width <= 0 || height <= 0) return {static_cast<int>(kCanvasWidth / 2), static_cast<int>(kCanvasHeight / 2)};
    return {width, height};
}

class SdlDisplay final : public Display {
public:
    // Without `renderer`, draws in software straight onto the window's own surface.
    SdlDisplay(SDL_Window* window, SDL_Renderer* renderer, const Assets& assets)
        : window_(window), renderer_(renderer), assets_(assets) {
        if (!renderer_) on_window_surface();
        scene_ = std::make_unique<sdl::SceneRenderer>(renderer_, assets_, surface_);
        // Through a graphics card, a frame that changed a little redraws that little.
        if (!surface_) scene_->keep_frame(true);
    }

    bool ok() const { return renderer_ != nullptr; }

    ~SdlDisplay() override {
        scene_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool poll(Input& input) override {
        bool open = true;
        // A finger counts as touching in the frame it lifts, as a phone reports it; after that it is gone.
        if (lifted_ > 0) input.set_touch_count(static_cast<int>(fingers_.size()));
        lifted_ = 0;
        SDL_Event e;
        bool past_mark = false;
        while (next_event(e, past_mark)) {
            switch (e.type) {
                case SDL_QUIT: open = false; break;
                case SDL_KEYDOWN:
                    if (!e.key.repeat && (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE ||
                                          e.key.keysym.scancode == SDL_SCANCODE_AC_BACK))
                        input.back_key();
                    // Keys 1 to 4 answer, the arrows swipe, H opens the hints.
                    if (!e.key.repeat) switch (e.key.keysym.sym) {
                            case SDLK_1: case SDLK_KP_1: input.key('1'); break;
                            case SDLK_2: case SDLK_KP_2: input.key('2'); break;
                            case SDLK_3: case SDLK_KP_3: input.key('3'); break;
                            case SDLK_4: case SDLK_KP_4: input.key('4'); break;
                            case SDLK_h: input.key('h'); break;
                            case SDLK_LEFT: input.key(Input::kLeft); break;
                            case SDLK_RIGHT: input.key(Input::kRight); break;
                            default: break;
                        }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    // Touches arrive twice: as fingers and as synthetic mouse events; only the fingers count.
                    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                    mouse_held_ = true;
                    input.pointer_down(from_window_point(e.button.x, e.button.y));
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_held_) break;
                    input.pointer_move(from_window_point(e.motion.x, e.motion.y));
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouse_held_)
                        break;
                    mouse_held_ = false;
                    input.pointer_up(from_window_point(e.button.x, e.button.y));
                    break;
                case SDL_FINGERDOWN:
                    // Touch echoes of the mouse are already handled as the mouse.
                    if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                    fingers_.insert(e.tfinger.fingerId);
                    // The first finger down drives the pointer; others only add to the count.
                    if (!primary_) {
                        primary_ = e.tfinger.fingerId;
                        input.pointer_down(from_normalised(e.tfinger.x, e.tfinger.y));
                    }
                    input.set_touch_count(static_cast<int>(fingers_.size() + lifted_));
                    break;
                case SDL_FINGERMOTION:
                    if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                    if (primary_ == e.tfinger.fingerId) input.pointer_move(from_normalised(e.tfinger.x, e.tfinger.y));
                    break;
                case SDL_FINGERUP:
                    if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                    if (fingers_.erase(e.tfinger.fingerId)) ++lifted_;
                    if (primary_ == e.tfinger.fingerId) {
                        primary_.reset();
                        input.pointer_up(from_normalised(e.tfinger.x, e.tfinger.y));
                    }
                    input.set_touch_count(static_cast<int>(fingers_.size() + lifted_));
                    break;
                // A phone's system on the app's life: the game decides what each means.
                case SDL_APP_WILLENTERBACKGROUND: app_events_.push_back(AppEvent::WillEnterBackground); break;
                case SDL_APP_DIDENTERBACKGROUND: app_events_.push_back(AppEvent::DidEnterBackground); break;
                case SDL_APP_WILLENTERFOREGROUND: app_events_.push_back(AppEvent::WillEnterForeground); break;
                case SDL_APP_DIDENTERFOREGROUND: app_events_.push_back(AppEvent::DidEnterForeground); break;
                case SDL_APP_LOWMEMORY: app_events_.push_back(AppEvent::LowMemory); break;
                case SDL_APP_TERMINATING: app_events_.push_back(AppEvent::Terminating); break;
                case SDL_RENDER_TARGETS_RESET:
                case SDL_RENDER_DEVICE_RESET:
                    // The renderer lost its textures; they reload on the next draw.
                    scene_->clear_caches();
                    break;
                case SDL_WINDOWEVENT:
                    // Exposed, shown, restored, resized: the window may no longer hold the last
                    // frame, so the next one is drawn whatever it shows.
                    redraw_ = true;
                    // A resized window has a new surface, and what drew on the old one goes with it.
                    if (surface_ && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        scene_.reset();
                        if (renderer_) SDL_DestroyRenderer(renderer_);
                        on_window_surface();
                        if (renderer_) scene_ = std::make_unique<sdl::SceneRenderer>(renderer_, assets_, surface_);
                        else open = false;  // nothing left to draw with
                    }
                    break;
                default: break;
            }
        }
        return open;
    }

    void present(const SceneObject& root) override {
        // Whole, and through the kept frame where there is one, as every frame the loop draws:
        // drawing into a texture decides an edge through a pixel's centre its own way.
        scene_->redraw_next();
        scene_->draw_if_changed(kBars, root, viewport(root));
        SDL_RenderPresent(renderer_);
        if (surface_) SDL_UpdateWindowSurface(window_);
        sdl::report_first_frame();
    }

    bool present_if_changed(const SceneObject& root) override {
        if (std::exchange(redraw_, false)) scene_->redraw_next();
        if (!scene_->draw_if_changed(kBars, root, viewport(root))) return false;
        SDL_RenderPresent(renderer_);
        if (surface_) SDL_UpdateWindowSurface(window_);
        sdl::report_first_frame();
        return true;
    }

    void wait_for_event(double seconds) override {
        const int ms = static_cast<int>(seconds * 1000);
        if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
    }

    void take_ahead(std::shared_ptr<FirstScreenAhead> ahead) override {
        if (!ahead) return;
        // Started as the scene finished loading, long before the graphics context was there.
        for (auto& share : ahead->pictures) scene_->take_decoded(share.get());
    }

    std::vector<AppEvent> take_app_events() override { return std::exchange(app_events_, {}); }

    void release_caches() override { scene_->clear_caches(); }

    Geometry geometry() const override {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        const Vec2 canvas = canvas_for_screen(static_cast<float>(w), static_cast<float>(h));
        sdl::Viewport vp = sdl::letterbox(w, h, canvas);
        return {w, h, {vp.x, vp.y, canvas.x * vp.scale, canvas.y * vp.scale}, canvas};
    }

    void resize(int width, int height) override { SDL_SetWindowSize(window_, width, height); }

private:
    // The poll's next event. SDL's wait for an event leaves the mark at which a poll stops in its
    // queue, ahead of whatever arrived during or after the wait: once a poll, it goes on past it.
    static bool next_event(SDL_Event& e, bool& past_mark) {
        if (SDL_PollEvent(&e)) return true;
        if (past_mark || !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return false;
        past_mark = true;
        return SDL_PollEvent(&e);
    }

    // The scene's canvas, as its layout used it, fitted to the output.
    sdl::Viewport viewport(const SceneObject& root) const {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        return sdl::letterbox(w, h, root.canvas_size());
    }

    // Mouse positions are in window points, which differ from renderer pixels on high-density screens.
    Vec2 from_window_point(int x, int y) const {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &pw, &ph);
        float sx = ww > 0 ? static_cast<float>(pw) / ww : 1, sy = wh > 0 ? static_cast<float>(ph) / wh : 1;
        return to_canvas({x * sx, y * sy}, pw, ph);
    }

    Vec2 from_normalised(float x, float y) const {
        int pw = 0, ph = 0;
        SDL_GetRendererOutputSize(renderer_, &pw, &ph);
        return to_canvas({x * pw, y * ph}, pw, ph);
    }

    // The canvas the window's shape gives, which the game lays the scene out on from this frame.
    static Vec2 to_canvas(Vec2 px, int pw, int ph) {
        sdl::Viewport vp = sdl::letterbox(pw, ph, canvas_for_screen(static_cast<float>(pw), static_cast<float>(ph)));
        return vp.scale > 0 ? vp.to_canvas(px) : px;
    }

    // SDL's software renderer on the window's surface, which the scene renderer may write to directly.
    void on_window_surface() {
        surface_ = SDL_GetWindowSurface(window_);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        if (!renderer_) surface_ = nullptr;
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Surface* surface_ = nullptr;  // the window's, when drawing in software
    Assets assets_;
    std::unique_ptr<sdl::SceneRenderer> scene_;
    bool mouse_held_ = false;
    std::optional<SDL_FingerID> primary_;
    std::set<SDL_FingerID> fingers_;
    std::size_t lifted_ = 0;  // fingers lifted since the last poll
    std::vector<AppEvent> app_events_;
    bool redraw_ = false;  // what the window shows may not be the last frame drawn
};

}  // namespace

// SDL counts its starts: the display's own start and stop pair nests inside this one.
SdlVideo::SdlVideo() : started_(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}

SdlVideo::~SdlVideo() {
    if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::shared_ptr<FirstScreenAhead> decode_first_screen(const Assets& assets, const SceneObject& root, int width,
                                                      int height) {
#ifdef __EMSCRIPTEN__
    (void)assets;
    (void)root;
    (void)width;
    (void)height;
    return nullptr;  // no threads in the browser build
#else
    std::string error;
    if (!sdl::ensure_media_libraries(error)) return nullptr;
    // What the window's renderer decodes on a graphics card at the window's first size: pictures
    // in the channel order of OpenGL's textures, made smaller for it. A renderer that decodes
    // otherwise drops them and decodes its own.
    std::tie(width, height) = first_window_size(width, height);
    const sdl::Viewport vp = sdl::letterbox(width, height, canvas_for_screen(float(width), float(height)));
    const int shrink = sdl::SceneRenderer::picture_shrink_for(vp.scale);
    const sdl::DecodeFormats formats{SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_ABGR8888};
    auto list = std::make_shared<std::vector<std::pair<std::string, std::filesystem::path>>>();
    auto& shown = *list;
    std::unordered_set<std::string> named;
    auto visit = [&](auto& self, const SceneObject& o) -> void {
        if (!o.active_self()) return;
        if (o.image && !o.image->sprite.empty() && named.insert(o.image->sprite).second)
            if (auto file = assets.resolve(o.image->sprite)) shown.emplace_back(o.image->sprite, *file);
        for (auto& child : o.children()) self(self, *child);
    };
    visit(visit, root);
    if (shown.empty()) return nullptr;
    auto ahead = std::make_shared<FirstScreenAhead>();
    const std::size_t threads = std::min(kAheadThreads, shown.size());
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            ahead->pictures.push_back(std::async(std::launch::async, [list, t, threads, formats, shrink] {
                std::vector<sdl::Decoded> out;
                for (std::size_t i = t; i < list->size(); i += threads)
                    out.push_back(sdl::ImageDecoder::decode((*list)[i].first, (*list)[i].second, formats, shrink));
                return out;
            }));
        } catch (const std::system_error&) {
            break;  // no thread to spare: the renderer decodes the rest itself
        }
    }
    return ahead;
#endif
}

std::unique_ptr<Display> open_sdl_display(const Assets& assets, std::string& error,
                                          const std::function<bool()>& before_window, int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display available: ") + SDL_GetError();
        return nullptr;
    }
    auto fail = [&](const std::string& what) -> std::unique_ptr<Display> {
        error = what + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    };
    if (SDL_GetNumVideoDisplays() < 1) return fail("no display available: ");
    // SDL falls back to its invisible drivers; a window nobody can see is no window, unless asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy") && !(asked && *asked)) {
        SDL_SetError("only the %s video driver is available", driver);
        return fail("no display available: ");
    }
    std::string media_error;
    if (!sdl::ensure_media_libraries(media_error)) {
        SDL_SetError("%s", media_error.c_str());
        return fail("");
    }
    if (before_window && !before_window()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    std::tie(width, height) = first_window_size(width, height);
    SDL_Window* window =
        SDL_CreateWindow("GeoQuiz", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, kWindowFlags);
    if (!window) return fail("cannot open the window: ");
    // Without a graphics card, the scene is drawn in software on the window's own surface.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    auto display = std::make_unique<SdlDisplay>(window, renderer, assets);
    if (!display->ok()) {
        error = std::string("cannot create a renderer: ") + SDL_GetError();
        return nullptr;  // the display closed the window and the video system as it went
    }
    return display;
}

}  // namespace platform
