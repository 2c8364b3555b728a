// The desktop and phone window: letterboxed scene drawing and mouse, touch and back-key input.
#include <SDL.h>

#include <memory>
#include <optional>
#include <set>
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

namespace {

constexpr SDL_Color kBars{18, 20, 28, 255};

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
        while (SDL_PollEvent(&e)) {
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
        scene_->draw_if_changed(kBars, root, viewport());
        SDL_RenderPresent(renderer_);
        if (surface_) SDL_UpdateWindowSurface(window_);
        sdl::report_first_frame();
    }

    bool present_if_changed(const SceneObject& root) override {
        if (std::exchange(redraw_, false)) scene_->redraw_next();
        if (!scene_->draw_if_changed(kBars, root, viewport())) return false;
        SDL_RenderPresent(renderer_);
        if (surface_) SDL_UpdateWindowSurface(window_);
        sdl::report_first_frame();
        return true;
    }

    void wait_for_event(double seconds) override {
        const int ms = static_cast<int>(seconds * 1000);
        if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
    }

    std::vector<AppEvent> take_app_events() override { return std::exchange(app_events_, {}); }

    void release_caches() override { scene_->clear_caches(); }

    Geometry geometry() const override {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        sdl::Viewport vp = sdl::letterbox(w, h);
        return {w, h, {vp.x, vp.y, kCanvasWidth * vp.scale, kCanvasHeight * vp.scale}};
    }

private:
    sdl::Viewport viewport() const {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        return sdl::letterbox(w, h);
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

    static Vec2 to_canvas(Vec2 px, int pw, int ph) {
        sdl::Viewport vp = sdl::letterbox(pw, ph);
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

std::unique_ptr<Display> open_sdl_display(const Assets& assets, std::string& error,
                                          const std::function<bool()>& before_window) {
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
    SDL_Window* window = SDL_CreateWindow("GeoQuiz", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          static_cast<int>(kCanvasWidth / 2), static_cast<int>(kCanvasHeight / 2),
                                          kWindowFlags);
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
