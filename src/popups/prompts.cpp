// The prompts of level play: no hints, the hints explained, no hearts, no connection.
#include "gameplay/gameplay_controller.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"
#include "popups/popup_labels.h"
#include "popups/popups_controller.h"

namespace popups {

// Any string other than "firstPopup" selects NoHintsAgain. Both controls are hidden before the
// popup opens, so a number outside 1 and 2 shows the prompt with neither: ("firstPopup", 2) opens
// NoHints with only Hint2 on, ("firstPopup", 0) opens it bare.
void Popups_Controller::ShowNoHints(const std::string& whatShow, int number) {
    const PopupType kind = whatShow == "firstPopup" ? PopupType::NoHints : PopupType::NoHintsAgain;
    SceneObject& popup = *popups[int(kind)];
    fill_labels(kind);
    popup.find("Panel/AD/Hint1")->set_active(false);
    popup.find("Panel/AD/Hint2")->set_active(false);
    ShowPopup(kind);
    if (number != 1 && number != 2) return;
    const char* control = number == 1 ? "Panel/AD/Hint1" : "Panel/AD/Hint2";
    // The control is turned on in both prompts although one is open. One left on in the other
    // prompt is hidden again when that prompt opens through this method.
    for (PopupType k : {PopupType::NoHints, PopupType::NoHintsAgain}) popups[int(k)]->find(control)->set_active(true);
}

void Popups_Controller::HintInfo() {
    bridge->DECOR->indexOfBackButton.covered();
    fill_labels(PopupType::HintInfo);
    open_on(*blackOut4, int(PopupType::HintInfo));
}

// All four number-dependent objects are hidden first, so one pair at most is on, whatever the
// previous call showed. The text for the number is set after the general labels, so it has the
// last word.
void Popups_Controller::HintInstruction(int number) {
    SceneObject& popup = *popups[int(PopupType::HintInstruction)];
    for (const char* path : {"Hint1", "Hint2", "Panel/Hint1", "Panel/Hint2"}) popup.find(path)->set_active(false);
    fill_labels(PopupType::HintInstruction);
    if (number == 2) {
        popup.find("Hint2")->set_active(true);
        popup.find("Panel/Hint2")->set_active(true);
        text(popup, kHintInstructionText, "Hint Show Answer");
    } else if (number == 1) {
        popup.find("Hint1")->set_active(true);
        popup.find("Panel/Hint1")->set_active(true);
        text(popup, kHintInstructionText, "Hint Delete Button");
    }
    ShowPopup(PopupType::HintInstruction);
}

// With 1 or 2 the fourth layer closes at once, before the matching instruction opens. Any other
// number is a plain close.
void Popups_Controller::CloseHintInfo(int number) {
    if (number == 1 || number == 2) {
        close_at_once(*blackOut4);
        HintInstruction(number);
        return;
    }
    ClosePopup();
    // The layer is switched off only in the callback after the fade; switching it off earlier
    // would cut the fade short.
    services().tweens.on(*blackOut4).fade(0, speedPopups).call([this] { blackOut4->set_active(false); });
}

void Popups_Controller::NoHealth() {
    ShowPopup(PopupType::NoHealth);
    fill_labels(PopupType::NoHealth);
}

void Popups_Controller::NoHealthAgain() {
    ShowPopup(PopupType::NoHealthAgain);
    fill_labels(PopupType::NoHealthAgain);
}

void Popups_Controller::Get5() {
    // A negative loss is a gain, so -5 asks for five more hearts.
    services().store.set("NoHealthPopupCount", 1);
    bridge->GAMEPLAY->MinusHealth(-5);
}

void Popups_Controller::Internet() {
    ShowPopup(PopupType::Internet);
    fill_labels(PopupType::Internet);
}

void Popups_Controller::InternetPopupInPopup() {
    ShowPopupInPopun(PopupinPopupType::Internet);
    fill_labels(PopupinPopupType::Internet);
}

}  // namespace popups
