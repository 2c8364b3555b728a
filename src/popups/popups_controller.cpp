// The popup manager's fields; its operations arrive with the popups themselves.
#include "popups/popups_controller.h"

#include <nlohmann/json.hpp>

#include "localization/localization.h"
#include "model/bridge_configuration.h"

namespace popups {

void Popups_Controller::operations(platform::OperationTable<Popups_Controller>&) {}

void Popups_Controller::describe(platform::FieldBinder& b) {
    using platform::Needs;
    b.component("bridge", bridge);
    b.object("blackOut", blackOut, Needs::Image);
    b.object("blackOut2", blackOut2, Needs::Image);
    b.object("blackOut3", blackOut3, Needs::Image);
    b.object("blackOut4", blackOut4, Needs::Image);
    b.objects("popups", popups);
    b.objects("popupInPopup", popupInPopup);
    b.value("speedPopups", speedPopups);
    b.object("russianLanguage", russianLanguage);
    b.object("englishLanguage", englishLanguage);
    b.object("portugeseLanguage", portugeseLanguage);
    b.object("stroke", stroke);
    b.component("localization", localization);
    b.object("musicOn", musicOn);
    b.object("musicOff", musicOff);
    b.object("soundOn", soundOn);
    b.object("soundOff", soundOff);
    b.value("music", music);
    b.value("sound", sound);
    b.value("vibration", vibration);
}

void Popups_Controller::dump(nlohmann::json& game) const {
    game["activePopup"] = activePopup ? nlohmann::json(activePopup->name()) : nlohmann::json(nullptr);
    game["closedOK"] = closedOK;
}

}  // namespace popups
