// The popup manager: at most one popup and one nested popup, each behind its dimming layer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/component.h"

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

// Number of slots of `popups` and `popupInPopup`; slots 2, 7 and 8 of `popups` hold no popup.
inline constexpr int kPopupSlots = 15;
inline constexpr int kPopupInPopupSlots = 3;

// The kind names, for dumps; null for a slot without a kind.
const char* popup_kind_name(int type);
const char* popup_in_popup_kind_name(int type);

// Operations are split over source files by concern: the manager in popup_manager.cpp, the
// connection prompts in prompts.cpp, the policy and the exit confirmation in policy_and_exit.cpp,
// settings in settings.cpp, the star unlock in star_unlocks.cpp.
class Popups_Controller final : public platform::Component {
public:
    static void operations(platform::OperationTable<Popups_Controller>& t);
    void describe(platform::FieldBinder& b) override;
    void on_start() override;
    void dump(nlohmann::json& game) const override;

    // The manager.
    void ShowPopup(PopupType type);
    void ClosePopup();
    void ShowPopupInPopun(PopupinPopupType type);
    void ClosePopupinPopup();
    void CloseBlackOut();
    // Open kind `type` on dimming layer `layer` (the opening sequence), and close at once.
    void open_on(SceneObject& layer, int type);
    void close_at_once(SceneObject& layer);
    // Parts opened by the star total.
    void CheckStarUnlocks();
    // Hint, health and connection prompts.
    void ShowNoHints(const std::string& whatShow, int number);
    void HintInfo();
    void HintInstruction(int number);
    void CloseHintInfo(int number);
    void NoHealth();
    void NoHealthAgain();
    void Get5();
    void Internet();
    void InternetPopupInPopup();
    // Settings.
    void on_load() override;
    void ShowSettings();
    void SettingsLocalization();
    void Music();
    void Sound();
    void EhglishLanguageChose();
    void RussianLanguageChose();
    void PortugeseLanguageChose();
    void Progress();
    void OkProgress();
    void SaveSounds();
    std::map<std::string, std::int32_t> LoadSounds() const;
    void Info();
    // Cross-promotion and rating.
    void AD_Emblemry();
    void CloseMyAD();
    void RateUS();
    void Rate();
    // Privacy policy and the exit confirmation.
    void ClosePolicy();
    void PolicyMore();
    void ExitPopup();
    void Exit();
    // Closes a popup on the third layer (the cross-promotion popup).
    void Close_AD();

    // The kind of the open popup and nested popup, or -1.
    int active_kind() const;
    int active_nested_kind() const;

    model::Bridge_Configuration* bridge = nullptr;
    SceneObject* blackOut = nullptr;
    SceneObject* blackOut2 = nullptr;
    SceneObject* blackOut3 = nullptr;
    SceneObject* blackOut4 = nullptr;
    std::vector<SceneObject*> popups;  // by PopupType; null where no kind has the slot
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
    void ClosedOK() { closedOK = true; }
    // Moves the language marker to a button's position.
    void Language(platform::Vec2 position);
    void choose_language(SceneObject& button, int code);
    void ad_text(SceneObject& popup, const char* path, const char* key);
    void hide_all(const std::vector<SceneObject*>& list);
    // The dimming layer a kind opens on.
    SceneObject* layer_of(int kind) const;
    // Sets the label at `path` inside `popup` from the "popups" section.
    void text(SceneObject& popup, const char* path, const char* key);
    // Sets every label of the kind's table that has a fixed string.
    void fill_labels(PopupType kind);
    void fill_labels(PopupinPopupType kind);

    bool soundOFF = false;
    bool musicOFF = false;
};

}  // namespace popups
