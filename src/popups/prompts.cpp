// The no-connection notices, as a popup and nested in another popup.
#include "localization/localization.h"
#include "popups/popups_controller.h"

namespace popups {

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
