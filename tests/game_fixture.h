// Boots the real game scene on an in-memory store, stepped frame by frame, for the game's tests.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/game.h"
#include "app/game_app.h"
#include "app/sim_ads_settings.h"
#include "gameplay/gameplay_controller.h"
#include "learning/learning_controller.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "platform/ads/advertising.h"
#include "platform/engine/backend.h"
#include "platform/engine/engine.h"
#include "popups/popups_controller.h"

namespace testing_game {

class Game {
public:
    // The screen every game made from now on starts on (a tool's option; tests keep 9:16).
    static inline platform::Vec2 screen{platform::kCanvasWidth, platform::kCanvasHeight};
    static inline platform::Insets safe_area{};

    // `store` outlives the game, so a second Game on it is a restart.
    explicit Game(platform::PreferenceStore& store, std::optional<std::string> system_lang = "en")
        : game_(store, config(system_lang)) {
        game_.engine().set_canvas(platform::canvas_for_screen(screen.x, screen.y), safe_area);
        game_.load();
        game_.start();
    }
    // With advertising services of the test's own.
    Game(platform::PreferenceStore& store, std::unique_ptr<platform::ads::PrimaryService> primary,
         std::unique_ptr<platform::ads::SecondaryService> secondary)
        : game_(store, with(config("en"), std::move(primary), std::move(secondary))) {
        game_.engine().set_canvas(platform::canvas_for_screen(screen.x, screen.y), safe_area);
        game_.load();
        game_.start();
    }
    // With the simulated advertising services. The device starts offline like every game here; what
    // the start handlers request is looked at in the first frame, so go online before it.
    Game(platform::PreferenceStore& store, platform::ads::SimSettings simulated, std::string system_lang = "en")
        : game_(store, simulating(config(std::move(system_lang)), std::move(simulated))) {
        game_.engine().set_canvas(platform::canvas_for_screen(screen.x, screen.y), safe_area);
        game_.load();
        game_.start();
    }
    // With a configuration of the test's own (Game::config, changed).
    Game(platform::PreferenceStore& store, app::GameConfig config) : game_(store, std::move(config)) {
        game_.engine().set_canvas(platform::canvas_for_screen(screen.x, screen.y), safe_area);
        game_.load();
        game_.start();
    }
    static app::GameConfig simulating(app::GameConfig c, platform::ads::SimSettings s) {
        app::use_simulated_ads(c, std::move(s));
        return c;
    }
    static app::GameConfig with(app::GameConfig c, std::unique_ptr<platform::ads::PrimaryService> p,
                                std::unique_ptr<platform::ads::SecondaryService> s) {
        c.primary_ads = std::move(p);
        c.secondary_ads = std::move(s);
        return c;
    }

    static app::GameConfig config(std::optional<std::string> system_lang) {
        app::GameConfig c{platform::Assets(GEOQUIZ_SOURCE_ASSETS)};
        c.device = platform::DeviceOptions{false, std::move(system_lang), 7u, false};
        c.ad_settings = {"video-unit", "first-unit", "second-unit", "game-7"};
        c.links = {"https://sibling.test/store", "https://geoquiz.test/rate", "https://geoquiz.test/privacy"};
        return c;
    }

    platform::Engine& engine() { return game_.engine(); }
    platform::SceneObject& find(const std::string& path) {
        auto* o = engine().root().find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    template <class T>
    T& component(const char* type) {
        return *dynamic_cast<T*>(engine().component(type));
    }
    gameplay::Gameplay_Controller& gameplay() { return component<gameplay::Gameplay_Controller>("Gameplay_Controller"); }
    menu::Decor_Controller& decor() { return component<menu::Decor_Controller>("Decor_Controller"); }
    localization::Localization& localization() { return component<localization::Localization>("Localization"); }
    learning::Learning_Controller& learning() { return component<learning::Learning_Controller>("Learning_Controller"); }
    std::vector<model::Parts>& parts() { return component<model::Level_Configuration>("Level_Configuration").parts; }

    void run(double seconds) {
        for (int i = 0; i < int(seconds * 60 + 0.5); ++i) engine().frame();
    }

    // Puts the game on the levels panel of a part, as the parts list would, and enters a level.
    void enter_level(int part_index, int level_number) {
        decor().indexOfBackButton.reset(2);
        gameplay().partID = part_index;
        find("Header").set_active(true);
        find("Background").set_active(true);
        find("Title").set_active(false);
        find("Down Panel").set_active(false);
        find("Bottom Bar").set_active(true);
        find("Levels Panel").set_active(true);
        gameplay().ClickFromLevel(level_number);
        run(1);
    }

    bool screenshot(const std::string& file) {
        std::string error;
        return platform::render_png(engine().root(), game_.assets(), file, error);
    }

    const platform::Assets& assets() { return game_.assets(); }
    platform::DesktopDevice& device() { return game_.device(); }
    popups::Popups_Controller& popups() { return component<popups::Popups_Controller>("Popups_Controller"); }
    // A finger on the centre of the object's box for one frame, then lifted, through the real input path.
    void tap(const std::string& path, int fingers = 1) {
        const platform::Box& b = find(path).canvas_box;
        tap_at({b.x + b.w / 2, b.y + b.h / 2}, fingers);
    }
    void tap_at(platform::Vec2 at, int fingers = 1) {
        engine().input().set_touch_count(fingers);
        engine().input().pointer_down(at);
        engine().frame();
        engine().input().pointer_up(at);
        engine().frame();
        engine().input().set_touch_count(-1);
    }
    // A finger dragged from `from` to `to` over `frames` frames.
    void drag(platform::Vec2 from, platform::Vec2 to, int frames = 10) {
        engine().input().pointer_down(from);
        engine().frame();
        for (int i = 1; i <= frames; ++i) {
            engine().input().pointer_move(from + (to - from) * (float(i) / frames));
            engine().frame();
        }
        engine().input().pointer_up(to);
        engine().frame();
    }
    // From the title through the parts list and the part's levels into a level, as a player goes.
    void play_to_level(int part_number, int level_number) {
        decor().ClickOnStartButton();
        run(1);
        decor().ClickOnPart(part_number);
        run(1);
        gameplay().ClickFromLevel(level_number);
        run(1);
    }
    // One frame with the device's back key down.
    void back() {
        engine().input().back_key();
        engine().frame();
    }
    // Accepts the privacy policy shown at a first start, as a player would.
    void accept_policy() {
        run(0.5);
        popups().ClosePolicy();
        run(0.5);
    }
    platform::ads::SecondaryService& secondary_ads() { return game_.secondary_ads(); }
    platform::ads::PrimaryService& primary_ads() { return game_.primary_ads(); }
    platform::ads::SimAds& sim_ads() { return *game_.simulated_ads(); }

private:
    app::Game game_;
};

}  // namespace testing_game
