// Advertising of level play: requests with bounded retries, rewarded videos and what they pay,
// the part-entry and scheduled interstitials, the gift badge and the readiness indicator.
#include <charconv>

#include <nlohmann/json.hpp>

#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "platform/device/device.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"

namespace gameplay {

namespace {
// Seconds. load_failed doubles the wait after each scheduled retry, so six doublings take it from
// the first value to the cap.
constexpr double kFirstRetry = 1, kLongestRetry = 64;
}  // namespace

// Consent first: nothing is asked of either service before the privacy policy is accepted.
void Gameplay_Controller::start_advertising() {
    // A second call does nothing, so the listener is registered once and the three first loads are
    // not repeated. watch_reachability reads the same flag to stay idle until advertising has
    // begun.
    if (advertising_started_) return;
    advertising_started_ = true;
    auto& ads = *services().advertising;
    // Listening comes before initialize, so an event raised while the service starts up already
    // has a receiver.
    ad_connections_.push_back(ads.secondary.listen(*this));
    ads.secondary.initialize(ads.settings.secondaryGameId, false);
    LoadRewardBasedAd();
    RequestInterstitial();
    RequestBanner();
}

void Gameplay_Controller::LoadRewardBasedAd() {
    // Clearing the flag calls off a pending retry: the routine queued by load_failed finds it
    // false and returns without asking. The other two requests do the same for their units.
    retries_[kRewardedUnit].scheduled = false;
    rewardBasedVideo->load(services().advertising->settings.rewardedVideoUnitId);
}

// The rewarded video is one object that loads again, but each request here makes a new
// interstitial, so the handlers have to be connected anew. They go on before load(), so that a
// result reported during that call is not missed.
void Gameplay_Controller::RequestInterstitial() {
    retries_[kInterstitialUnit].scheduled = false;
    interstitial = services().advertising->primary.create_interstitial(services().advertising->settings.interstitialUnitId);
    interstitial_connections_[0] = interstitial->events.loaded.connect([this] { load_succeeded(kInterstitialUnit); });
    interstitial_connections_[1] = interstitial->events.failed_to_load.connect([this](const std::string&) { load_failed(kInterstitialUnit); });
    interstitial->load();
}

// Despite its name this unit is also created as an interstitial, from the banner unit id, which is
// why ShowBanner can ask is_loaded() and call show() on it.
void Gameplay_Controller::RequestBanner() {
    retries_[kBannerUnit].scheduled = false;
    banner = services().advertising->primary.create_interstitial(services().advertising->settings.bannerUnitId);
    banner_connections_[0] = banner->events.loaded.connect([this] { load_succeeded(kBannerUnit); });
    banner_connections_[1] = banner->events.failed_to_load.connect([this](const std::string&) { load_failed(kBannerUnit); });
    banner->load();
}

void Gameplay_Controller::request(int unit) {
    if (unit == kRewardedUnit) LoadRewardBasedAd();
    if (unit == kInterstitialUnit) RequestInterstitial();
    if (unit == kBannerUnit) RequestBanner();
}

void Gameplay_Controller::load_succeeded(int unit) {
    // A success ends the backoff, so the next failure waits one second again, however long the
    // last wait had grown.
    retries_[unit].delay = kFirstRetry;
    retries_[unit].waiting_for_network = false;
}

// Instead of asking again at once (which offline spins every frame and gets a game throttled),
// a failed unit is asked again after 1 s, 2, 4 ... up to 64 s, and not at all while offline.
void Gameplay_Controller::load_failed(int unit) {
    Retry& r = retries_[unit];
    // One timer per unit: a further failure while a retry is pending neither queues another nor
    // doubles the delay.
    if (r.scheduled) return;
    if (!services().device.internet_reachable()) {
        r.waiting_for_network = true;
        return;
    }
    r.scheduled = true;
    // The current delay is read before it is doubled: the first failure waits 1 s and leaves 2 for
    // the next. After a wait of 64 s, 128 is cut back to 64.
    const double delay = r.delay;
    r.delay = std::min(r.delay * 2, kLongestRetry);
    services().routines.after(delay, [this, unit] {
        Retry& again = retries_[unit];
        if (!again.scheduled) return;  // asked for in the meantime
        again.scheduled = false;
        // The connection may have dropped during the wait, so it is checked again. An offline unit
        // is parked for watch_reachability instead of using up a request.
        if (!services().device.internet_reachable()) {
            again.waiting_for_network = true;
            return;
        }
        request(unit);
    });
}

// Queues its own next run before any early return, so the watch goes on whatever this pass finds.
// Start it once; a second call would add a second loop.
void Gameplay_Controller::watch_reachability() {
    // Looked at once a second of game time; back online, each waiting unit is asked once.
    services().routines.after(1.0, [this] { watch_reachability(); });
    if (!advertising_started_) return;
    bool waiting = false;
    for (auto& r : retries_) waiting = waiting || r.waiting_for_network;
    if (!waiting || !services().device.internet_reachable()) return;
    for (int unit = 0; unit < kUnits; ++unit) {
        retries_[unit].waiting_for_network = false;
        retries_[unit].delay = kFirstRetry;
        request(unit);
    }
}

// The wait the next failure will use, not the one now running: after a first failure it is already
// 2.
double Gameplay_Controller::retry_delay(int unit) const { return retries_[unit].delay; }

// Acts on the part that is current when the advert ends or is shown, because partID is read at
// that moment.
void Gameplay_Controller::clear_first_exit() { bridge->LEVELS->parts[partID].firstExit = false; }

void Gameplay_Controller::close_prompt() {
    auto* popup = bridge->POPUP;
    if (!popup->activePopup) return;  // a video asked for with no prompt open closes nothing
    popup->close_at_once(*popup->blackOut);
}

// Tries the primary rewarded video, then the secondary service's. If neither is ready, nothing is
// shown and an open prompt stays open, but a new load has been asked for. The payout comes later,
// through HandleOnAdRewarded or OnFinish, which both end in pay_reward.
void Gameplay_Controller::ShowRewardAD(const std::string& rewardID) {
    auto& ads = *services().advertising;
    if (!services().device.internet_reachable()) {
        bridge->POPUP->InternetPopupInPopup();
        return;
    }
    // Set only after the connection check, so a tap made offline leaves the earlier pending reward
    // as it was. pay_reward has no argument and relies on this field.
    reward = rewardID;
    // These three are asked for from a prompt, which has to close before the video covers it. The
    // gift and the part numbers leave popups alone.
    const bool from_prompt = rewardID == "hint1" || rewardID == "hint2" || rewardID == "get5";
    if (rewardBasedVideo->is_loaded()) {
        if (from_prompt) close_prompt();
        rewardBasedVideo->show();
        // The next video is requested as soon as this one is shown, so that one may be ready for
        // the following request.
        LoadRewardBasedAd();
        return;
    }
    LoadRewardBasedAd();
    if (ads.secondary.is_ready("rewardedVideo")) {
        if (from_prompt) close_prompt();
        ads.secondary.show("rewardedVideo");
    }
}

void Gameplay_Controller::pay_reward() {
    if (reward == "AD") {
        clear_first_exit();
        return;
    }
    if (reward.empty()) return;
    if (reward == "hint1") {
        DOIT(2, 1);
    } else if (reward == "hint2") {
        DOIT(2, 2);
    } else if (reward == "get5") {
        bridge->POPUP->Get5();
        giftAD->set_active(false);
    } else if (reward == "giftAD") {
        // A negative loss adds hearts: 5 when the store has Gift2, otherwise 3. Gift writes the
        // same numbers on the badge, so change both together.
        MinusHealth(services().store.has("Gift2") ? -5 : -3);
        giftAD->set_active(false);
    } else {
        int part = 0;
        auto [end, ec] = std::from_chars(reward.data(), reward.data() + reward.size(), part);
        // Any other reward is taken as a part number, and only if the whole string parses: "12"
        // opens part 12, while "12a" stops at the letter and is ignored.
        if (ec == std::errc() && end == reward.data() + reward.size()) bridge->DECOR->ClickOnPartADS(part);
    }
}

// Falls back from the primary interstitial to the secondary video, then to ShowBanner(false). Each
// path clears firstExit for an "AD" reward: the first and last do it here at once, the secondary
// video in OnFinish when it is skipped or finished.
void Gameplay_Controller::ShowAD() {
    auto& ads = *services().advertising;
    if (interstitial->is_loaded()) {
        interstitial->show();
        RequestInterstitial();
        if (reward == "AD") clear_first_exit();
        return;
    }
    RequestInterstitial();
    if (ads.secondary.is_ready("video"))
        ads.secondary.show("video");
    else
        ShowBanner(false);
}

void Gameplay_Controller::ShowBanner(bool trueBanner) {
    auto& ads = *services().advertising;
    if (trueBanner) reward = "";
    if (banner->is_loaded()) {
        banner->show();
        RequestBanner();
    } else {
        RequestBanner();
        if (ads.secondary.is_ready("display")) ads.secondary.show("display");
    }
    // Runs whether or not an advert could be shown, so a part entry with nothing loaded still
    // clears firstExit.
    if (!trueBanner && reward == "AD") clear_first_exit();
}

// Within 0 to 139 this picks 6, 11, 22, 27 and so on up to 134 and 139, two in each run of 16
// totals. 139 itself counts, as 139 % 16 is 11.
bool Gameplay_Controller::scheduled_total(int stars) { return stars >= 0 && stars <= 139 && (stars % 16 == 6 || stars % 16 == 11); }

// Shows at most one advert per scheduled total. At 22 stars the first call shows it and lowers
// showAD, and further calls at 22 show nothing. A call at 23 raises the flag again for 27. Offline
// calls return before touching the flag, so the advert is still due once the connection is back.
void Gameplay_Controller::BannerAD() {
    if (!services().device.internet_reachable()) return;
    auto& store = services().store;
    if (!scheduled_total(starPoint)) {
        showAD = true;
        store.remove("showAD");
        return;
    }
    if (showAD) ShowBanner(true);
    showAD = false;
    store.set("showAD", 1);
}

void Gameplay_Controller::GiftAD() { ShowRewardAD("giftAD"); }

void Gameplay_Controller::Gift() {
    services().routines.after(1.2, [this] {
        giftAD->set_active(true);
        giftAD->child("Text")->label->text = services().store.has("Gift2") ? "5" : "3";
        services().tweens.on(*giftAD).scale(1.6f, 0.2f).scale(1, 0.2f);
    });
}

void Gameplay_Controller::OpenLevelForAD(const std::string& index) {
    // The part number travels as the reward string and comes back to DECOR through the last branch
    // of pay_reward.
    if (!bridge->DECOR->indexOfBackButton.admits(model::NavOp::OpenLevelForAD)) return;
    ShowRewardAD(index);
}

void Gameplay_Controller::show_readiness() {
    if (!bridge->DECOR->ADcontrol) return;
    auto& secondary = services().advertising->secondary;
    auto colour = [](SceneObject* label, bool ready) { label->label->color = ready ? kReadyColour : kNotReadyColour; };
    // The interstitial and the banner are created by their first request, so either may still be
    // null when the indicator is drawn.
    colour(interstitiak, interstitial && interstitial->is_loaded());
    colour(rewardk, rewardBasedVideo->is_loaded());
    colour(bannerk, banner && banner->is_loaded());
    colour(banneru, secondary.is_ready("display"));
    colour(rewardu, secondary.is_ready("rewardedVideo"));
    colour(interstitiau, secondary.is_ready("video"));
}

void Gameplay_Controller::HandleOnAdLoaded() { load_succeeded(kRewardedUnit); }
void Gameplay_Controller::HandleOnAdFailedToLoad(const std::string&) { load_failed(kRewardedUnit); }
void Gameplay_Controller::HandleOnAdOpening() {}
void Gameplay_Controller::HandlerOnAdStarted() {}
void Gameplay_Controller::HandleOnAdClosed() {}
void Gameplay_Controller::HandleOnAdRewarded(const std::string&, double) { pay_reward(); }
// Following an advert out of the game asks again only for the units that have nothing loaded
// and nothing coming, once each.
void Gameplay_Controller::HandleOnAdLeavingApplication() {
    if (!rewardBasedVideo->is_loaded() && !retries_[kRewardedUnit].scheduled) LoadRewardBasedAd();
    if (!interstitial->is_loaded() && !retries_[kInterstitialUnit].scheduled) RequestInterstitial();
    if (!banner->is_loaded() && !retries_[kBannerUnit].scheduled) RequestBanner();
}
void Gameplay_Controller::OnReady(const std::string&) {}
void Gameplay_Controller::OnError(const std::string&) {}
void Gameplay_Controller::OnStart(const std::string&) {}
// A skipped video pays nothing, but still clears firstExit if it was the part-entry advert. A
// result other than skipped or finished changes nothing.
void Gameplay_Controller::OnFinish(const std::string&, platform::ads::ShowResult result) {
    if (result == platform::ads::ShowResult::Skipped) {
        if (reward == "AD") clear_first_exit();
    } else if (result == platform::ads::ShowResult::Finished) {
        pay_reward();
    }
}

}  // namespace gameplay
