// The prompts of level play: no hints, the hints explained, no hearts, no connection.
#include "gameplay/gameplay_controller.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"

namespace popups {

void Popups_Controller::ShowNoHints(const std::string& whatShow, int number) {
    const PopupType kind = whatShow == "firstPopup" ? PopupType::NoHints : PopupType::NoHintsAgain;
    SceneObject& popup = *popups[int(kind)];
    text(popup, "Text Title", "get hints");
    popup.find("Panel/AD/Hint1")->set_active(false);
    popup.find("Panel/AD/Hint2")->set_active(false);
    ShowPopup(kind);
    if (number != 1 && number != 2) return;
    const char* control = number == 1 ? "Panel/AD/Hint1" : "Panel/AD/Hint2";
    for (PopupType k : {PopupType::NoHints, PopupType::NoHintsAgain}) popups[int(k)]->find(control)->set_active(true);
}

void Popups_Controller::HintInfo() {
    bridge->DECOR->indexOfBackButton.covered();
    SceneObject& popup = *popups[int(PopupType::HintInfo)];
    text(popup, "Text", "instruction");
    text(popup, "Text Title", "hints");
    open_on(*blackOut4, int(PopupType::HintInfo));
}

void Popups_Controller::HintInstruction(int number) {
    SceneObject& popup = *popups[int(PopupType::HintInstruction)];
    for (const char* path : {"Hint1", "Hint2", "Panel/Hint1", "Panel/Hint2"}) popup.find(path)->set_active(false);
    text(popup, "Panel/Hint1/Text", "use");
    text(popup, "Panel/Hint2/Text", "use");
    text(popup, "Text Title", "hints");
    if (number == 2) {
        popup.find("Hint2")->set_active(true);
        popup.find("Panel/Hint2")->set_active(true);
        text(popup, "Text", "Hint Show Answer");
    } else if (number == 1) {
        popup.find("Hint1")->set_active(true);
        popup.find("Panel/Hint1")->set_active(true);
        text(popup, "Text", "Hint Delete Button");
    }
    ShowPopup(PopupType::HintInstruction);
}

void Popups_Controller::CloseHintInfo(int number) {
    if (number == 1 || number == 2) {
        close_at_once(*blackOut4);
        HintInstruction(number);
        return;
    }
    ClosePopup();
    services().tweens.on(*blackOut4).fade(0, speedPopups).call([this] { blackOut4->set_active(false); });
}

void Popups_Controller::NoHealth() {
    ShowPopup(PopupType::NoHealth);
    text(*popups[int(PopupType::NoHealth)], "Text Title", "no health");
}

void Popups_Controller::NoHealthAgain() {
    ShowPopup(PopupType::NoHealthAgain);
    text(*popups[int(PopupType::NoHealthAgain)], "Text Title", "no health");
}

void Popups_Controller::Get5() {
    services().store.set("NoHealthPopupCount", 1);
    bridge->GAMEPLAY->MinusHealth(-5);
}

void Popups_Controller::Internet() {
    ShowPopup(PopupType::Internet);
    SceneObject& popup = *popups[int(PopupType::Internet)];
    text(popup, "Text Title", "no connection");
    text(popup, "Text", "no connection discription");
}

void Popups_Controller::InternetPopupInPopup() {
    ShowPopupInPopun(PopupinPopupType::Internet);
    SceneObject& nested = *popupInPopup[int(PopupinPopupType::Internet)];
    text(nested, "Text Title", "no connection");
    text(nested, "Text", "no connection discription");
}

}  // namespace popups
