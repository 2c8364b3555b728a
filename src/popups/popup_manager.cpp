// The popup manager: at most one popup and one nested popup, each growing in behind its
// dimming layer, with the popup offset on the navigation code while a popup is up.
#include <algorithm>

#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/engine/tweens.h"
#include "popups/popups_controller.h"
#include "popups/popup_labels.h"

namespace popups {

void Popups_Controller::hide_all(const std::vector<SceneObject*>& list) {
    for (SceneObject* p : list)
        if (p) p->set_active(false);  // the slots between kinds hold nothing
}

void Popups_Controller::text(SceneObject& popup, const char* path, const char* key) {
    popup.find(path)->label->text = localization->GetStringPopups(key);
}

void Popups_Controller::fill_labels(PopupType kind) {
    SceneObject& popup = *popups[int(kind)];
    for (const PopupLabel& l : labels_of(kind))
        if (l.key) kind == PopupType::AD ? ad_text(popup, l.path, l.key) : text(popup, l.path, l.key);
}

void Popups_Controller::fill_labels(PopupinPopupType kind) {
    for (const PopupLabel& l : labels_of(kind))
        if (l.key) text(*popupInPopup[int(kind)], l.path, l.key);
}

SceneObject* Popups_Controller::layer_of(int kind) const {
    switch (PopupType(kind)) {
        case PopupType::AD:
        case PopupType::RateUS: return blackOut3;
        case PopupType::HintInfo: return blackOut4;
        default: return blackOut;
    }
}

void Popups_Controller::open_on(SceneObject& layer, int type) {
    auto& tweens = services().tweens;
    layer.set_active(true);
    tweens.on(layer).fade(1, speedPopups);
    SceneObject& popup = *popups[type];
    popup.set_active(true);
    activePopup = &popup;
    popup.scale = 0;
    tweens.on(popup).scale(1, speedPopups).call([this] { ClosedOK(); });
}

void Popups_Controller::close_at_once(SceneObject& layer) {
    services().tweens.kill(*activePopup);
    activePopup->scale = 0;
    activePopup->set_active(false);
    layer.set_active(false);
    closedOK = false;
    activePopup = nullptr;
    bridge->DECOR->indexOfBackButton.uncovered();
}

void Popups_Controller::ShowPopup(PopupType type) {
    auto& code = bridge->DECOR->indexOfBackButton;
    if (!code.admits(model::NavOp::ShowPopup)) return;
    open_on(*blackOut, int(type));
    code.covered();
}

void Popups_Controller::ClosePopup() {
    if (!closedOK) return;
    closedOK = false;
    // Popups of the third and fourth layers dim on their own; closed by the back key, theirs must go too.
    SceneObject* own_layer = layer_of(active_kind());
    services().tweens.on(*activePopup).scale(0, speedPopups).call([this, own_layer] {
        activePopup = nullptr;
        bridge->DECOR->indexOfBackButton.uncovered();
        blackOut->set_active(false);
        own_layer->set_active(false);
        hide_all(popups);
    });
}

void Popups_Controller::ShowPopupInPopun(PopupinPopupType type) {
    auto& tweens = services().tweens;
    // A close still running would hide what opens now, and leave the manager marked open.
    tweens.kill(*blackOut2);
    for (SceneObject* n : popupInPopup)
        if (n) tweens.kill(*n);
    blackOut2->set_active(true);
    tweens.on(*blackOut2).fade(1, speedPopups);
    SceneObject& nested = *popupInPopup[int(type)];
    nested.set_active(true);
    activePopupinPopup = &nested;
    nested.scale = 0;
    tweens.on(nested).scale(1, speedPopups).call([this] { ClosedOK(); });
}

void Popups_Controller::ClosePopupinPopup() {
    if (!closedOK || !activePopupinPopup) return;  // nothing nested to close
    auto& tweens = services().tweens;
    tweens.on(*blackOut2).fade(0, speedPopups);
    tweens.on(*activePopupinPopup).scale(0, speedPopups).call([this] {
        blackOut2->set_active(false);
        hide_all(popupInPopup);
        activePopupinPopup = nullptr;
        // With no popup beneath, nothing is left for the back key to close: it goes back to the screens.
        if (!activePopup) closedOK = false;
    });
}

void Popups_Controller::CloseBlackOut() {
    if (activePopup && activePopup->name() != "Policy") ClosePopup();
}

void Popups_Controller::Close_AD() {
    if (!closedOK) return;
    auto& tweens = services().tweens;
    tweens.on(*blackOut3).fade(0, speedPopups);
    closedOK = false;
    tweens.on(*activePopup).scale(0, speedPopups).call([this] {
        bridge->DECOR->indexOfBackButton.promotion_closed();
        blackOut3->set_active(false);
        hide_all(popups);
        activePopup = nullptr;
        bridge->DECOR->MyADinGameplay = false;
    });
}

}  // namespace popups
