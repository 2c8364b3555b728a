// Language choice, table loading and lookups.
#include "localization/localization.h"

#include <iostream>

#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/engine/assets.h"
#include "platform/device/device.h"
#include "platform/engine/json_text.h"
#include "platform/engine/scene_loader.h"
#include "platform/store/preference_store.h"
#include "popups/popups_controller.h"

namespace localization {

using platform::SceneObject;

// Chooses the language, loads its string table and serves the texts. on_load takes the stored
// code, or else the one derived here from the device language, and reads the table into jsonNode;
// Language repeats this at run time. Both go through read_table, but a failure stops the start in
// on_load, while Language keeps the table in force. The GetString functions and GetMyAD each name
// one section and leave the search to lookup.
int code_for_system_language(std::string_view iso639) {
    if (iso639 == "ru" || iso639 == "uk" || iso639 == "be") return kRussian;
    if (iso639 == "pt") return kPortuguese;
    return kEnglish;
}

const char* table_resource(int code) {
    return code == kPortuguese ? "Localization/PORT" : code == kRussian ? "Localization/RU" : "Localization/EN";
}

void Localization::operations(platform::OperationTable<Localization>& t) { t.add("Language", &Localization::Language); }

void Localization::describe(platform::FieldBinder& b) { b.component("bridge", bridge); }

void Localization::move_stroke(int code) {
    auto* popup = bridge->POPUP;
    SceneObject* button = code == kPortuguese ? popup->portugeseLanguage : code == kRussian ? popup->russianLanguage : popup->englishLanguage;
    popup->stroke->set_local_position(button->local_position());
}

// Sets path before reading, so that callers can name the file in their message whatever goes
// wrong. A document that parses but is not an object has already overwritten table when false is
// returned, so table is usable only after true.
bool Localization::read_table(int code, nlohmann::json& table, std::string& path, std::string& fault) const {
    path = std::string(table_resource(code)) + ".json";
    auto text = services().assets.read_resource(table_resource(code));
    if (!text) {
        fault = "cannot be read";
        return false;
    }
    try {
        table = platform::parse_json_document(*text);
    } catch (const platform::JsonTextError& e) {
        fault = std::string("is not valid JSON: ") + e.what();
        return false;
    }
    if (!table.is_object()) {
        fault = "is not a JSON object of sections";
        return false;
    }
    return true;
}

void Localization::Language(int lang) {
    int code = lang == kPortuguese ? kPortuguese : lang == kRussian ? kRussian : kEnglish;
    move_stroke(code);
    // Read into a local table, because a failed read may leave its target changed; jsonNode is
    // replaced only after success, together with current_.
    nlohmann::json table;
    std::string path, fault;
    if (!read_table(code, table, path, fault)) {
        std::cerr << "geoquiz: the string table " << path << " " << fault << "; keeping the language in force\n";
        return;
    }
    jsonNode = std::move(table);
    current_ = code;
}

void Localization::on_load() {
    auto& store = services().store;
    int code = store.has("Language") ? store.get("Language") : code_for_system_language(services().device.system_language());
    // Any other stored number, such as 2, falls back to English, so current_ holds one of the
    // three known codes.
    code = code == kPortuguese ? kPortuguese : code == kRussian ? kRussian : kEnglish;
    // The tables are game data like the scene: the game does not start without its texts.
    std::string path, fault;
    // Reading straight into jsonNode is enough here: on failure the exception ends the loading,
    // and there is no earlier table to keep.
    if (!read_table(code, jsonNode, path, fault)) throw platform::SceneDataError(path, "", "the string table " + fault);
    current_ = code;
    move_stroke(code);
    SceneObject* panel = bridge->DECOR->downPanel;
    panel->find("Start Button/Text")->label->text = GetStringPopups("start");
    panel->find("More Games/Text")->label->text = GetStringPopups("more games");
}

// A missing section, a section that is not an object, a missing key and a null all give an empty
// text. A number comes back as its JSON text, so 5 gives "5".
std::string Localization::lookup(std::string_view section, std::string_view key) const {
    auto s = jsonNode.find(section);
    if (s == jsonNode.end() || !s->is_object()) return {};
    auto k = s->find(key);
    if (k == s->end() || k->is_null()) return {};
    // Strings are not dumped, since dump would put them in quotes and escape characters.
    return k->is_string() ? k->get<std::string>() : k->dump();
}

std::string Localization::GetStringPopups(std::string_view key) const { return lookup("popups", key); }
std::string Localization::GetStringLearning(std::string_view key) const { return lookup("learning", key); }
std::string Localization::GetStringCountries(std::string_view key) const { return lookup("countries", key); }
std::string Localization::GetStringParts(std::string_view key) const { return lookup("parts", key); }
std::string Localization::GetStringAnswers(std::string_view key) const { return lookup("answers", key); }
std::string Localization::GetMyAD(std::string_view key) const { return lookup("ad", key); }

void Localization::dump(nlohmann::json& game) const { game["language"] = current_; }

}  // namespace localization
