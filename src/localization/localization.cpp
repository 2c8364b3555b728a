// Language choice, table loading and lookups.
#include "localization/localization.h"

#include <iostream>

#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/assets.h"
#include "platform/device.h"
#include "platform/preference_store.h"
#include "popups/popups_controller.h"

namespace localization {

using platform::SceneObject;

nlohmann::json Localization::jsonNode;

int code_for_system_language(std::string_view iso639) {
    if (iso639 == "ru" || iso639 == "uk" || iso639 == "be") return kRussian;
    if (iso639 == "pt") return kPortuguese;
    return kEnglish;
}

void Localization::operations(platform::OperationTable<Localization>& t) { t.add("Language", &Localization::Language); }

void Localization::describe(platform::FieldBinder& b) { b.component("bridge", bridge); }

void Localization::move_stroke(int code) {
    if (!bridge || !bridge->POPUP) return;
    auto* popup = bridge->POPUP;
    SceneObject* button = code == kPortuguese ? popup->portugeseLanguage : code == kRussian ? popup->russianLanguage : popup->englishLanguage;
    if (popup->stroke && button) popup->stroke->set_local_position(button->local_position());
}

void Localization::Language(int lang) {
    int code = lang == kPortuguese ? kPortuguese : lang == kRussian ? kRussian : kEnglish;
    const char* path = code == kPortuguese ? "Localization/PORT" : code == kRussian ? "Localization/RU" : "Localization/EN";
    auto text = services().assets.read_resource(path);
    move_stroke(code);
    // The tables ship with the game; should one be unreadable, keep what is loaded rather than crash.
    if (!text) {
        std::cerr << "geoquiz: cannot read the string table " << path << "\n";
        return;
    }
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        std::cerr << "geoquiz: the string table " << path << " is not a JSON object\n";
        return;
    }
    locstring = std::move(*text);
    jsonNode = std::move(parsed);
    current_ = code;
}

void Localization::on_load() {
    auto& store = services().store;
    if (store.has("Language")) {
        Language(store.get("Language"));
    } else {
        int code = code_for_system_language(services().device.system_language());
        Language(code);
        move_stroke(code);
    }
    if (bridge && bridge->DECOR && bridge->DECOR->downPanel) {
        SceneObject* panel = bridge->DECOR->downPanel;
        if (auto* t = panel->find("Start Button/Text"); t && t->label) t->label->text = GetStringPopups("start");
        if (auto* t = panel->find("More Games/Text"); t && t->label) t->label->text = GetStringPopups("more games");
    }
}

std::string Localization::lookup(std::string_view section, std::string_view key) {
    if (!jsonNode.is_object()) return {};
    auto s = jsonNode.find(section);
    if (s == jsonNode.end() || !s->is_object()) return {};
    auto k = s->find(key);
    if (k == s->end() || k->is_null()) return {};
    return k->is_string() ? k->get<std::string>() : k->dump();
}

std::string Localization::GetStringPopups(std::string_view key) { return lookup("popups", key); }
std::string Localization::GetStringCountries(std::string_view key) { return lookup("countries", key); }
std::string Localization::GetStringParts(std::string_view key) { return lookup("parts", key); }
std::string Localization::GetStringAnswers(std::string_view key) { return lookup("answers", key); }
std::string Localization::GetMyAD(std::string_view key) { return lookup("ad", key); }

void Localization::dump(nlohmann::json& game) const { game["language"] = current_; }

}  // namespace localization
