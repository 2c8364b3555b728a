// Boots the real game scene on an in-memory store, stepped frame by frame, for the game's tests.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/game_app.h"
#include "gameplay/gameplay_controller.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "platform/advertising.h"
#include "platform/backend.h"
#include "platform/engine.h"
#include "popups/popups_controller.h"

namespace testing_game {

class Game {
public:
    // `store` outlives the game, so a second Game on it is a restart.
    explicit Game(platform::PreferenceStore& store, std::optional<std::string> system_lang = "en")
        : assets_(GEOQUIZ_SOURCE_ASSETS), device_(platform::DeviceOptions{false, system_lang, 7u, false}) {
        app::register_components(registry_);
        engine_ = std::make_unique<platform::Engine>(store, assets_, device_, registry_);
        engine_->services().advertising = &advertising_;
        engine_->load("scene/main.json");
        engine_->start();
    }

    platform::Engine& engine() { return *engine_; }
    platform::SceneObject& find(const std::string& path) {
        auto* o = engine_->root().find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    template <class T>
    T& component(const char* type) {
        return *dynamic_cast<T*>(engine_->component(type));
    }
    gameplay::Gameplay_Controller& gameplay() { return component<gameplay::Gameplay_Controller>("Gameplay_Controller"); }
    menu::Decor_Controller& decor() { return component<menu::Decor_Controller>("Decor_Controller"); }
    localization::Localization& localization() { return component<localization::Localization>("Localization"); }
    std::vector<model::Parts>& parts() { return component<model::Level_Configuration>("Level_Configuration").parts; }

    void run(double seconds) {
        for (int i = 0; i < int(seconds * 60 + 0.5); ++i) engine_->frame();
    }

    // Puts the game on the levels panel of a part, as the parts list would, and enters a level.
    void enter_level(int part_index, int level_number) {
        decor().indexOfBackButton = 2;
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
        return platform::render_png(engine_->root(), assets_, file, error);
    }

private:
    platform::Assets assets_;
    platform::DesktopDevice device_;
    platform::ComponentRegistry registry_;
    platform::ads::NullPrimaryService primary_ads_;
    platform::ads::NullSecondaryService secondary_ads_;
    platform::ads::Advertising advertising_{primary_ads_, secondary_ads_, {"video-unit", "first-unit", "second-unit", "game-7"}};
    std::unique_ptr<platform::Engine> engine_;

public:
    platform::ads::NullSecondaryService& secondary_ads() { return secondary_ads_; }
    platform::ads::NullPrimaryService& primary_ads() { return primary_ads_; }
};

}  // namespace testing_game
