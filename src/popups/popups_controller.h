// The popup manager: at most one popup and one nested popup, each behind its dimming layer.
#pragma once

#include <vector>

#include "platform/component.h"

namespace model {
class Bridge_Configuration;
}
namespace localization {
class Localization;
}

namespace popups {

using platform::SceneObject;

// Index into `popups`.
enum class PopupType {
    Policy = 0,
    Settings = 1,
    Internet = 3,
    AD = 4,
    NoHints = 5,
    NoHintsAgain = 6,
    HintInfo = 9,
    HintInstruction = 10,
    RateUS = 11,
    Exit = 12,
    NoHealth = 13,
    NoHealthAgain = 14,
};

// Index into `popupInPopup`.
enum class PopupinPopupType { Progress = 0, Info = 1, Internet = 2 };

class Popups_Controller final : public platform::Component {
public:
    static void operations(platform::OperationTable<Popups_Controller>& t);
    void describe(platform::FieldBinder& b) override;
    void dump(nlohmann::json& game) const override;

    model::Bridge_Configuration* bridge = nullptr;
    SceneObject* blackOut = nullptr;
    SceneObject* blackOut2 = nullptr;
    SceneObject* blackOut3 = nullptr;
    SceneObject* blackOut4 = nullptr;
    std::vector<SceneObject*> popups;
    SceneObject* activePopup = nullptr;
    std::vector<SceneObject*> popupInPopup;
    SceneObject* activePopupinPopup = nullptr;
    float speedPopups = 0;
    bool closedOK = false;
    SceneObject* russianLanguage = nullptr;
    SceneObject* englishLanguage = nullptr;
    SceneObject* portugeseLanguage = nullptr;
    SceneObject* stroke = nullptr;
    localization::Localization* localization = nullptr;
    SceneObject* musicOn = nullptr;
    SceneObject* musicOff = nullptr;
    SceneObject* soundOn = nullptr;
    SceneObject* soundOff = nullptr;
    bool music = true;
    bool sound = true;
    bool vibration = true;

private:
    bool soundOFF = false;
    bool musicOFF = false;
};

}  // namespace popups
