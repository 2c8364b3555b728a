// The privacy policy shown until it is accepted, and the exit confirmation.
#include "gameplay/gameplay_controller.h"
#include "localization/localization.h"
#include "model/bridge_configuration.h"
#include "platform/device/device.h"
#include "platform/store/preference_store.h"
#include "popups/popups_controller.h"

namespace popups {

// Every start shows the policy over the title until the player accepts it; the start handlers
// that follow (advertising among them) find it open.
void Popups_Controller::on_start() {
    if (services().store.has("Policy")) return;
    fill_labels(PopupType::Policy);
    ShowPopup(PopupType::Policy);
}

void Popups_Controller::ClosePolicy() {
    services().store.set("Policy", 1);
    ClosePopup();
    bridge->GAMEPLAY->start_advertising();  // consent given: the services may be asked now
}

void Popups_Controller::PolicyMore() {
    auto& device = services().device;
    if (device.internet_reachable())
        device.open_url(services().links->privacyPolicy);
    else
        InternetPopupInPopup();
}

void Popups_Controller::ExitPopup() {
    fill_labels(PopupType::Exit);
    ShowPopup(PopupType::Exit);
}

void Popups_Controller::Exit() { services().device.quit(); }

}  // namespace popups
