// Building one game from its configuration.
#include "app/game.h"

#include "app/game_app.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"

#include <string>

namespace app {

namespace {
template <class T, class Null>
std::unique_ptr<T> or_null(std::unique_ptr<T> given) {
    return given ? std::move(given) : std::make_unique<Null>();
}
// What the store says when nothing can be saved this run, in a strip along the bottom of the
// screen for the whole run: the player must know before playing that progress will not last.
// It takes no taps, so the controls under it still work.
platform::SceneObject& show_store_notice(platform::SceneObject& root, const std::string& text) {
    platform::SceneObject& strip = root.add_child("Store Notice");
    strip.rect.anchor_min = {0, 0};
    strip.rect.anchor_max = {1, 0};
    strip.rect.pivot = {0.5f, 0};
    strip.rect.size_delta = {0, 180};  // below the title's lowest button
    strip.image = platform::Image{};
    strip.image->color = {0.05f, 0.07f, 0.13f, 0.92f};
    strip.image->raycast = false;
    platform::SceneObject& words = strip.add_child("Text");
    words.rect.anchor_min = {0, 0};
    words.rect.anchor_max = {1, 1};
    words.rect.size_delta = {-60, -20};
    words.label = platform::Label{};
    words.label->text = text;
    words.label->font_size = 34;
    words.label->color = {1, 0.85f, 0.45f, 1};
    return strip;
}

// The player reads the notice on the title (with or without a popup over it), where it hides no
// control, in the language in force, also after switching it in the settings; the store's own
// sentence (English, with the reason) stays when the table has no such text.
void follow_title(platform::Engine& engine, platform::SceneObject& strip, platform::Label& label, std::string english) {
    auto* words = dynamic_cast<localization::Localization*>(engine.component("Localization"));
    auto* decor = dynamic_cast<menu::Decor_Controller*>(engine.component("Decor_Controller"));
    engine.add_frame_step([words, decor, &strip, &label, english = std::move(english), shown = -1](double) mutable {
        if (decor) {
            const int code = decor->indexOfBackButton;
            strip.set_active(code == model::kTitle || code == model::kTitle + model::kPopupOffset);
        }
        if (!words || words->current() == shown) return;
        shown = words->current();
        const std::string said = words->GetStringPopups("progress not saved");
        label.text = said.empty() ? english : said;
    });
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
    // The services hold pointers to members of this object, so the engine must be gone before
    // those members are.
    engine_->services().advertising = &advertising_;
    engine_->services().links = &links_;
}

Game::~Game() { engine_.reset(); }

void Game::load(const char* scene_file) {
    engine_->load(scene_file);
    // Waits for the store, which opened while the scene loaded; what it says lies over the scene.
    if (const std::string notice = store_.notice(); !notice.empty())
    {
        platform::SceneObject& strip = show_store_notice(engine_->root(), notice);
        follow_title(*engine_, strip, *strip.child("Text")->label, notice);
    }
    if (simulated_) {
        simulated_->attach(*engine_);  // after the scene, so its adverts lie over all of it
        // The test advert speaks the player's language, from the string table in force when it shows.
        if (auto* words = dynamic_cast<localization::Localization*>(engine_->component("Localization")))
            simulated_->set_words([words](const std::string& key) { return words->GetMyAD(key); });
    }
}

void Game::start() { engine_->start(); }

}  // namespace app
