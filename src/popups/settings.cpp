// The settings popup: music, sound, language, the progress reset, information and the policy.
#include <string>

#include "gameplay/gameplay_controller.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/device/device.h"
#include "platform/store/preference_store.h"
#include "popups/popup_labels.h"
#include "popups/popups_controller.h"

#ifndef GEOQUIZ_VERSION
// Fallback for a build that defines no version: Info then shows "0" where its text has the
// placeholder.
#define GEOQUIZ_VERSION "0"
#endif

namespace popups {

// Restores the switches from the store. The presence of a key means off and its value is not read,
// so a store without the keys leaves music and sound as the scene set them up.
void Popups_Controller::on_load() {
    auto& store = services().store;
    if (store.has("NoMusic")) {
        musicOn->set_active(false);
        musicOff->set_active(true);
        music = false;
        bridge->GAMEPLAY->audio->audio->stop();
    }
    if (store.has("NoSound")) {
        soundOn->set_active(false);
        soundOff->set_active(true);
        sound = false;
    }
}

void Popups_Controller::ShowSettings() {
    ShowPopup(PopupType::Settings);
    SettingsLocalization();
}

// Besides the popup it relabels two buttons on the menu's lower panel, which lie outside the
// popup, so a change of language reaches them too.
void Popups_Controller::SettingsLocalization() {
    fill_labels(PopupType::Settings);
    SceneObject* panel = bridge->DECOR->downPanel;
    panel->find("Start Button/Text")->label->text = localization->GetStringPopups("start");
    panel->find("More Games/Text")->label->text = localization->GetStringPopups("more games");
}

// Flips the flag, the two button pictures, the audio source and the stored key together. Turning
// music on removes the key instead of storing 0, because on_load only asks whether the key exists.
void Popups_Controller::Music() {
    auto& store = services().store;
    auto& source = *bridge->GAMEPLAY->audio->audio;
    if (music) {
        musicOn->set_active(false);
        musicOff->set_active(true);
        music = false;
        source.stop();
        store.set("NoMusic", 1);
    } else {
        musicOn->set_active(true);
        musicOff->set_active(false);
        music = true;
        source.play();
        store.remove("NoMusic");
    }
}

// As Music, but there is no source to stop here: the change lies in the flag, the pictures and the
// key.
void Popups_Controller::Sound() {
    auto& store = services().store;
    if (sound) {
        soundOn->set_active(false);
        soundOff->set_active(true);
        sound = false;
        store.set("NoSound", 1);
    } else {
        soundOn->set_active(true);
        soundOff->set_active(false);
        sound = true;
        store.remove("NoSound");
    }
}

void Popups_Controller::Language(platform::Vec2 position) { stroke->set_local_position(position); }

// The new language must be in force before SettingsLocalization runs, since that reads its strings
// from the localization; the other way round the labels would stay in the old language.
void Popups_Controller::choose_language(SceneObject& button, int code) {
    // The stroke takes the button's local position unchanged, so it marks the right button only
    // while both are placed in the same parent space.
    Language(button.local_position());
    localization->Language(code);
    SettingsLocalization();
    services().store.set("Language", code);
}

void Popups_Controller::EhglishLanguageChose() { choose_language(*englishLanguage, localization::kEnglish); }
void Popups_Controller::RussianLanguageChose() { choose_language(*russianLanguage, localization::kRussian); }
void Popups_Controller::PortugeseLanguageChose() { choose_language(*portugeseLanguage, localization::kPortuguese); }

void Popups_Controller::Progress() {
    ShowPopupInPopun(PopupinPopupType::Progress);
    fill_labels(PopupinPopupType::Progress);
}

// Carries the two "off" choices from the store into the flags that LoadSounds reads, so it has to
// run before LoadSounds and before the store is replaced.
void Popups_Controller::SaveSounds() {
    auto& store = services().store;
    if (store.has("NoMusic")) musicOFF = true;
    if (store.has("NoSound")) soundOFF = true;
}

// The kept choices, as the reset writes them back.
std::map<std::string, std::int32_t> Popups_Controller::LoadSounds() const {
    std::map<std::string, std::int32_t> kept;
    // Only choices that are off get an entry. Writing 0 for the others would still create the key,
    // and on_load would then switch them off.
    if (soundOFF) kept["NoSound"] = 1;
    if (musicOFF) kept["NoMusic"] = 1;
    return kept;
}

// All progress goes in one step with the choices kept, so a kill in the middle never leaves half a reset.
void Popups_Controller::OkProgress() {
    auto& store = services().store;
    std::optional<std::int32_t> language;
    // The optional keeps "never chosen" apart from a stored code 0, so a reset does not invent a
    // language choice.
    if (store.has("Language")) language = store.get("Language");
    SaveSounds();
    auto kept = LoadSounds();
    if (language) kept["Language"] = *language;
    // Whatever is not in the map is dropped. A store holding Stars, Language and NoMusic comes out
    // with Language and NoMusic alone.
    store.replace_all(kept);
    // Nothing here resets the values already loaded in memory; quitting makes the next start read
    // the replaced store.
    services().device.quit();
}

void Popups_Controller::Info() {
    ShowPopupInPopun(PopupinPopupType::Info);
    fill_labels(PopupinPopupType::Info);
    std::string body = localization->GetStringPopups("info discription");
    // 9 is the length of "{version}". Only the first occurrence is replaced, and a translation
    // without it stays as it is.
    if (auto at = body.find("{version}"); at != std::string::npos) body.replace(at, 9, GEOQUIZ_VERSION);
    popupInPopup[int(PopupinPopupType::Info)]->find(kInfoBody)->label->text = body;
}

}  // namespace popups
