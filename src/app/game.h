// One running game: the platform services and the engine with the game scene, owned together
// and destroyed in one order (the scene and its components first, then the services they use).
// The desktop loop, scripts and tests all build the game through this.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>

#include "platform/ads/advertising.h"
#include "platform/engine/assets.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/store/preference_store.h"
#include "platform/ads/sim_ads.h"

namespace app {

inline constexpr const char* kSceneFile = "scene/main.json";

struct GameConfig {
    explicit GameConfig(platform::Assets assets) : assets(std::move(assets)) {}

    // The folder as already listed: the game keeps this listing instead of making its own.
    platform::Assets assets;
    platform::DeviceOptions device;
    platform::ads::Settings ad_settings;
    platform::WebLinks links;
    // Null: services that never have an advert.
    std::unique_ptr<platform::ads::PrimaryService> primary_ads;
    std::unique_ptr<platform::ads::SecondaryService> secondary_ads;
    // Set when the two above are simulated: their adverts are then shown over the scene.
    std::shared_ptr<platform::ads::SimAds> simulated_ads;
};

class Game {
public:
    // `store` outlives the game (a second Game on it is a restart).
    Game(platform::PreferenceStore& store, GameConfig config);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Loads the scene; throws SceneDataError on bad data.
    void load(const char* scene_file = kSceneFile);
    // Load handlers, then start handlers; throws SceneDataError when game data they read is bad.
    void start();
    void frame(double seconds = platform::Engine::kFrameSeconds) { engine_->frame(seconds); }

    platform::Engine& engine() { return *engine_; }
    platform::DesktopDevice& device() { return device_; }
    const platform::Assets& assets() const { return assets_; }
    platform::PreferenceStore& store() { return store_; }
    platform::ads::PrimaryService& primary_ads() { return *primary_; }
    platform::ads::SecondaryService& secondary_ads() { return *secondary_; }
    platform::ads::Advertising& advertising() { return advertising_; }
    // Null unless the services are simulated.
    platform::ads::SimAds* simulated_ads() { return simulated_.get(); }

private:
    // Declaration order is destruction order, reversed: the engine goes first.
    platform::PreferenceStore& store_;
    platform::Assets assets_;
    platform::DesktopDevice device_;
    std::shared_ptr<platform::ads::SimAds> simulated_;
    std::unique_ptr<platform::ads::PrimaryService> primary_;
    std::unique_ptr<platform::ads::SecondaryService> secondary_;
    platform::ads::Advertising advertising_;
    platform::WebLinks links_;
    platform::ComponentRegistry registry_;
    std::unique_ptr<platform::Engine> engine_;
};

}  // namespace app
