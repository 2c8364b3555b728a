// Decor_Controller: its registration table, scene fields and automation state.
#include "menu/decor_controller.h"

#include <nlohmann/json.hpp>

#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "popups/popups_controller.h"

namespace menu {

// Connects the controller to the scene and reports its state. operations lists the methods that
// can be called by name, and describe binds the scene's fields to members along with the rules
// they must meet, so a name in either has to match the scene's data. describe also sets the
// starting navigation code, which the other methods then read: screen_name turns it into a word,
// and dump writes both, with the cheat flags and the progress of each part, for automation.
void Decor_Controller::operations(platform::OperationTable<Decor_Controller>& t) {
    t.add("TitleUP1", &Decor_Controller::TitleUP1)
        .add("TitleUP2", &Decor_Controller::TitleUP2)
        .add("TitleUP3", &Decor_Controller::TitleUP3)
        .add("MoreGames", &Decor_Controller::MoreGames)
        .add("Download", &Decor_Controller::Download)
        .add("ClickOnStartButton", &Decor_Controller::ClickOnStartButton)
        .add("BackgroundTransform", &Decor_Controller::BackgroundTransform)
        .add("Motion", &Decor_Controller::Motion)
        .add("ProgressBar", &Decor_Controller::ProgressBar)
        .add("ColoringParts", &Decor_Controller::ColoringParts)
        .add("FatPartButtons", &Decor_Controller::FatPartButtons)
        .add("Load", &Decor_Controller::Load)
        .add("ClickOnPart", &Decor_Controller::ClickOnPart)
        .add("ClickOnPartADS", &Decor_Controller::ClickOnPartADS)
        .add("ClickOnBackButton", &Decor_Controller::ClickOnBackButton)
        .add("BackAction", &Decor_Controller::BackAction)
        .add("Egg", &Decor_Controller::Egg)
        .add("Cheat", &Decor_Controller::Cheat)
        .add("CheatSecurity", &Decor_Controller::CheatSecurity)
        .add("PlusHearts", &Decor_Controller::PlusHearts)
        .add("ResetHearts", &Decor_Controller::ResetHearts)
        .add("PlusStars", &Decor_Controller::PlusStars)
        .add("ADcontrolButton", &Decor_Controller::ADcontrolButton);
}

void Decor_Controller::describe(platform::FieldBinder& b) {
    using platform::Needs;
    using platform::optional;
    using platform::Rule;
    b.component("bridge", bridge);
    b.object("title", title);
    // Localization::on_load writes the translated texts into these two labels without checking for
    // them, which is why the rule demands them.
    b.object("downPanel", downPanel, Needs::Object, Rule::having({{"Start Button/Text", Needs::Label}, {"More Games/Text", Needs::Label}}));
    b.object("background", background);
    b.object("countryButton", countryButton);
    b.object("lumbrook", lumbrook);
    // Its child "Hints" opens the hints until they are first used.
    b.object("buttonPanelofBack", buttonPanelofBack, Needs::Object, Rule::having({{"Hints"}}));
    b.object("startButton", startButton);
    b.object("moreGames", moreGames);
    // The duration that the menu's tweens share. The lower bound keeps it above zero.
    b.value("speed", speed, Rule::in(0.01, 10));
    // ResetHearts animates the "Health/Health" child, so a header without it must not get through.
    b.object("header", header, Needs::Object, Rule::having({{"Health/Health"}, {"Stars/Star"}}));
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
    // Read into a plain int first, which begins at the current code, so an absent field keeps the
    // default.
    b.value("indexOfBackButton", code, Rule::in(0, 1002).or_absent());
    // The range alone is too wide: 500 lies within 0 to 1002 but is no screen, and this second
    // test reports it. The codes that pass are those a game can rest at, not those of a running
    // transition.
    if (!model::is_resting_code(code)) b.fail("indexOfBackButton", "is not a navigation code (0..3, 22..25 or 1002)");
    indexOfBackButton.reset(code);
    b.value("backgroundUP", backgroundUP, optional());
    b.value("MyADinGameplay", MyADinGameplay, optional());
    b.value("cheatsactive", cheatsactive, optional());
    // CheatSecurity does nothing while this is false. A scene that presets it lets the second tap
    // sequence count without the first, though the taps themselves are still needed.
    b.value("cheatone", cheatone, optional());
    b.value("ADcontrol", ADcontrol, optional());

    // The parts list: one button per part, with the children its drawing operations address.
    Rule part_button = Rule::having({{"Title Text", Needs::Label}, {"Description Text", Needs::Label},
                                     {"Level Text", Needs::Label}, {"ADs Text", Needs::Label}, {"Star"}, {"Text", Needs::Label},
                                     {"LogoLock"}, {"LogoUnlock"}, {"Arrow"}, {"Background Of Button", Needs::Image},
                                     {"Bar", Needs::Image}, {"Delimiter", Needs::Image}, {"Progress"}, {"Substrate"},
                                     {"ADs Button", Needs::Button}, {"ADs Button/Text", Needs::Label}});
    // One button per part, because the list is indexed by part number; a shorter list would be
    // read past its end.
    part_button.entries = model::kPartCount;
    b.objects("buttonsParts", buttonsParts, Needs::Button, part_button);
    // Both placeholders share one rule, so a child added here is required of soon1 and soon2
    // alike.
    Rule soon = Rule::having({{"Title Text", Needs::Label}, {"Description Text", Needs::Label}, {"SOON/Text", Needs::Label}});
    b.object("soon1", soon1, Needs::Object, soon);
    b.object("soon2", soon2, Needs::Object, soon);
    b.object("buttonPanel", buttonPanel);
    b.object("scrollView", scrollView);
    // The labels are matched to parts by index as well, so their count has to follow kPartCount.
    b.objects("StarsOFLevel", StarsOFLevel, Needs::Label, Rule::count(model::kPartCount));

    // The easter egg and the developers' panel.
    b.object("egg", egg);
    b.object("cheats", cheats);
    b.object("cheatsecurity", cheatsecurity);
    b.object("ADcontrolButtonObject", ADcontrolButtonObject);
    // These six are the buttons that ad_test_buttons returns and ADcontrolButton shows. A new one
    // needs a line here and an entry in that list.
    b.object("PrimaryInterstitialButton", PrimaryInterstitialButton);
    b.object("PrimaryRewardButton", PrimaryRewardButton);
    b.object("PrimaryBannerButton", PrimaryBannerButton);
    b.object("SecondaryInterstitialButton", SecondaryInterstitialButton);
    b.object("SecondaryRewardButton", SecondaryRewardButton);
    b.object("SecondaryBannerButton", SecondaryBannerButton);
}

// A popup adds kPopupOffset to the code of the screen under it, and the name stays that of the
// screen. For the levels panel and the level the same sum also marks a transition, so activePopup
// decides: kLevelPlay plus the offset is "level" with a popup and "transition" without.
const char* Decor_Controller::screen_name() const {
    switch (indexOfBackButton.value()) {
        case model::kTitle:
        case model::kTitle + model::kPopupOffset: return "title";
        case model::kPartsList:
        case model::kPartsList + model::kPopupOffset: return "parts";
        case model::kLevelsPanel: return "levels";
        case model::kLevelPlay: return "level";
        // Without a popup these cover an in-level transition: a level being entered or changed.
        case model::kLevelsPanel + model::kPopupOffset: return bridge->POPUP->activePopup ? "levels" : "transition";
        case model::kLevelPlay + model::kPopupOffset: return bridge->POPUP->activePopup ? "level" : "transition";
        case model::kRound: return "round";
        case model::kAnswerCard: return "answer card";
        case model::kRoundSummary: return "summary";
        case model::kStatistics: return "statistics";
        // Catches every code not listed above, so a new screen reads as a transition until it gets
        // its own case.
        default: return "transition";
    }
}

// Needs bridge with its LEVELS and POPUP set, the latter because screen_name may ask for the
// active popup. It changes nothing in the controller.
void Decor_Controller::dump(nlohmann::json& game) const {
    game["indexOfBackButton"] = indexOfBackButton.value();
    game["screen"] = screen_name();
    game["cheatsactive"] = cheatsactive;
    game["cheatone"] = cheatone;
    game["ADcontrol"] = ADcontrol;
    game["eggPoint"] = eggPoint;
    // 0 means that no part is waited for, and the key is then left out, so a reader must treat its
    // absence as no wait.
    if (waitingPart != 0) game["waitingPart"] = waitingPart;  // only the browser ever waits
    // parts refers to the new array inside game, so the loop fills the output directly. Entries
    // follow the order of LEVELS->parts, which makes the index the part number, counted from 0.
    auto& parts = game["parts"] = nlohmann::json::array();
    for (const auto& p : bridge->LEVELS->parts)
        parts.push_back({{"unlockLevel", p.unlockLevel},
                         {"completeCount", p.completeCount},
                         {"ClickOnADSfromParts", p.ClickOnADSfromParts},
                         {"firstExit", p.firstExit}});
}

}  // namespace menu
