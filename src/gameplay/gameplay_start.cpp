// Scene start of level play: the saved global counters and the advertising set-up.
#include <string>

#include "gameplay/gameplay_controller.h"
#include "platform/preference_store.h"

namespace gameplay {

namespace {
void show_count(SceneObject* label, SceneObject* hint, int count) {
    SceneObject* plus = hint ? hint->find("Popup/Plus") : nullptr;
    if (count <= 0) {
        if (label) label->set_active(false);
        if (plus) plus->set_active(true);
    } else {
        if (label) label->label->text = std::to_string(count);
        if (plus) plus->set_active(false);
    }
}
}  // namespace

void Gameplay_Controller::on_start() {
    auto& store = services().store;
    if (store.has("clickNoHintCount")) clickNoHintCount = store.get("clickNoHintCount");
    starPoint = store.get("Stars", 0);
    if (starsOnHeader) starsOnHeader->label->text = std::to_string(starPoint);
    hintDelete2AnswerCount = store.get("hintDelete2AnswerCount", 2);
    show_count(hintDelete2AnswerText, hint1, hintDelete2AnswerCount);
    hintShowAnswerCount = store.get("showAnswerCount", 2);
    show_count(hintShowAnswerText, hint2, hintShowAnswerCount);
    healthPoint = store.get("Health", 5);
    if (healthOnHeader) healthOnHeader->label->text = std::to_string(healthPoint);
    if (store.has("clickDownload")) clickDownload = true;
    if (store.has("showAD")) showAD = false;

    if (auto* ads = services().advertising) {
        ads->secondary.set_listener(this);
        ads->secondary.initialize(ads->settings.secondaryGameId, false);
        rewardBasedVideo = &ads->primary.rewarded_video();
        auto& ev = rewardBasedVideo->events;
        ev.closed = [this] { HandleOnAdClosed(); };
        ev.failed_to_load = [this](const std::string& m) { HandleOnAdFailedToLoad(m); };
        ev.leaving_application = [this] { HandleOnAdLeavingApplication(); };
        ev.loaded = [this] { HandleOnAdLoaded(); };
        ev.opening = [this] { HandleOnAdOpening(); };
        ev.rewarded = [this](const std::string& type, double amount) { HandleOnAdRewarded(type, amount); };
        ev.started = [this] { HandlerOnAdStarted(); };
        LoadRewardBasedAd();
        RequestInterstitial();
        RequestBanner();
    }
}

}  // namespace gameplay
