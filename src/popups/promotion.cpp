// The cross-promotion and rating popups on the third dimming layer.
#include "gameplay/gameplay_controller.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/device/device.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"

namespace popups {

void Popups_Controller::ad_text(SceneObject& popup, const char* path, const char* key) {
    popup.find(path)->label->text = localization->GetMyAD(key);
}

// Both promotion openers add the offset without a check of their own; they act only where a
// popup may open, so the offset always pairs with its close.
void Popups_Controller::AD_Emblemry() {
    auto& code = bridge->DECOR->indexOfBackButton;
    if (!code.admits(model::NavOp::ShowPopup)) return;
    code.covered();
    fill_labels(PopupType::AD);
    open_on(*blackOut3, int(PopupType::AD));
}

void Popups_Controller::CloseMyAD() {
    if (bridge->DECOR->MyADinGameplay) Close_AD();
}

void Popups_Controller::RateUS() {
    auto& code = bridge->DECOR->indexOfBackButton;
    if (!code.admits(model::NavOp::ShowPopup)) return;
    fill_labels(PopupType::RateUS);
    services().store.set("Rate", 1);
    code.covered();
    open_on(*blackOut3, int(PopupType::RateUS));
}

void Popups_Controller::Rate() {
    if (!activePopup) return;  // nothing on the layer to close
    close_at_once(*blackOut3);
    services().device.open_url(services().links->rateStore);
}

}  // namespace popups
