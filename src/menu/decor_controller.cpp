// The menu's fields and the two layout operations other screens call.
#include "menu/decor_controller.h"

#include <nlohmann/json.hpp>

#include "model/bridge_configuration.h"
#include "model/navigation.h"
#include "platform/tweens.h"

namespace menu {

void Decor_Controller::operations(platform::OperationTable<Decor_Controller>& t) {
    t.add("BackgroundTransform", &Decor_Controller::BackgroundTransform);
    t.add("Motion", &Decor_Controller::Motion);
}

void Decor_Controller::describe(platform::FieldBinder& b) {
    using platform::Needs;
    b.component("bridge", bridge);
    b.object("title", title);
    b.object("downPanel", downPanel);
    b.object("background", background);
    b.objects("buttonsParts", buttonsParts);
    b.object("soon1", soon1);
    b.object("soon2", soon2);
    b.object("countryButton", countryButton);
    b.object("lumbrook", lumbrook);
    b.object("buttonPanelofBack", buttonPanelofBack);
    b.object("startButton", startButton);
    b.object("buttonPanel", buttonPanel);
    b.object("scrollView", scrollView);
    b.value("speed", speed);
    b.object("header", header);
    b.object("levelsPanel", levelsPanel);
    b.object("gameplayPanel", gameplayPanel);
    b.value("indexOfBackButton", indexOfBackButton);
    b.object("hints", hints);
    b.value("backgroundUP", backgroundUP);
    b.object("maskUP", maskUP);
    b.object("white", white);
    b.object("egg", egg);
    b.object("GEO1", GEO1);
    b.object("GEO2", GEO2);
    b.object("GEO3", GEO3);
    b.object("moreGames", moreGames);
    b.objects("StarsOFLevel", StarsOFLevel, Needs::Label);
    b.value("MyADinGameplay", MyADinGameplay);
    b.object("cheats", cheats);
    b.value("cheatsactive", cheatsactive);
    b.value("cheatone", cheatone);
    b.value("ADcontrol", ADcontrol);
    b.object("cheatsecurity", cheatsecurity);
    b.object("ADcontrolButtonObject", ADcontrolButtonObject);
    b.object("PrimaryInterstitialButton", PrimaryInterstitialButton);
    b.object("PrimaryRewardButton", PrimaryRewardButton);
    b.object("PrimaryBannerButton", PrimaryBannerButton);
    b.object("SecondaryInterstitialButton", SecondaryInterstitialButton);
    b.object("SecondaryRewardButton", SecondaryRewardButton);
    b.object("SecondaryBannerButton", SecondaryBannerButton);
}

void Decor_Controller::Motion() {
    if (hints) hints->set_active(true);
    if (levelsPanel) levelsPanel->set_active(false);
    if (gameplayPanel) gameplayPanel->set_active(true);
}

void Decor_Controller::BackgroundTransform(int index) {
    if (index < 1 || index > 3) return;
    auto& tweens = services().tweens;
    constexpr bool snap = true;
    const platform::Vec2 bottom_min{0, 0}, bottom_max{1, 0};

    if (index != 1 && maskUP) maskUP->set_active(false);
    if (downPanel) {
        if (index == 1) {
            downPanel->set_anchors({0, 1}, {1, 1});
            downPanel->rect.anchored_position = {0, -1250};
        } else {
            downPanel->set_anchors(bottom_min, bottom_max);
            downPanel->rect.anchored_position = {0, 1170};
        }
        tweens.move_y(*downPanel, index == 1 ? -315.f : index == 2 ? 248.f : 318.f, speed, snap);
    }
    if (index == 3) {
        if (countryButton) {
            countryButton->set_anchors(bottom_min, bottom_max);
            countryButton->rect.anchored_position = {0, 1113};
            tweens.move_y(*countryButton, 296, speed, snap, [this] {
                indexOfBackButton -= model::kPopupOffset;
                indexOfBackButton += 1;
            });
        }
        if (gameplayPanel) gameplayPanel->set_active(true);
        if (levelsPanel) tweens.move_y(*levelsPanel, -levelsPanel->rect_size().y, speed, snap);
    }
    if (background) {
        if (index == 1)
            tweens.move_y(*background, background->rect_size().y, speed, snap, [this] {
                if (maskUP) maskUP->set_active(true);
            });
        else
            tweens.move_y(*background, 184.32f, speed, snap);
    }
    backgroundUP = index == 1;
}

void Decor_Controller::dump(nlohmann::json& game) const { game["indexOfBackButton"] = indexOfBackButton; }

}  // namespace menu
