// Popups_Controller: its registration table, scene fields and automation state.
#include "popups/popups_controller.h"

#include <nlohmann/json.hpp>

#include "localization/localization.h"
#include "model/bridge_configuration.h"

namespace popups {

void Popups_Controller::operations(platform::OperationTable<Popups_Controller>&) {}

void Popups_Controller::describe(platform::FieldBinder& b) {
    using platform::Needs;
    using platform::optional;
    using platform::Rule;
    b.component("bridge", bridge);
    b.component("localization", localization);
    b.value("speedPopups", speedPopups, Rule::in(0.01, 10));
    // The language choice moves its marker onto the chosen button.
    b.object("russianLanguage", russianLanguage);
    b.object("englishLanguage", englishLanguage);
    b.object("portugeseLanguage", portugeseLanguage);
    b.object("stroke", stroke);

    b.value("music", music, optional());
    b.value("sound", sound, optional());
    b.value("vibration", vibration, optional());
    // Objects of popups still to come; optional until code uses them.
    b.object("blackOut", blackOut, Needs::Image, optional());
    b.object("blackOut2", blackOut2, Needs::Image, optional());
    b.object("blackOut3", blackOut3, Needs::Image, optional());
    b.object("blackOut4", blackOut4, Needs::Image, optional());
    b.objects("popups", popups, Needs::Object, optional());
    b.objects("popupInPopup", popupInPopup, Needs::Object, optional());
    b.object("musicOn", musicOn, Needs::Object, optional());
    b.object("musicOff", musicOff, Needs::Object, optional());
    b.object("soundOn", soundOn, Needs::Object, optional());
    b.object("soundOff", soundOff, Needs::Object, optional());
}

void Popups_Controller::dump(nlohmann::json& game) const {
    game["activePopup"] = activePopup ? nlohmann::json(activePopup->name()) : nlohmann::json(nullptr);
    game["closedOK"] = closedOK;
}

}  // namespace popups
