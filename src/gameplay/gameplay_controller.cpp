// Gameplay_Controller: its registration table, scene fields and automation state.
#include "gameplay/gameplay_controller.h"

#include <nlohmann/json.hpp>

#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "menu/decor_controller.h"
#include "platform/engine/input.h"

namespace gameplay {

// Ties the level-play component to the scene, the keyboard and automation. The operation table
// registers methods under string names, and the field binder fills the object pointers and checks
// their counts, children and ranges. Those checks carry weight, because the key handling and the
// state dump then follow the pointers without testing them. Key presses end in the same calls that
// taps use, behind the same navigation checks. The current level is found from partID and lvlID
// each time it is asked for, so these two numbers decide which level the dump reports.
void Gameplay_Controller::operations(platform::OperationTable<Gameplay_Controller>& t) {
    t.add("ClickFromLevel", &Gameplay_Controller::ClickFromLevel)
        .add("ClickOnLevel", &Gameplay_Controller::ClickOnLevel)
        .add("HintsControll", &Gameplay_Controller::HintsControll)
        .add("BannerAD", &Gameplay_Controller::BannerAD)
        .add("OpenLevelForAD", &Gameplay_Controller::OpenLevelForAD)
        .add("ClickOnAnswer", &Gameplay_Controller::ClickOnAnswer)
        .add("CompleteAnswer", &Gameplay_Controller::CompleteAnswer)
        .add("HintClick", &Gameplay_Controller::HintClick)
        .add("Hint1", &Gameplay_Controller::Hint1)
        .add("Hint2", &Gameplay_Controller::Hint2)
        .add("DeleteAnswerHint", &Gameplay_Controller::DeleteAnswerHint)
        .add("ShowAnswer", &Gameplay_Controller::ShowAnswer)
        .add("PlusHintFromAD", &Gameplay_Controller::PlusHintFromAD)
        .add("ShowRewardAD", &Gameplay_Controller::ShowRewardAD)
        .add("GiftAD", &Gameplay_Controller::GiftAD)
        .add("CloseCheats", &Gameplay_Controller::CloseCheats)
        .add("ShowAnswerCheat", &Gameplay_Controller::ShowAnswerCheat)
        .add("AllLevels", &Gameplay_Controller::AllLevels)
        .add("PrimaryInterstitial", &Gameplay_Controller::PrimaryInterstitial)
        .add("PrimaryReward", &Gameplay_Controller::PrimaryReward)
        .add("PrimaryBanner", &Gameplay_Controller::PrimaryBanner)
        .add("SecondaryInterstitial", &Gameplay_Controller::SecondaryInterstitial)
        .add("SecondaryReward", &Gameplay_Controller::SecondaryReward)
        .add("SecondaryBanner", &Gameplay_Controller::SecondaryBanner)
        .add("ShowAD", &Gameplay_Controller::ShowAD);
}

void Gameplay_Controller::describe(platform::FieldBinder& b) {
    using platform::Needs;
    using platform::optional;
    using platform::Rule;
    // The decor, the popups and the level data are reached through this pointer, and on_update
    // follows it on every call with no null check.
    b.component("bridge", bridge);
    // Operations index these by button and level number without checking.
    Rule answers = Rule::count(model::kAnswerCount);
    answers.children = {{"Wrong", Needs::Image}};  // the mark of an answer given wrongly
    b.objects("answersButtons", answersButtons, Needs::Button, answers);
    // Slot i of the buttons, texts and flags belongs to one answer: QuestionGenerate fills text i
    // and flag i from entry i of the level, so the three lists must keep the same order.
    b.objects("answersText", answersText, Needs::Label, Rule::count(model::kAnswerCount));
    b.objects("answersFlags", answersFlags, Needs::Image, Rule::count(model::kAnswerCount));
    Rule cards = Rule::having({{"Prewie", Needs::Image}, {"Star"}});
    // The children rule carries no size, so the count is set apart: one card for each level of a
    // part.
    cards.entries = model::kLevelCount;
    b.objects("prewieCards", prewieCards, Needs::Button, cards);
    b.object("afterAnswerFlag", afterAnswerFlag, Needs::Image);
    b.object("afterAnswerText", afterAnswerText, Needs::Label);
    b.object("healthOnHeader", healthOnHeader, Needs::Label);
    b.object("starsOnHeader", starsOnHeader, Needs::Label);
    // The five pictures run from far left to far right. QuestionGenerate gives them the levels at
    // offsets -2 to 2 from the current one.
    b.object("pictureLeftFar", pictureLeftFar, Needs::Image);
    b.object("pictureLeft", pictureLeft, Needs::Image);
    b.object("pictureCentre", pictureCentre, Needs::Image);
    b.object("pictureRight", pictureRight, Needs::Image);
    b.object("pictureRightFar", pictureRightFar, Needs::Image);
    // Cards ask for no component because they are moved, scaled and switched on or off as whole
    // objects.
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
    b.object("giftAD", giftAD, Needs::Button, Rule::having({{"Text", Needs::Label}}));
    b.object("plusik", plusik);
    // The names run crosswise to their use in CentreDoIt: posX sets the height of the cards, while
    // posYLeft and posYRight set the sideways places of the left and right card. With the
    // defaults, -552 + 36.5 = -515.5 and 479 + 36.5 = 515.5, exactly under the neighbouring
    // pictures.
    b.value("posX", posX, Rule::in(-2000, 2000));
    b.value("posYLeft", posYLeft, Rule::in(-2000, 2000));
    b.value("posYRight", posYRight, Rule::in(-2000, 2000));
    b.value("speeds", speeds, Rule::in(0.01, 10));
    // Nine parts of sixteen levels make 144 the highest threshold accepted.
    b.value("starsLevel", starsLevel, Rule::in(0, model::kPartCount * model::kLevelCount));
    // The range rule says nothing about length, and the vector starts empty, so a list that was
    // not filled fails here as well.
    if (starsLevel.size() != std::size_t(model::kPartCount)) b.fail("starsLevel", "needs a threshold for each of the nine parts");

    // State the scene may preset; the game starts from these defaults.
    b.value("partID", partID, Rule::in(0, model::kPartCount - 1).or_absent());
    // level() indexes with partID and lvlID unchecked, so these ranges keep a preset inside the
    // level data. When absent, both stay 0.
    b.value("lvlID", lvlID, Rule::in(0, model::kLevelCount - 1).or_absent());
    b.value("visibleButtons", visibleButtons, optional());
    // A preset of true does not outlast a saved "showAD" key: on_start then sets the field to
    // false.
    b.value("showAD", showAD, optional());

    b.asset("right", right);
    b.asset("wrong", wrong);
    b.asset("hint", hint);
    b.object("audiohint", audiohint, Needs::Audio);
    b.object("answerssounds", answerssounds, Needs::Audio);
    // The three notification panels, each with its "Text".
    b.object("panelOfNewLevelUnlock", panelOfNewLevelUnlock, Needs::Object, Rule::having({{"Text", Needs::Label}}));
    b.object("panelOf16", panelOf16, Needs::Object, Rule::having({{"Text", Needs::Label}}));
    b.object("allLevelsPopup", allLevelsPopup, Needs::Object, Rule::having({{"Text", Needs::Label}}));

    b.object("audio", audio, Needs::Audio);  // the music
    // Unlike the answer lists these two start empty, and PrepareAhead stops at their size, so a
    // short list would leave part of the next level unprepared.
    b.objects("nextFlags", nextFlags, Needs::Image, Rule::count(model::kAnswerCount));
    b.objects("nextNames", nextNames, Needs::Label, Rule::count(model::kAnswerCount));
    // The readiness indicator of the developers' panel.
    b.object("interstitiak", interstitiak, Needs::Label);
    // dump reads the colour of the six labels in this group back as their state, so recolouring
    // them elsewhere changes what it reports.
    b.object("rewardk", rewardk, Needs::Label);
    b.object("bannerk", bannerk, Needs::Label);
    b.object("interstitiau", interstitiau, Needs::Label);
    b.object("rewardu", rewardu, Needs::Label);
    b.object("banneru", banneru, Needs::Label);
}

void Gameplay_Controller::on_update() {
    show_readiness();
    // Keys of a desktop keyboard play as taps do, under the same navigation code.
    auto* decor = bridge->DECOR;
    // Keys are handled in order and the navigation code is asked again for each one, so an earlier
    // key can make a later one in the same update be refused.
    for (int key : services().input.keys()) {
        if (key >= '1' && key <= '4') {
            // Slots count from 0 and ClickOnAnswer from 1: key '3' tests slot 2 and then calls
            // ClickOnAnswer(3).
            SceneObject* b = answersButtons[key - '1'];
            // As a tap: only a shown answer that is not dimmed; the code is checked by the answer itself.
            if (b->active_in_hierarchy() && b->button->interactive) ClickOnAnswer(key - '0');
        } else if (key == platform::Input::kLeft || key == platform::Input::kRight) {
            // Swipe's parameter is named left, so the right key passes true and the left key
            // false.
            if (decor->indexOfBackButton.admits(model::NavOp::Swipe)) Swipe(key == platform::Input::kRight);
        } else if (key == 'h') {
            // HintClick hides this opener, so a second 'h' does nothing. It asks the navigation
            // code itself, which is why no check stands here.
            if (decor->buttonPanelofBack->child("Hints")->active_in_hierarchy()) HintClick();
        }
    }
}

// The reference leads into the shared level data, so writes through it change the model although
// the method is const. It is chosen at the moment of the call: after lvlID changes, a reference
// taken earlier still names the old level.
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
    game["numberOfHint"] = numberOfHint;
    game["clickNoHintCount"] = clickNoHintCount;
    game["showAD"] = showAD;
    // The match is exact, so a colour that is neither constant, such as one set in the scene,
    // reads as "unset".
    auto colour = [](SceneObject* l) { return l->label->color == kReadyColour ? "ready" : l->label->color == kNotReadyColour ? "not ready" : "unset"; };
    game["readiness"] = {{"interstitiak", colour(interstitiak)}, {"rewardk", colour(rewardk)}, {"bannerk", colour(bannerk)},
                         {"interstitiau", colour(interstitiau)}, {"rewardu", colour(rewardu)}, {"banneru", colour(banneru)}};
    // An inactive badge is reported as empty text, so words left on its label are not mistaken for
    // a visible offer.
    game["giftBadge"] = giftAD->active_self() ? giftAD->child("Text")->label->text : "";
    game["adRetryDelay"] = {{"rewarded", retry_delay(kRewardedUnit)},
                            {"interstitial", retry_delay(kInterstitialUnit)},
                            {"banner", retry_delay(kBannerUnit)}};
    // pulse_icon takes these icons to 1.8 and back to 1 over 0.4 seconds, so another value than 1
    // can show a pulse still running.
    game["healthIconScale"] = bridge->DECOR->header->find("Health/Health")->scale;
    game["starIconScale"] = bridge->DECOR->header->find("Stars/Star")->scale;
    // These are the values in memory. Progress kept in the store joins them once Load has run for
    // the level.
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
