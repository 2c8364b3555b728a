// The developers' panel's operations on level play: closing it, solving a level, all stars,
// and showing each kind of advert on demand.
#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"

namespace gameplay {

void Gameplay_Controller::CloseCheats() {
    auto* decor = bridge->DECOR;
    decor->cheatsactive = false;
    services().tweens.on(*decor->cheats).move_y(81.2f, 0.6f);
    decor->ADcontrol = false;
    decor->ADcontrolButtonObject->set_active(true);
    for (SceneObject* b : decor->ad_test_buttons()) b->set_active(false);
}

void Gameplay_Controller::ShowAnswerCheat() { CompleteAnswer(); }

void Gameplay_Controller::AllLevels() {
    PlusStar(999);
    bridge->POPUP->CheckStarUnlocks();
}

// Each shows only: no check of the connection or of readiness, and the pending reward stays.
void Gameplay_Controller::PrimaryInterstitial() {
    interstitial->show();
    RequestInterstitial();
}
void Gameplay_Controller::PrimaryReward() {
    rewardBasedVideo->show();
    LoadRewardBasedAd();
}
void Gameplay_Controller::PrimaryBanner() {
    banner->show();
    RequestBanner();
}
void Gameplay_Controller::SecondaryInterstitial() { services().advertising->secondary.show("video"); }
void Gameplay_Controller::SecondaryReward() { services().advertising->secondary.show("rewardedVideo"); }
void Gameplay_Controller::SecondaryBanner() { services().advertising->secondary.show("display"); }

}  // namespace gameplay
