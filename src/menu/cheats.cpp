// The easter egg and the developers' panel, opened by two counted tap sequences on the title.
#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"

namespace menu {

namespace {
// How much of the second-stage target a developer sees once past the first stage: a faint ring.
constexpr float kCheatTargetAlpha = 0.06f;
}  // namespace

// Counts taps for an egg and for a developers' panel that needs two stages. Cheat has to reach
// kFirstStageTaps, which sets cheatone; CheatSecurity ignores taps until then and opens the panel
// at kSecondStageTaps. Further methods change hearts and stars and bring up the ad test buttons.
void Decor_Controller::Egg() {
    if (++eggPoint != 10) return;
    egg->set_active(true);
    services().tweens.on(*egg).scale(1.4f, speed).scale(1, speed);
}

void Decor_Controller::Cheat() {
    if (!kCheatsBuilt) return;
    if (++cheatOnePoint != kFirstStageTaps) return;
    cheatone = true;
    services().tweens.on(*lumbrook).move_y(80.5f, 0.6f).call([this] {
        for_each_object(*lumbrook, [](SceneObject& o) {
            if (o.image) o.image->color = {0, 0, 0, 0};
        });
    });
    cheatsecurity->set_active(true);
    // The title shows the target to every player (going back from the parts list does), clear;
    // only someone past the first stage gets to see where it is.
    if (cheatsecurity->image) cheatsecurity->image->color.a = kCheatTargetAlpha;
}

void Decor_Controller::CheatSecurity() {
    if (!cheatone) return;
    if (++cheatPoint != kSecondStageTaps) return;
    cheatsactive = true;
    cheats->set_active(true);
    services().tweens.on(*cheats).move_y(-81.2f, 0.6f);
    cheatPoint = 0;
}

void Decor_Controller::PlusHearts() { bridge->GAMEPLAY->MinusHealth(-200); }

void Decor_Controller::ResetHearts() {
    auto* gp = bridge->GAMEPLAY;
    // Field, header label and stored value are written separately here and must agree.
    gp->healthPoint = 0;
    gp->healthOnHeader->label->text = "0";
    services().store.set("Health", 0);
    services().tweens.on(*header->find("Health/Health")).scale(1.8f, 0.2f).scale(1, 0.2f);
}

void Decor_Controller::PlusStars() {
    bridge->GAMEPLAY->PlusStar(5);
    // Comes after PlusStar so that unlocks are judged with the added stars.
    bridge->POPUP->CheckStarUnlocks();
}

void Decor_Controller::ADcontrolButton() {
    ADcontrol = true;
    ADcontrolButtonObject->set_active(false);
    for (SceneObject* b : ad_test_buttons()) b->set_active(true);
}

std::vector<SceneObject*> Decor_Controller::ad_test_buttons() const {
    return {PrimaryInterstitialButton, PrimaryRewardButton, PrimaryBannerButton,
            SecondaryInterstitialButton, SecondaryRewardButton, SecondaryBannerButton};
}

}  // namespace menu
