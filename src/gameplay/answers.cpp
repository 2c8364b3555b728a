// Judging an answer, completing a level and opening the part its star reaches.
#include "gameplay/gameplay_controller.h"
#include "learning/deck.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "model/preference_keys.h"
#include "platform/device/device.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"

namespace gameplay {


void Gameplay_Controller::play(SceneObject* source, const std::string& clip) {
    if (bridge->POPUP->sound) source->audio->play_one_shot(clip);
}

// The presence of the key, not its value, chooses the repeat version of the prompt.
void Gameplay_Controller::no_health_prompt() {
    if (services().store.has("NoHealthPopupCount"))
        bridge->POPUP->NoHealthAgain();
    else
        bridge->POPUP->NoHealth();
}

void Gameplay_Controller::ClickOnAnswer(int index) {
    if (index < 1 || index > model::kAnswerCount) return;  // buttons pass 1..4
    // A tap that lands during a swipe or the advance would judge a level that is leaving, and a
    // right one would cover the code a second time (47 left standing).
    if (!bridge->DECOR->indexOfBackButton.admits(model::NavOp::Answer)) return;
    // With no hearts left the tap is not judged at all, so even the right answer only brings up
    // the prompt.
    if (healthPoint < 1) {
        no_health_prompt();
        return;
    }
    model::Levels& lv = level();
    // After the game's own keys, the learning layer's: the day counts as played, and a miss
    // becomes a review card.
    const int today = services().device.local_day();
    if (index == lv.numberOfTrue) {
        CompleteAnswer();
        learning::note_played(services().store, today);
        return;
    }
    auto& store = services().store;
    // Answers are numbered from 1 but stored from 0: a miss on button 3 marks slot 2.
    const int p = partID, l = lvlID, slot = index - 1;
    play(answerssounds, wrong);
    MinusHealth(1);
    // Each change to the level is written to the store beside the field it mirrors, so memory and
    // store stay in step. Keep the pairs together when adding state.
    lv.haveWrongAnswer = true;
    store.set(model::have_wrong_answer_key(p, l), 1);
    if (!lv.hintDeleteButtonsLevel) {
        lv.haveWrongAnswerRARECASE = true;
        store.set(model::have_wrong_answer_rare_case_key(p, l), 1);
    }
    lv.wrongAnswer[slot] = true;
    store.set(model::wrong_answer_key(p, l, slot), 1);
    mark_wrong(slot, true);
    answersFlags[slot]->image->color = kFlagDimmed;
    lv.wrongCount += 1;
    store.set(model::wrong_count_key(p, l), lv.wrongCount);
    // Adds up the button numbers of the misses, counted from 1: wrong taps on 2 and 4 give 6, with
    // wrongCount at 2.
    lv.wrongAnswerInt += index;
    store.set(model::wrong_answer_int_key(p, l), lv.wrongAnswerInt);
    HintsControll();
    if (lv.deleteHint) colour_hint(hint2, kHintDimmed);
    learning::note_played(store, today);
    learning::record_miss(store, p, l, today);
    // Checked again after the miss has been recorded, so losing the last heart brings the prompt
    // at once instead of on the next tap.
    if (healthPoint == 0) no_health_prompt();
}

// Run this once per level: it adds a star and raises completeCount without looking at
// levelComplete. The developers' panel calls it directly, past the checks in ClickOnAnswer.
void Gameplay_Controller::CompleteAnswer() {
    auto& store = services().store;
    auto& parts = bridge->LEVELS->parts;
    model::Levels& lv = level();
    const int p = partID, l = lvlID;
    play(answerssounds, right);
    lv.hintDeleteButtonsLevel = false;
    lv.hintShowAnswerLevel = false;
    lv.wrongCount = 4;
    HintsControll();
    ShowTextAndFlag();
    lv.levelComplete = true;
    store.set(model::complete_key(p, l), 1);
    visibleButtons = false;
    for (SceneObject* b : answersButtons) b->set_active(false);
    lv.starValue = true;
    prewieCards[l]->child("Star")->set_active(true);
    store.set(model::star_key(p, l), 1);
    // The star must be added before CheckCompleteParts, which compares the new total with each
    // part's threshold.
    PlusStar(1);
    parts[p].completeCount += 1;
    store.set(model::complete_count_key(p), parts[p].completeCount);
    CheckCompleteParts();
    // Chosen here: the last level of a part, and the last of the game, get panels of their own.
    const bool part_done = parts[p].completeCount == model::kLevelCount;
    // Starts from part_done, so the loop over all parts can only confirm the end of the game on
    // the level that fills a part. The end-of-game panel then replaces the part panel.
    bool game_done = part_done;
    for (const auto& part : parts) game_done = game_done && part.completeCount >= model::kLevelCount;
    if (game_done)
        newLevelPopup(allLevelsPopup);
    else if (part_done)
        newLevelPopup(panelOf16);
    // Only noted here; offer_rating shows the popup later, when nothing else is open.
    if (part_done) rating_due_ = true;

    auto& code = bridge->DECOR->indexOfBackButton;
    // Refuses answers during the 0.9 s before the advance. Swipe puts on its own cover before this
    // one is lifted, so no tap slips in between.
    code.covered();
    services().routines.after(0.9, [this] {
        Swipe(true);
        bridge->DECOR->indexOfBackButton.uncovered();
    });
}

void Gameplay_Controller::offer_rating() {
    // When something blocks the offer, rating_due_ stays set, so a later call can still make it.
    if (!rating_due_ || first_session_ || services().store.has("Rate") || bridge->POPUP->activePopup) return;
    rating_due_ = false;
    bridge->POPUP->RateUS();
}

// Matches the star total exactly, so it has to run after every single star; a total that jumps
// past a threshold matches nothing. Part 0 has no check, and at most one part is opened per call.
void Gameplay_Controller::CheckCompleteParts() {
    auto& parts = bridge->LEVELS->parts;
    for (int k = 1; k < model::kPartCount; ++k) {
        if (starPoint != starsLevel[k]) continue;
        // The panel and firstExit are for a part that was still locked. The open key is written
        // either way.
        if (!parts[k].unlockLevel) {
            parts[k].unlockLevel = true;
            parts[k].firstExit = true;
            newLevelPopup(panelOfNewLevelUnlock);
        }
        if (k == 1) bridge->DECOR->FatPartButtons();
        services().store.set(model::part_open_key(k), 1);
        return;
    }
}

void Gameplay_Controller::newLevelPopup(SceneObject* panel) {
    const auto& texts = *bridge->POPUP->localization;
    const char* key = panel == panelOfNewLevelUnlock ? "new level" : panel == panelOf16 ? "Level complete" : "All game complete";
    panel->child("Text")->label->text = texts.GetStringPopups(key);
    panel->set_active(true);
    auto& tweens = services().tweens;
    tweens.on(*panel).move_y(-67, speedOfPanel).snapped();
    // The wait is counted from this call, so it includes the slide in. The panel is switched off
    // only once it has slid back out.
    services().routines.after(panel == allLevelsPopup ? 2.3 : 1.8, [this, panel] {
        services().tweens.on(*panel).move_y(67, speedOfPanel).snapped().call([panel] { panel->set_active(false); });
    });
}

}  // namespace gameplay
