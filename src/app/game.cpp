// Building one game from its configuration.
#include "app/game.h"

#include "app/game_app.h"
#include "localization/localization.h"

namespace app {

namespace {
template <class T, class Null>
std::unique_ptr<T> or_null(std::unique_ptr<T> given) {
    return given ? std::move(given) : std::make_unique<Null>();
}
}  // namespace

Game::Game(platform::PreferenceStore& store, GameConfig config)
    : store_(store),
      assets_(std::move(config.assets)),
      device_(config.device),
      simulated_(std::move(config.simulated_ads)),
      primary_(or_null<platform::ads::PrimaryService, platform::ads::NullPrimaryService>(std::move(config.primary_ads))),
      secondary_(or_null<platform::ads::SecondaryService, platform::ads::NullSecondaryService>(std::move(config.secondary_ads))),
      advertising_{*primary_, *secondary_, std::move(config.ad_settings)},
      links_(std::move(config.links)) {
    register_components(registry_);
    engine_ = std::make_unique<platform::Engine>(store_, assets_, device_, registry_);
    engine_->services().advertising = &advertising_;
    engine_->services().links = &links_;
}

Game::~Game() { engine_.reset(); }

void Game::load(const char* scene_file) {
    engine_->load(scene_file);
    if (simulated_) {
        simulated_->attach(*engine_);  // after the scene, so its adverts lie over all of it
        // The test advert speaks the player's language, from the string table in force when it shows.
        if (auto* words = dynamic_cast<localization::Localization*>(engine_->component("Localization")))
            simulated_->set_words([words](const std::string& key) { return words->GetMyAD(key); });
    }
}

void Game::start() { engine_->start(); }

}  // namespace app
