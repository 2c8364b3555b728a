// The two hints of level play: removing two wrong answers, and showing the right one.
#include <algorithm>

#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "model/preference_keys.h"
#include "platform/device/device.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"

namespace gameplay {

using popups::PopupType;

namespace {
// The second form of the no-hints prompt; any text but "firstPopup" chooses it.
constexpr const char* kAgainPopup = "againPopup";
}  // namespace

// Only the tint changes. The button still takes taps, and whether a hint may be spent is decided
// by delete_two_usable and show_answer_usable.
void colour_hint(SceneObject* hint, platform::Color colour) {
    // The face is the hint button's own "Image" child, checked when the scene loads.
    hint->child("Image")->image->color = colour;
}

// Three of the four answers are wrong. After one wrong pick, that pick and one more can still be
// removed, but after two picks there is too little left to remove. A completed level fails too,
// since Load gives it a wrongCount of 4.
bool Gameplay_Controller::delete_two_usable() const {
    const model::Levels& lv = level();
    return hintDelete2AnswerCount > 0 && !lv.hintDeleteButtonsLevel && lv.wrongCount <= 1;
}

// One more wrong pick is allowed than for the other hint: after three, the only answer left is the
// right one.
bool Gameplay_Controller::show_answer_usable() const {
    const model::Levels& lv = level();
    return hintShowAnswerCount > 0 && !lv.hintShowAnswerLevel && lv.wrongCount <= 2;
}

// The range must hold at least one value outside `exclude`, or the loop never ends.
int Gameplay_Controller::GetMyLittleRandom(platform::Device& device, int first, int second, const std::vector<int>& exclude) {
    for (;;) {
        int r = device.random_range(first, second);
        if (std::find(exclude.begin(), exclude.end(), r) == exclude.end()) return r;
    }
}

// Picks two different wrong answers for the current level and has DeleteAnswer hide and save them.
void Gameplay_Controller::RandomaizerForDeleteAnswerHint() {
    model::Levels& lv = level();
    auto& device = services().device;
    // numberOfTrue counts from 1 and slots from 0: a value of 3 gives t = 2, and the draws come
    // from 0, 1 and 3.
    const int t = lv.numberOfTrue - 1;
    int a, b;
    do {
        a = GetMyLittleRandom(device, 0, model::kAnswerCount, {t});
        b = GetMyLittleRandom(device, 0, model::kAnswerCount, {t});
    } while (a == b);
    lv.deleteFirstAnswer = a;
    lv.deleteSecondAnswer = b;
    DeleteAnswer();
    // This has to follow DeleteAnswer, which reads the flag to find the earlier pick. That pick is
    // hidden now, so it no longer needs a mark.
    lv.haveWrongAnswer = false;
}

void Gameplay_Controller::DeleteAnswer() {
    model::Levels& lv = level();
    auto& store = services().store;
    // A stored pick outside the four buttons (a damaged store) is treated as no pick.
    if (lv.haveWrongAnswer && lv.wrongAnswerInt >= 0 && lv.wrongAnswerInt < model::kAnswerCount) {
        // The earlier wrong pick is always one of the two removed.
        const int w = lv.wrongAnswerInt;
        answersButtons[w]->set_active(false);
        // With an earlier pick of 3 and a draw of 0 and 1, slots 3 and 0 go and the second number
        // becomes 3, so slot 1 stays. With a draw of 3 and 1, the pick is already the first number
        // and both drawn slots go.
        if (w != lv.deleteFirstAnswer) {
            answersButtons[lv.deleteFirstAnswer]->set_active(false);
            lv.deleteSecondAnswer = w;
        } else {
            answersButtons[lv.deleteSecondAnswer]->set_active(false);
        }
    } else {
        answersButtons[lv.deleteFirstAnswer]->set_active(false);
        answersButtons[lv.deleteSecondAnswer]->set_active(false);
    }
    // Saved after the swap above, so reopening the level hides the same two buttons.
    store.set(model::delete_first_answer_key(partID, lvlID), lv.deleteFirstAnswer);
    store.set(model::delete_second_answer_key(partID, lvlID), lv.deleteSecondAnswer);
    lv.deleteHint = true;
    store.set(model::delete_hint_key(partID, lvlID), 1);
    colour_hint(hint1, kHintDimmed);
}

// Spends one hint if it is usable, or offers more when the stock is empty. If there is stock but
// this level rules the hint out, nothing is spent.
void Gameplay_Controller::DeleteAnswerHint() {
    auto& store = services().store;
    auto* popup = bridge->POPUP;
    if (delete_two_usable()) {
        play(audiohint, hint);
        hintDelete2AnswerCount -= 1;
        store.set("hintDelete2AnswerCount", hintDelete2AnswerCount);
        hintDelete2AnswerText->label->text = std::to_string(hintDelete2AnswerCount);
        RandomaizerForDeleteAnswerHint();
        // From here delete_two_usable is false for this level, so a second call cannot spend
        // another hint. The stored key keeps that true after a restart.
        level().hintDeleteButtonsLevel = true;
        store.set(model::hint_delete_buttons_level_key(partID, lvlID), 1);
        if (hintDelete2AnswerCount == 0) {
            hintDelete2AnswerText->set_active(false);
            hint1->find("Popup/Plus")->set_active(true);
        }
    } else if (hintDelete2AnswerCount == 0) {
        // Remembers which hint ran out, so that PlusHintFromAD asks for the matching reward.
        numberOfHint = 1;
        // DOIT sets clickNoHintCount to 2 when it grants hints, and from then on the second form
        // is shown.
        popup->ShowNoHints(clickNoHintCount <= 1 ? "firstPopup" : kAgainPopup, 1);
    }
    if (popup->active_kind() == int(PopupType::HintInstruction)) popup->ClosePopup();
}

void Gameplay_Controller::ShowAnswer() {
    auto* popup = bridge->POPUP;
    if (show_answer_usable()) {
        // The instruction goes at once, so the solved level covers a settled code (3 -> 25); over
        // the shrinking popup it covered 25, and 47 stood until the popup was gone.
        if (popup->active_kind() == int(PopupType::HintInstruction))
            popup->close_at_once(*popup->blackOut);
        // Asked before anything is spent, so a refused call costs no hint.
        if (!bridge->DECOR->indexOfBackButton.admits(model::NavOp::Answer)) return;
        hintShowAnswerCount -= 1;
        services().store.set("showAnswerCount", hintShowAnswerCount);
        hintShowAnswerText->label->text = std::to_string(hintShowAnswerCount);
        CompleteAnswer();
        if (hintShowAnswerCount == 0) {
            hintShowAnswerText->set_active(false);
            hint2->find("Popup/Plus")->set_active(true);
        }
    } else if (hintShowAnswerCount == 0) {
        numberOfHint = 2;
        popup->ShowNoHints(clickNoHintCount <= 1 ? "firstPopup" : kAgainPopup, 2);
    }
    if (popup->active_kind() == int(PopupType::HintInstruction)) popup->ClosePopup();
}

// An unusable hint goes straight to DeleteAnswerHint, which offers more hints or does nothing. A
// usable one is explained first and is not spent by this tap.
void Gameplay_Controller::Hint1() {
    auto* popup = bridge->POPUP;
    if (!delete_two_usable()) {
        DeleteAnswerHint();
        return;
    }
    if (popup->active_kind() == int(PopupType::HintInfo))
        popup->CloseHintInfo(1);
    else
        popup->HintInstruction(1);
}

void Gameplay_Controller::Hint2() {
    auto* popup = bridge->POPUP;
    // As in Hint1, the call is made for its refusal path: the prompt when the stock is empty,
    // otherwise no effect.
    if (!show_answer_usable()) {
        ShowAnswer();
        return;
    }
    const model::Levels& lv = level();
    if (popup->active_kind() == int(PopupType::HintInfo)) {
        popup->CloseHintInfo(2);
        return;
    }
    // After the delete-two hint the one wrong answer left may already be picked: only the right one remains.
    if (lv.hintDeleteButtonsLevel && lv.wrongCount > (lv.haveWrongAnswerRARECASE ? 1 : 0)) return;
    popup->HintInstruction(2);
}

// After two wrong answers the delete-two hint can no longer help, after three neither can.
void Gameplay_Controller::HintsControll() {
    // This only ever dims, so ClickOnLevel restores both colours before calling it. Counts of 0
    // and 1 change nothing.
    const int wrong = level().wrongCount;
    if (wrong == 2) colour_hint(hint1, kHintDimmed);
    if (wrong >= 3) {
        colour_hint(hint1, kHintDimmed);
        colour_hint(hint2, kHintDimmed);
    }
}

void Gameplay_Controller::HintClick() {
    auto* decor = bridge->DECOR;
    if (!decor->indexOfBackButton.admits(model::NavOp::HintClick)) return;
    // ClickFromLevel looks for this key and from then on shows the two hint buttons in place
    // without the opener.
    services().store.set("HintClick", 1);
    decor->buttonPanelofBack->child("Hints")->set_active(false);
    auto& tweens = services().tweens;
    for (SceneObject* h : {hint1, hint2}) {
        h->set_active(true);
        tweens.on(*h).scale(1, 0.1f);
    }
    // -71 here and 109 below are the places ClickFromLevel sets directly, so the two methods have
    // to be changed together.
    tweens.on(*hint2).move_x(-71, 0.1f).snapped();
    tweens.on(*plusik).scale(1, 0.1f);
    tweens.on(*plusik).move_x(109, 0.1f).snapped();
    bridge->POPUP->HintInfo();
}

// Adds `hints` to the stock of hint 1 or 2. The number changes at the peak of the badge's pulse,
// 0.7 + 0.2 = 0.9 seconds after the call.
void Gameplay_Controller::DOIT(int hints, int number) {
    if (number != 1 && number != 2) return;
    services().routines.after(0.7, [this, hints, number] {
        clickNoHintCount = 2;
        services().store.set("clickNoHintCount", 2);
        SceneObject* button = number == 1 ? hint1 : hint2;
        SceneObject& badge = *button->child("Popup");
        services().tweens.on(badge).scale(1.6f, 0.2f).call([this, hints, number, button, &badge] {
            services().tweens.on(badge).scale(1, 0.2f);
            // The count is read here and not when the call was made, so a hint spent during the
            // delay stays spent.
            int& count = number == 1 ? hintDelete2AnswerCount : hintShowAnswerCount;
            SceneObject* label = number == 1 ? hintDelete2AnswerText : hintShowAnswerText;
            count += hints;
            label->label->text = std::to_string(count);
            services().store.set(number == 1 ? "hintDelete2AnswerCount" : "showAnswerCount", count);
            // Undoes the swap made when the stock ran out: the plus sign goes and the number
            // returns.
            button->find("Popup/Plus")->set_active(false);
            button->find("Popup/Text")->set_active(true);
        });
    });
}

// numberOfHint is set when a prompt for more hints opens. While it is still 0, no video is asked
// for.
void Gameplay_Controller::PlusHintFromAD() {
    if (numberOfHint == 2)
        ShowRewardAD("hint2");
    else if (numberOfHint == 1)
        ShowRewardAD("hint1");
}

}  // namespace gameplay
