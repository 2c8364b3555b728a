// The browser build's entry: the page calls main once its files are in place, with the same
// command line as the desktop game. A script or screenshot runs to its end at once (automation);
// otherwise the browser calls one frame at a time.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/automation.h"
#include "app/built_scene.h"
#include "app/game.h"
#include "app/game_app.h"
#include "app/options.h"
#include "localization/localization.h"
#include "platform/engine/assets.h"
#include "platform/engine/backend.h"
#include "platform/engine/scene_loader.h"
#include "platform/store/web_store.h"

namespace {

std::unique_ptr<app::GameApp> running;
double last_seconds = 0;
int last_language = -1;
platform::Insets safe_css;  // the page's safe insets, CSS pixels

// The page's insets in canvas units, where they reach into the canvas as it lies in the element.
platform::Insets safe_in_canvas(const platform::Display& display) {
    double css_w = 0, css_h = 0;
    emscripten_get_element_css_size("#canvas", &css_w, &css_h);
    const platform::Display::Geometry g = display.geometry();
    if (css_w <= 0 || g.width <= 0 || g.canvas.w <= 0) return {};
    const float k = float(g.width / css_w);  // pixels per CSS pixel
    const platform::Box c{g.canvas.x / k, g.canvas.y / k, g.canvas.w / k, g.canvas.h / k};
    const float units = g.canvas_size.x / c.w;
    auto into = [&](float inset, float bar) {
        return std::clamp((inset - bar) * units, 0.f, app::kMaxSafeInset);
    };
    return {into(safe_css.left, c.x), into(safe_css.top, c.y), into(safe_css.right, float(css_w) - c.x - c.w),
            into(safe_css.bottom, float(css_h) - c.y - c.h)};
}

// Asks the page to copy the store's files into the browser's lasting storage.
void sync_files() { EM_ASM(if (Module.geoquizSync) Module.geoquizSync();); }

// The language the game shows, for the page's own messages; the last one once the game is gone.
int language_in_force() {
    if (running)
        if (auto* l = dynamic_cast<localization::Localization*>(running->game().engine().component("Localization")))
            last_language = l->current();
    return last_language;
}

// Ends the game and its loop; the store's destructor commits and folds its log first.
void stop() {
    language_in_force();
    emscripten_cancel_main_loop();
    running.reset();
    sync_files();
}

void frame() {
    const double now = emscripten_get_now() / 1000.0;
    const double dt = std::min(now - last_seconds, 0.1);  // a hidden tab must not fast-forward the game
    last_seconds = now;
    if (const platform::Display* display = running->display()) {
        platform::Engine& engine = running->game().engine();
        engine.set_canvas(engine.root().canvas_size(), safe_in_canvas(*display));
    }
    const bool go_on = running->frame(dt);
    // For the start figures: the page's clock counts from the request.
    static bool first = true;
    if (std::exchange(first, false)) EM_ASM(Module.firstFrameAt = performance.now(););
    if (platform::web_store_frame(running->game().store())) sync_files();
    if (!go_on) {
        stop();
        EM_ASM(if (Module.geoquizEnded) Module.geoquizEnded(););
    }
}

}  // namespace

// Hooks for the page's automation: what a script's dump says, and where an object lies, so a
// driver outside can aim real pointer events at it.
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* geoquiz_dump() {
    static std::string text;
    if (!running) return "";
    app::Game& game = running->game();
    app::ScriptRunner reader(game.engine(), game.device(), [] { return false; },
                             [] { return std::vector<std::string>{}; });
    text = reader.dump().dump();
    return text.c_str();
}

// 0 English, 1 Russian, 3 Portuguese, as stored under "Language"; -1 before the game has loaded.
EMSCRIPTEN_KEEPALIVE int geoquiz_language() { return language_in_force(); }

// Another tab takes the game over: this one ends without a word, its files copied once more.
EMSCRIPTEN_KEEPALIVE void geoquiz_stop() {
    if (running) stop();
}

// The page was hidden (1) or shown again (0): the game holds still out of sight, as a phone's
// app in the background does, and its last changes go to the page's copy first.
EMSCRIPTEN_KEEPALIVE void geoquiz_hidden(int hidden) {
    if (!running) return;
    running->app_event(hidden ? platform::AppEvent::DidEnterBackground : platform::AppEvent::DidEnterForeground);
    if (platform::web_store_frame(running->game().store())) sync_files();
}

// The phone's back gesture, which the page receives as a step back in its history: the game's
// back key.
EMSCRIPTEN_KEEPALIVE void geoquiz_back() {
    if (running) running->game().engine().input().back_key();
}

// The levels' pictures come after the first screen: the page names each file still on its way
// before main (its folder holds an empty file of that name meanwhile), and each as it arrives.
EMSCRIPTEN_KEEPALIVE void geoquiz_expect(const char* path) { platform::Assets::expect(path); }
EMSCRIPTEN_KEEPALIVE void geoquiz_arrived(const char* path) { platform::Assets::arrived(path); }

// "X Y W H CW CH": the box in canvas units (origin top-left) and the canvas's own size, or "" when
// the object is not shown.
EMSCRIPTEN_KEEPALIVE const char* geoquiz_box(const char* path) {
    static std::string text;
    text.clear();
    if (!running) return "";
    const platform::SceneObject* o = running->game().engine().root().find(path);
    if (!o || !o->active_in_hierarchy()) return "";
    const platform::Box& b = o->canvas_box;
    const platform::Vec2 c = o->canvas_size();
    text = std::to_string(b.x) + " " + std::to_string(b.y) + " " + std::to_string(b.w) + " " + std::to_string(b.h) +
           " " + std::to_string(c.x) + " " + std::to_string(c.y);
    return text.c_str();
}

// The page's safe insets in CSS pixels (from env(safe-area-inset-*)), at the start and at each resize.
EMSCRIPTEN_KEEPALIVE void geoquiz_safe_area(double left, double top, double right, double bottom) {
    safe_css = {float(left), float(top), float(right), float(bottom)};
}
}

int main(int argc, char** argv) {
    // The scene as the build made it, used while the assets hold the files it was made from.
    platform::provide_scene_form(app::built_scene_form());
    const std::vector<std::string> args(argv + 1, argv + argc);
    const app::ParseResult parsed = app::parse_options(args);
    if (!parsed.error.empty() || parsed.options.help || parsed.options.script || parsed.options.screenshot) {
        const int rc = app::run_game(args);
        sync_files();
        return rc;
    }
    try {
        running = app::GameApp::open(parsed.options);
    } catch (const app::StartFailure& failure) {
        app::report_start_failure(failure);
        return failure.exit_code;
    }
    // The browser still calls every frame, so input, tweens and routines go on; a frame that would
    // show nothing new draws nothing, and the canvas keeps what it showed.
    running->draw_only_on_change(true);
    last_seconds = emscripten_get_now() / 1000.0;
    emscripten_set_main_loop(frame, 0, false);
    // The first frame at once, not at the browser's next one: the title is on the canvas up to a
    // display refresh sooner, at its first moment as before.
    frame();
    return app::kExitOk;
}
