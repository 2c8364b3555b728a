// Popups_Controller: its registration table, scene fields and automation state.
#include "popups/popups_controller.h"

#include <nlohmann/json.hpp>

#include "localization/localization.h"
#include "model/bridge_configuration.h"
#include "platform/store/preference_store.h"
#include "popups/popup_labels.h"

namespace popups {

// Doubles as the test for a valid kind: the numbers 2, 7 and 8, negative ones and those from 15 up
// match no case and give null. A new kind needs its case here, or the scene operation ignores it
// and the load check demands that its slot be empty.
const char* popup_kind_name(int type) {
    switch (PopupType(type)) {
        case PopupType::Policy: return "Policy";
        case PopupType::Settings: return "Settings";
        case PopupType::Internet: return "Internet";
        case PopupType::AD: return "AD";
        case PopupType::NoHints: return "NoHints";
        case PopupType::NoHintsAgain: return "NoHintsAgain";
        case PopupType::HintInfo: return "HintInfo";
        case PopupType::HintInstruction: return "HintInstruction";
        case PopupType::RateUS: return "RateUS";
        case PopupType::Exit: return "Exit";
        case PopupType::NoHealth: return "NoHealth";
        case PopupType::NoHealthAgain: return "NoHealthAgain";
    }
    return nullptr;
}

const char* popup_in_popup_kind_name(int type) {
    switch (PopupinPopupType(type)) {
        case PopupinPopupType::Progress: return "Progress";
        case PopupinPopupType::Info: return "Info";
        case PopupinPopupType::Internet: return "Internet";
    }
    return nullptr;
}

void Popups_Controller::operations(platform::OperationTable<Popups_Controller>& t) {
    // Scene data passes kinds as numbers; a number that names no kind does nothing.
    t.add_int("ShowPopup", [](Popups_Controller& c, int type) {
        // The manager indexes `popups` with the number and dereferences the slot unchecked, so the
        // filter has to sit here. ShowPopup with 2 would otherwise reach an empty slot.
        if (popup_kind_name(type)) c.ShowPopup(PopupType(type));
    });
    t.add_int("ShowPopupInPopun", [](Popups_Controller& c, int type) {
        // Same filter for the nested list, where 0 to 2 are kinds and 3 would already index past
        // the end.
        if (popup_in_popup_kind_name(type)) c.ShowPopupInPopun(PopupinPopupType(type));
    });
    t.add("HintInstruction", &Popups_Controller::HintInstruction);
    t.add("CloseHintInfo", &Popups_Controller::CloseHintInfo);
    t.add("ClosePopup", &Popups_Controller::ClosePopup)
        .add("HintInfo", &Popups_Controller::HintInfo)
        .add("NoHealth", &Popups_Controller::NoHealth)
        .add("NoHealthAgain", &Popups_Controller::NoHealthAgain)
        .add("Get5", &Popups_Controller::Get5)
        .add("ClosePopupinPopup", &Popups_Controller::ClosePopupinPopup)
        .add("CloseBlackOut", &Popups_Controller::CloseBlackOut)
        .add("CheckStarUnlocks", &Popups_Controller::CheckStarUnlocks)
        .add("Internet", &Popups_Controller::Internet)
        .add("InternetPopupInPopup", &Popups_Controller::InternetPopupInPopup)
        .add("ClosePolicy", &Popups_Controller::ClosePolicy)
        .add("PolicyMore", &Popups_Controller::PolicyMore)
        .add("ExitPopup", &Popups_Controller::ExitPopup)
        .add("Exit", &Popups_Controller::Exit)
        .add("Close_AD", &Popups_Controller::Close_AD)
        .add("ShowSettings", &Popups_Controller::ShowSettings)
        .add("Music", &Popups_Controller::Music)
        .add("Sound", &Popups_Controller::Sound)
        .add("EhglishLanguageChose", &Popups_Controller::EhglishLanguageChose)
        .add("RussianLanguageChose", &Popups_Controller::RussianLanguageChose)
        .add("PortugeseLanguageChose", &Popups_Controller::PortugeseLanguageChose)
        .add("Progress", &Popups_Controller::Progress)
        .add("OkProgress", &Popups_Controller::OkProgress)
        .add("Info", &Popups_Controller::Info)
        .add("AD_Emblemry", &Popups_Controller::AD_Emblemry)
        .add("CloseMyAD", &Popups_Controller::CloseMyAD)
        .add("RateUS", &Popups_Controller::RateUS)
        .add("Rate", &Popups_Controller::Rate)
        .add("SettingsLocalization", &Popups_Controller::SettingsLocalization);
}

// The order of the steps matters: the popup lists are bound first, then their slots are checked,
// and only then are the popups searched for labels and controls, which dereferences the slots.
void Popups_Controller::describe(platform::FieldBinder& b) {
    using platform::Needs;
    using platform::optional;
    using platform::Rule;
    b.component("bridge", bridge);
    b.component("localization", localization);
    // This is the length in seconds of the manager's fades and scales. ClosedOK is called when the
    // opening scale ends, so it is also how long a freshly opened popup refuses to close.
    b.value("speedPopups", speedPopups, Rule::in(0.01, 10));
    // The manager fades these layers, and a fade works on the alpha of an image. The first lies
    // behind ordinary popups, the second behind nested ones, the third behind AD and RateUS, the
    // fourth behind HintInfo.
    b.object("blackOut", blackOut, Needs::Image);
    b.object("blackOut2", blackOut2, Needs::Image);
    b.object("blackOut3", blackOut3, Needs::Image);
    b.object("blackOut4", blackOut4, Needs::Image);
    // Every kind has its popup object; the slots between the kinds stay empty.
    b.objects("popups", popups, Needs::Object, Rule::count(kPopupSlots).with_gaps());
    // Fails on a mismatch in either direction: an empty slot 3 lacks the Internet popup, while an
    // object in slot 2 could never be opened by kind.
    for (int i = 0; i < kPopupSlots; ++i)
        if (bool kind = popup_kind_name(i) != nullptr; kind != (popups[i] != nullptr))
            b.fail("popups", "slot " + std::to_string(i) + (kind ? " needs its popup" : " belongs to no kind and stays empty"));
    // The three nested kinds use up the slots 0 to 2, so no gaps are allowed, and the label loop
    // below needs no test for a kind.
    b.objects("popupInPopup", popupInPopup, Needs::Object, Rule::count(kPopupInPopupSlots));
    // The labels the openers fill, from the same tables the openers read.
    for (int i = 0; i < kPopupSlots; ++i)
        if (popup_kind_name(i))
            for (const PopupLabel& l : labels_of(PopupType(i)))
                if (SceneObject* o = popups[i]->find(l.path); !o || !o->label)
                    b.fail("popups", std::string(popup_kind_name(i)) + " needs a label \"" + l.path + "\"");
    // Labels with a null key are checked too, such as the body of Info: fill_labels skips them,
    // but their opener still writes to them. The text helper dereferences the found label without
    // a test, so a missing one has to be caught here.
    for (int i = 0; i < kPopupInPopupSlots; ++i)
        for (const PopupLabel& l : labels_of(PopupinPopupType(i)))
            if (SceneObject* o = popupInPopup[i]->find(l.path); !o || !o->label)
                b.fail("popupInPopup", std::string(popup_in_popup_kind_name(i)) + " needs a label \"" + l.path + "\"");
    // The controls the openers show and hide.
    auto has = [&](PopupType kind, std::initializer_list<const char*> paths) {
        // Only the presence of the object is required, not a label on it.
        for (const char* path : paths)
            if (!popups[int(kind)]->find(path)) b.fail("popups", std::string(popup_kind_name(int(kind))) + " needs \"" + path + "\"");
    };
    has(PopupType::NoHints, {"Panel/AD/Hint1", "Panel/AD/Hint2"});
    has(PopupType::NoHintsAgain, {"Panel/AD/Hint1", "Panel/AD/Hint2"});
    has(PopupType::HintInstruction, {"Hint1", "Hint2"});
    // The language choice moves its marker onto the chosen button.
    b.object("russianLanguage", russianLanguage);
    b.object("englishLanguage", englishLanguage);
    b.object("portugeseLanguage", portugeseLanguage);
    b.object("stroke", stroke);

    // Despite its name, this is true once a popup has finished growing in and may be closed;
    // ClosePopup returns early while it is false.
    b.value("closedOK", closedOK, optional());
    b.value("music", music, optional());
    b.value("sound", sound, optional());
    b.value("vibration", vibration, optional());
    b.object("musicOn", musicOn);
    b.object("musicOff", musicOff);
    b.object("soundOn", soundOn);
    b.object("soundOff", soundOff);
}

// The index found is the PopupType value, so an open HintInfo gives 9. The null test on the slot
// is needed: with nothing open, activePopup is null and would match the empty slot 2. A popup that
// is shrinking still counts, because activePopup is cleared when its tween ends.
int Popups_Controller::active_kind() const {
    for (int i = 0; i < int(popups.size()); ++i)
        if (popups[i] && popups[i] == activePopup) return i;
    return -1;
}

int Popups_Controller::active_nested_kind() const {
    // Here the null test is on the active pointer instead, so that with nothing nested open an
    // empty slot cannot match.
    for (int i = 0; i < int(popupInPopup.size()); ++i)
        if (popupInPopup[i] == activePopupinPopup && activePopupinPopup) return i;
    return -1;
}

void Popups_Controller::dump(nlohmann::json& game) const {
    auto name = [](SceneObject* o) { return o ? nlohmann::json(o->name()) : nlohmann::json(nullptr); };
    auto kind = [](const char* k) { return k ? nlohmann::json(k) : nlohmann::json(nullptr); };
    game["activePopup"] = name(activePopup);
    game["activePopupinPopup"] = name(activePopupinPopup);
    int k = active_kind(), n = active_nested_kind();
    // This is the name of the enum kind, while activePopup above gives the scene object's own
    // name; the two may differ. With nothing open both are JSON null, so the keys are present in
    // each dump.
    game["popupKind"] = kind(k < 0 ? nullptr : popup_kind_name(k));
    game["popupInPopupKind"] = kind(n < 0 ? nullptr : popup_in_popup_kind_name(n));
    // ClosePopup clears this at once but activePopup only after the shrink, so a popup kind
    // together with false here means the popup is still moving in or out.
    game["closedOK"] = closedOK;
    game["music"] = music;
    game["sound"] = sound;
    game["vibration"] = vibration;
}

}  // namespace popups
