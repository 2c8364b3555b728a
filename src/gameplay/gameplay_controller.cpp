// Gameplay_Controller: its registration table, scene fields and automation state.
#include "gameplay/gameplay_controller.h"

#include <nlohmann/json.hpp>

#include "model/bridge_configuration.h"
#include "model/level_configuration.h"

namespace gameplay {

void Gameplay_Controller::operations(platform::OperationTable<Gameplay_Controller>& t) {
    t.add("ClickFromLevel", &Gameplay_Controller::ClickFromLevel)
        .add("ClickOnLevel", &Gameplay_Controller::ClickOnLevel)
        .add("HintsControll", &Gameplay_Controller::HintsControll)
        .add("BannerAD", &Gameplay_Controller::BannerAD)
        .add("OpenLevelForAD", &Gameplay_Controller::OpenLevelForAD)
        .add("ShowAD", &Gameplay_Controller::ShowAD);
}

void Gameplay_Controller::describe(platform::FieldBinder& b) {
    using platform::Needs;
    using platform::optional;
    using platform::Rule;
    b.component("bridge", bridge);
    // Operations index these by button and level number without checking.
    b.objects("answersButtons", answersButtons, Needs::Button, Rule::count(model::kAnswerCount));
    b.objects("answersText", answersText, Needs::Label, Rule::count(model::kAnswerCount));
    b.objects("answersFlags", answersFlags, Needs::Image, Rule::count(model::kAnswerCount));
    b.objects("prewieCards", prewieCards, Needs::Button, Rule::count(model::kLevelCount));
    b.object("afterAnswerFlag", afterAnswerFlag, Needs::Image);
    b.object("afterAnswerText", afterAnswerText, Needs::Label);
    b.object("healthOnHeader", healthOnHeader, Needs::Label);
    b.object("starsOnHeader", starsOnHeader, Needs::Label);
    b.object("pictureLeftFar", pictureLeftFar, Needs::Image);
    b.object("pictureLeft", pictureLeft, Needs::Image);
    b.object("pictureCentre", pictureCentre, Needs::Image);
    b.object("pictureRight", pictureRight, Needs::Image);
    b.object("pictureRightFar", pictureRightFar, Needs::Image);
    b.object("cardLeftFar", cardLeftFar);
    b.object("cardLeft", cardLeft);
    b.object("cardCentre", cardCentre);
    b.object("cardRight", cardRight);
    b.object("cardRightFar", cardRightFar);
    // A hint button's face is its child "Image"; "Popup/Plus" is its badge for more hints.
    b.object("hint1", hint1, Needs::Object, Rule::having({{"Image", Needs::Image}, {"Popup/Plus"}}));
    b.object("hint2", hint2, Needs::Object, Rule::having({{"Image", Needs::Image}, {"Popup/Plus"}}));
    b.object("strokeOfFlag", strokeOfFlag);
    b.object("hintDelete2AnswerText", hintDelete2AnswerText, Needs::Label);
    b.object("hintShowAnswerText", hintShowAnswerText, Needs::Label);
    b.object("cheatButton", cheatButton);
    b.object("terravox", terravox);
    b.object("giftAD", giftAD);
    b.object("plusik", plusik);
    b.value("posX", posX, Rule::in(-2000, 2000));
    b.value("posYLeft", posYLeft, Rule::in(-2000, 2000));
    b.value("posYRight", posYRight, Rule::in(-2000, 2000));
    b.value("speeds", speeds, Rule::in(0.01, 10));
    b.value("starsLevel", starsLevel, Rule::in(0, model::kPartCount * model::kLevelCount));
    if (starsLevel.size() != std::size_t(model::kPartCount)) b.fail("starsLevel", "needs a threshold for each of the nine parts");

    // State the scene may preset; the game starts from these defaults.
    b.value("partID", partID, Rule::in(0, model::kPartCount - 1).or_absent());
    b.value("lvlID", lvlID, Rule::in(0, model::kLevelCount - 1).or_absent());
    b.value("visibleButtons", visibleButtons, optional());
    b.value("showAD", showAD, optional());

    // Sounds, panels and advertising indicators still to come; optional until code uses them.
    b.asset("right", right, optional());
    b.asset("wrong", wrong, optional());
    b.asset("hint", hint, optional());
    b.object("audiohint", audiohint, Needs::Audio, optional());
    b.object("audio", audio, Needs::Audio, optional());
    b.object("answerssounds", answerssounds, Needs::Audio, optional());
    b.object("panelOfNewLevelUnlock", panelOfNewLevelUnlock, Needs::Object, optional());
    b.object("panelOf16", panelOf16, Needs::Object, optional());
    b.object("allLevelsPopup", allLevelsPopup, Needs::Object, optional());
    b.object("interstitiak", interstitiak, Needs::Label, optional());
    b.object("rewardk", rewardk, Needs::Label, optional());
    b.object("bannerk", bannerk, Needs::Label, optional());
    b.object("interstitiau", interstitiau, Needs::Label, optional());
    b.object("rewardu", rewardu, Needs::Label, optional());
    b.object("banneru", banneru, Needs::Label, optional());
}

model::Levels& Gameplay_Controller::level() const { return bridge->LEVELS->parts[partID].levels[lvlID]; }

void Gameplay_Controller::dump(nlohmann::json& game) const {
    game["healthPoint"] = healthPoint;
    game["starPoint"] = starPoint;
    game["hintDelete2AnswerCount"] = hintDelete2AnswerCount;
    game["hintShowAnswerCount"] = hintShowAnswerCount;
    game["partID"] = partID;
    game["lvlID"] = lvlID;
    game["visibleButtons"] = visibleButtons;
    game["reward"] = reward;
    const model::Levels& l = level();
    game["level"] = {{"picture", l.picture},
                     {"answers", l.answers},
                     {"numberOfTrue", l.numberOfTrue},
                     {"flags", l.flags},
                     {"flagOfTrueAnswer", l.flagOfTrueAnswer},
                     {"hintDeleteButtonsLevel", l.hintDeleteButtonsLevel},
                     {"hintShowAnswerLevel", l.hintShowAnswerLevel},
                     {"afterAnswer", l.afterAnswer},
                     {"levelComplete", l.levelComplete},
                     {"haveWrongAnswer", l.haveWrongAnswer},
                     {"haveWrongAnswerRARECASE", l.haveWrongAnswerRARECASE},
                     {"wrongAnswer", l.wrongAnswer},
                     {"wrongCount", l.wrongCount},
                     {"wrongAnswerInt", l.wrongAnswerInt},
                     {"deleteHint", l.deleteHint},
                     {"deleteFirstAnswer", l.deleteFirstAnswer},
                     {"deleteSecondAnswer", l.deleteSecondAnswer},
                     {"starValue", l.starValue}};
}

}  // namespace gameplay
