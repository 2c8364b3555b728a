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
        .add("BannerAD", &Gameplay_Controller::BannerAD);
}

void Gameplay_Controller::describe(platform::FieldBinder& b) {
    using platform::Needs;
    b.component("bridge", bridge);
    b.value("partID", partID);
    b.value("lvlID", lvlID);
    b.objects("answersButtons", answersButtons, Needs::Button);
    b.objects("answersText", answersText, Needs::Label);
    b.objects("answersFlags", answersFlags, Needs::Image);
    b.objects("prewieCards", prewieCards);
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
    b.object("hint1", hint1);
    b.object("hint2", hint2);
    b.object("strokeOfFlag", strokeOfFlag);
    b.object("hintDelete2AnswerText", hintDelete2AnswerText, Needs::Label);
    b.object("hintShowAnswerText", hintShowAnswerText, Needs::Label);
    b.value("visibleButtons", visibleButtons);
    b.object("cheatButton", cheatButton);
    b.object("terravox", terravox);
    b.value("showAD", showAD);
    b.asset("right", right);
    b.asset("wrong", wrong);
    b.asset("hint", hint);
    b.object("audiohint", audiohint, Needs::Audio);
    b.object("audio", audio, Needs::Audio);
    b.object("answerssounds", answerssounds, Needs::Audio);
    b.object("giftAD", giftAD);
    b.object("plusik", plusik);
    b.value("posX", posX);
    b.value("posYLeft", posYLeft);
    b.value("posYRight", posYRight);
    b.value("speeds", speeds);
    b.object("panelOfNewLevelUnlock", panelOfNewLevelUnlock);
    b.object("panelOf16", panelOf16);
    b.object("allLevelsPopup", allLevelsPopup);
    b.value("starsLevel", starsLevel);
    b.object("interstitiak", interstitiak, Needs::Label);
    b.object("rewardk", rewardk, Needs::Label);
    b.object("bannerk", bannerk, Needs::Label);
    b.object("interstitiau", interstitiau, Needs::Label);
    b.object("rewardu", rewardu, Needs::Label);
    b.object("banneru", banneru, Needs::Label);

    // Operations index these by button and level number without checking.
    if (answersButtons.size() != 4) b.fail("answersButtons", "needs four answer buttons");
    if (answersText.size() != 4) b.fail("answersText", "needs four labels");
    if (answersFlags.size() != 4) b.fail("answersFlags", "needs four images");
    if (prewieCards.size() != 16) b.fail("prewieCards", "needs sixteen level cards");
    if (starsLevel.size() < 9) b.fail("starsLevel", "needs a threshold for each of the nine parts");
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
    if (!bridge || !bridge->LEVELS || partID < 0 || partID >= int(bridge->LEVELS->parts.size()) || lvlID < 0 ||
        lvlID >= int(bridge->LEVELS->parts[partID].levels.size())) {
        game["level"] = nullptr;
        return;
    }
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
