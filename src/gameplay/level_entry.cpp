// Entering a level, making a level current with its saved state, and laying out its question.
#include <nlohmann/json.hpp>

#include "gameplay/gameplay_controller.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "model/navigation.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"

namespace gameplay {

using model::kAnswerCount;
using model::kLevelCount;

namespace {

// Opens a level and lays out its board. A tap on a level card passes the navigation check, then
// hands over to the step that makes the level current, and adds the screen motion around it. That
// step sets lvlID first, because loading, layout and hint state all work on the level it selects.
// Saved progress is read next, and it decides between the solved view and the open question.
// Pictures and answers are filled in last, together with hidden copies for the following level.
void pulse(platform::Tweens& tweens, SceneObject& o, float to, float seconds) { tweens.on(o).scale(to, seconds).scale(1, seconds); }

}  // namespace

void Gameplay_Controller::ClickFromLevel(int index) {
    auto* decor = bridge->DECOR;
    // Asked first, so a refused tap leaves the animation, the navigation code and the level
    // untouched.
    if (!decor->indexOfBackButton.admits(model::NavOp::ClickFromLevel)) return;
    // Level cards pass 1..16; anything else would index outside the part.
    if (index < 1 || index > kLevelCount) return;
    auto& tweens = services().tweens;
    pulse(tweens, *giftAD, 1.6f, 0.2f);
    pulse(tweens, *terravox, 1.6f, 0.2f);
    decor->indexOfBackButton.covered();
    ClickOnLevel(index);
    decor->Motion();
    // The centre card is brought to full size and its neighbours to 0.9, over the same time.
    for (SceneObject* o : {cardCentre, pictureCentre}) tweens.on(*o).scale(1, decor->speed);
    for (SceneObject* o : {cardLeft, pictureLeft, cardRight, pictureRight}) tweens.on(*o).scale(0.9f, decor->speed);
    decor->BackgroundTransform(3);
    // Until the opener has been used once, it is shown and the two hint buttons are left as they
    // are.
    if (!services().store.has("HintClick")) {
        decor->buttonPanelofBack->child("Hints")->set_active(true);
        return;
    }
    for (SceneObject* o : {hint1, hint2, plusik}) o->scale = 1;
    hint2->rect.anchored_position = {-71, 69};
    plusik->rect.anchored_position = {109, 10};
}

// Makes level `index`, counted from 1, the current one: 16 becomes lvlID 15. All levels share the
// same buttons and labels, so whatever the previous level changed on them has to be set again
// here.
void Gameplay_Controller::ClickOnLevel(int index) {
    if (index < 1 || index > kLevelCount) return;
    auto* decor = bridge->DECOR;
    // Taken before uncovered() changes the code, and needed again at the end, where the rating may
    // be offered only on this path.
    const bool settled = decor->indexOfBackButton == model::kLevelPlay + model::kPopupOffset;
    if (settled) decor->indexOfBackButton.uncovered();
    lvlID = index - 1;
    Load();
    CentreDoIt();
    model::Levels& lv = level();
    if (lv.levelComplete) {
        // visibleButtons remembers whether the answers are shown, so going from one solved level
        // to another does not hide them again.
        if (visibleButtons) {
            for (SceneObject* b : answersButtons) b->set_active(false);
            visibleButtons = false;
        }
        ShowTextAndFlag();
        colour_hint(hint1, kHintDimmed);
        colour_hint(hint2, kHintDimmed);
    } else {
        strokeOfFlag->set_active(false);
        decor->countryButton->set_active(true);
        afterAnswerText->set_active(false);
        afterAnswerFlag->set_active(false);
        colour_hint(hint1, kHintColour);
        colour_hint(hint2, kHintColour);
        for (int i = 0; i < kAnswerCount; ++i) {
            // All four slots are cleared first, and only then are this level's marks and removed
            // answers put back. In the other order the clearing would wipe them.
            mark_wrong(i, false);
            answersButtons[i]->set_active(true);
            answersFlags[i]->image->color = kFlagColour;
        }
        visibleButtons = true;
        IfHaveWrongAnswer();
        if (lv.deleteHint) {
            for (int slot : {lv.deleteFirstAnswer, lv.deleteSecondAnswer})
                if (slot >= 0 && slot < kAnswerCount) answersButtons[slot]->set_active(false);
            colour_hint(hint1, kHintDimmed);
            // The delete-two hint cleared this flag, so if it is set, a wrong pick was made
            // afterwards. Two removed and one wrong leave only the right answer, and there is
            // nothing left to show.
            if (lv.haveWrongAnswer) colour_hint(hint2, kHintDimmed);
        }
        HintsControll();
    }
    QuestionGenerate();
    BannerAD();
    auto& tweens = services().tweens;
    if (decor->cheatsactive) {
        cheatButton->set_active(true);
        tweens.on(*cheatButton).scale(1, decor->speed);
    }
    if (settled) offer_rating();
    // Both numbers count from 0, so this is the sixth level of the third part.
    if (partID == 2 && lvlID == 5) {
        terravox->set_active(true);
        pulse(tweens, *terravox, 1.6f, 0.2f);
    }
}

// Copies the saved progress of the current level into the model. For most keys only their presence
// matters. Flags are set and never cleared here, so a missing key leaves the value in memory as it
// was.
void Gameplay_Controller::Load() {
    auto& store = services().store;
    model::Levels& lv = level();
    const int p = partID, l = lvlID;
    if (store.has(model::complete_key(p, l))) {
        lv.levelComplete = true;
        // Four is above the limits of both hints, 1 and 2, so neither can be spent on a solved
        // level.
        lv.wrongCount = 4;
    } else {
        // Once two answers are removed, the earlier wrong pick is one of them, so its mark is not
        // brought back.
        if (!store.has(model::delete_hint_key(p, l)) && store.has(model::have_wrong_answer_key(p, l))) {
            lv.haveWrongAnswer = true;
            for (int b = 0; b < kAnswerCount; ++b)
                if (store.has(model::wrong_answer_key(p, l, b))) lv.wrongAnswer[b] = true;
            lv.wrongCount = store.get(model::wrong_count_key(p, l), lv.wrongCount);
            lv.wrongAnswerInt = store.get(model::wrong_answer_int_key(p, l), lv.wrongAnswerInt);
        }
        if (store.has(model::delete_hint_key(p, l))) {
            lv.deleteHint = true;
            lv.deleteFirstAnswer = store.get(model::delete_first_answer_key(p, l), 0);
            lv.deleteSecondAnswer = store.get(model::delete_second_answer_key(p, l), 0);
        }
    }
    if (store.has(model::hint_delete_buttons_level_key(p, l))) lv.hintDeleteButtonsLevel = true;
    if (store.has(model::have_wrong_answer_rare_case_key(p, l))) lv.haveWrongAnswerRARECASE = true;
}

// Puts the carousel back in its resting places, so a level opens centred wherever the cards were
// before.
void Gameplay_Controller::CentreDoIt() {
    // With the default posX of 52 the cards stand at 285, one unit below the pictures' 286.
    const float card_y = posX + 233;
    struct Home {
        SceneObject* o;
        float x, y;
    } homes[] = {
        {pictureLeftFar, -1006, 286}, {pictureLeft, -515.5f, 286}, {pictureCentre, 0, 286},
        {pictureRight, 515.5f, 286},  {pictureRightFar, 1006, 286}, {cardLeftFar, -1006, card_y},
        {cardLeft, posYLeft + 36.5f, card_y}, {cardCentre, 0, card_y}, {cardRight, posYRight + 36.5f, card_y},
        {cardRightFar, 1006, card_y},
    };
    for (auto& h : homes) h.o->set_local_position({h.x, h.y});
}

void Gameplay_Controller::QuestionGenerate() {
    const auto& levels = bridge->LEVELS->parts[partID].levels;
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again: from level 0, offset -1 gives (-1 + 16) % 16 = 15. From level 15,
    // offset 2 gives 1.
    auto picture_of = [&](int offset) { return levels[((lvlID + offset) % kLevelCount + kLevelCount) % kLevelCount].picture; };
    struct Slot {
        SceneObject* o;
        int offset;
    } slots[] = {{pictureCentre, 0}, {pictureLeftFar, -2}, {pictureLeft, -1}, {pictureRight, 1}, {pictureRightFar, 2}};
    for (auto& s : slots) s.o->image->sprite = picture_of(s.offset);
    // The outermost pair is hidden at rest, but its pictures are already set above.
    for (SceneObject* o : {cardLeftFar, cardRightFar, pictureLeftFar, pictureRightFar}) o->set_active(false);
    const model::Levels& lv = level();
    const auto& texts = *bridge->POPUP->localization;
    for (int i = 0; i < kAnswerCount; ++i) {
        answersText[i]->label->text = texts.GetStringCountries(lv.answers[i]);
        answersFlags[i]->image->sprite = lv.flags[i];
    }
    // Wraps as the pictures do: after level 15 comes level 0 of the same part.
    PrepareAhead((lvlID + 1) % kLevelCount);
}

void Gameplay_Controller::PrepareAhead(int index) {
    if (index < 0 || index >= kLevelCount) return;
    // On hidden objects, made ahead like the carousel's pictures.
    const model::Levels& next = bridge->LEVELS->parts[partID].levels[index];
    const auto& texts = *bridge->POPUP->localization;
    // Bounded by the list as well as by the answer count, so an empty or short list is not
    // overrun.
    for (int i = 0; i < kAnswerCount && i < int(nextFlags.size()); ++i) nextFlags[i]->image->sprite = next.flags[i];
    for (int i = 0; i < kAnswerCount && i < int(nextNames.size()); ++i)
        nextNames[i]->label->text = texts.GetStringCountries(next.answers[i]);
}

void Gameplay_Controller::ShowTextAndFlag() {
    const model::Levels& lv = level();
    strokeOfFlag->set_active(true);
    // A level without closing text shows an empty label, and no translation is looked up for an
    // empty key.
    afterAnswerText->label->text = lv.afterAnswer.empty() ? std::string() : bridge->POPUP->localization->GetStringAnswers(lv.afterAnswer);
    afterAnswerText->set_active(true);
    afterAnswerFlag->image->sprite = lv.flagOfTrueAnswer;
    afterAnswerFlag->set_active(true);
}

// Only adds marks, so it relies on ClickOnLevel having cleared all four slots just before.
void Gameplay_Controller::IfHaveWrongAnswer() {
    const model::Levels& lv = level();
    if (!lv.haveWrongAnswer) return;
    for (int i = 0; i < kAnswerCount; ++i) {
        if (!lv.wrongAnswer[i]) continue;
        answersFlags[i]->image->color = kFlagDimmed;
        mark_wrong(i, true);
    }
}

}  // namespace gameplay
