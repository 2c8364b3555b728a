// Scene start of level play: the saved global counters and the advertising set-up.
#include <string>

#include "gameplay/gameplay_controller.h"
#include "platform/store/preference_store.h"

namespace gameplay {

namespace {
// Brings level play to its saved state when the scene starts. Counters come from the store and go
// straight to their labels, and a hint with no stock left shows its plus sign in place of a
// number. The rewarded video's events are connected before any advertising is started, so its
// first answers find their handlers. Advertising starts here only when the "Policy" key is already
// stored.
void show_count(SceneObject* label, SceneObject* hint, int count) {
    SceneObject* plus = hint->find("Popup/Plus");
    // The number is not switched on in the other branch, so its label has to be active in the
    // scene.
    if (count <= 0) {
        label->set_active(false);
        plus->set_active(true);
    } else {
        label->label->text = std::to_string(count);
        plus->set_active(false);
    }
}
}  // namespace

void Gameplay_Controller::on_start() {
    auto& store = services().store;
    if (store.has("clickNoHintCount")) clickNoHintCount = store.get("clickNoHintCount");
    starPoint = store.get("Stars", 0);
    starsOnHeader->label->text = std::to_string(starPoint);
    // A store without these keys gives two of each hint and, below, five hearts.
    hintDelete2AnswerCount = store.get("hintDelete2AnswerCount", 2);
    show_count(hintDelete2AnswerText, hint1, hintDelete2AnswerCount);
    hintShowAnswerCount = store.get("showAnswerCount", 2);
    show_count(hintShowAnswerText, hint2, hintShowAnswerCount);
    healthPoint = store.get("Health", 5);
    healthOnHeader->label->text = std::to_string(healthPoint);
    if (store.has("clickDownload")) clickDownload = true;
    // Only the presence of the key counts, not its value.
    if (store.has("showAD")) showAD = false;

    // The connections die with this component, so a service that outlives it calls nobody.
    auto& ads = *services().advertising;
    rewardBasedVideo = &ads.primary.rewarded_video();
    auto& ev = rewardBasedVideo->events;
    ad_connections_.push_back(ev.closed.connect([this] { HandleOnAdClosed(); }));
    ad_connections_.push_back(ev.failed_to_load.connect([this](const std::string& m) { HandleOnAdFailedToLoad(m); }));
    ad_connections_.push_back(ev.leaving_application.connect([this] { HandleOnAdLeavingApplication(); }));
    ad_connections_.push_back(ev.loaded.connect([this] { HandleOnAdLoaded(); }));
    ad_connections_.push_back(ev.opening.connect([this] { HandleOnAdOpening(); }));
    ad_connections_.push_back(ev.rewarded.connect([this](const std::string& type, double amount) { HandleOnAdRewarded(type, amount); }));
    ad_connections_.push_back(ev.started.connect([this] { HandlerOnAdStarted(); }));
    // Read once here, so accepting the policy later does not change the answer for this session.
    first_session_ = !store.has("Policy");
    if (store.has("Policy")) start_advertising();
    watch_reachability();
}

}  // namespace gameplay
