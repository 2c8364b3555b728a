// The settings popup.
#include "localization/localization.h"
#include "popups/popups_controller.h"

namespace popups {

void Popups_Controller::ShowSettings() {
    ShowPopup(PopupType::Settings);
    SettingsLocalization();
}

void Popups_Controller::SettingsLocalization() {
    SceneObject& settings = *popups[int(PopupType::Settings)];
    text(settings, "Title Text", "settings title");
    text(settings, "Language Text", "language");
}

}  // namespace popups
