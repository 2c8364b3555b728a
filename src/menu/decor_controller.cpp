// Decor_Controller: its registration table, scene fields and automation state.
#include "menu/decor_controller.h"

#include <nlohmann/json.hpp>

#include "model/bridge_configuration.h"

namespace menu {

void Decor_Controller::operations(platform::OperationTable<Decor_Controller>& t) {
    t.add("BackgroundTransform", &Decor_Controller::BackgroundTransform);
    t.add("Motion", &Decor_Controller::Motion);
}

void Decor_Controller::describe(platform::FieldBinder& b) {
    using platform::Needs;
    using platform::optional;
    using platform::Rule;
    b.component("bridge", bridge);
    b.object("title", title);
    b.object("downPanel", downPanel, Needs::Object, Rule::having({{"Start Button/Text", Needs::Label}, {"More Games/Text", Needs::Label}}));
    b.object("background", background);
    b.object("countryButton", countryButton);
    b.object("lumbrook", lumbrook);
    // Its child "Hints" opens the hints until they are first used.
    b.object("buttonPanelofBack", buttonPanelofBack, Needs::Object, Rule::having({{"Hints"}}));
    b.object("startButton", startButton);
    b.object("moreGames", moreGames);
    b.value("speed", speed, Rule::in(0.01, 10));
    b.object("header", header);
    b.object("levelsPanel", levelsPanel);
    b.object("gameplayPanel", gameplayPanel);
    b.object("hints", hints);
    b.object("maskUP", maskUP);
    b.object("white", white);
    b.object("GEO1", GEO1);
    b.object("GEO2", GEO2);
    b.object("GEO3", GEO3);

    // State the scene may preset; the game starts from these defaults.
    int code = indexOfBackButton;
    b.value("indexOfBackButton", code, Rule::in(0, 1002).or_absent());
    if (!model::is_resting_code(code)) b.fail("indexOfBackButton", "is not a navigation code (0..3, 22..25 or 1002)");
    indexOfBackButton.reset(code);
    b.value("backgroundUP", backgroundUP, optional());
    b.value("MyADinGameplay", MyADinGameplay, optional());
    b.value("cheatsactive", cheatsactive, optional());
    b.value("cheatone", cheatone, optional());
    b.value("ADcontrol", ADcontrol, optional());

    // Objects of screens still to come (parts list, cheat panel); optional until code uses them.
    b.objects("buttonsParts", buttonsParts, Needs::Object, optional());
    b.object("soon1", soon1, Needs::Object, optional());
    b.object("soon2", soon2, Needs::Object, optional());
    b.object("buttonPanel", buttonPanel, Needs::Object, optional());
    b.object("scrollView", scrollView, Needs::Object, optional());
    b.object("egg", egg, Needs::Object, optional());
    b.objects("StarsOFLevel", StarsOFLevel, Needs::Label, optional());
    b.object("cheats", cheats, Needs::Object, optional());
    b.object("cheatsecurity", cheatsecurity, Needs::Object, optional());
    b.object("ADcontrolButtonObject", ADcontrolButtonObject, Needs::Object, optional());
    b.object("PrimaryInterstitialButton", PrimaryInterstitialButton, Needs::Object, optional());
    b.object("PrimaryRewardButton", PrimaryRewardButton, Needs::Object, optional());
    b.object("PrimaryBannerButton", PrimaryBannerButton, Needs::Object, optional());
    b.object("SecondaryInterstitialButton", SecondaryInterstitialButton, Needs::Object, optional());
    b.object("SecondaryRewardButton", SecondaryRewardButton, Needs::Object, optional());
    b.object("SecondaryBannerButton", SecondaryBannerButton, Needs::Object, optional());
}

void Decor_Controller::dump(nlohmann::json& game) const { game["indexOfBackButton"] = indexOfBackButton.value(); }

}  // namespace menu
