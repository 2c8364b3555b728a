// Loading and checking the level catalogue.
#include "model/level_configuration.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/engine/assets.h"
#include "platform/engine/json_text.h"
#include "platform/engine/scene_loader.h"

namespace model {

using nlohmann::json;

namespace {

// Turns the level catalogue into a list of Parts, or stops at the first fault with a
// SceneDataError giving the file, the place and the reason. One load_catalogue reads and parses
// the file and passes the document to the other, which checks each value before copying it;
// describe calls that second one directly. Places are counted from 1 for the reader and from 0 in
// the code: where(2, 4) gives "part 3, level 5", and a level of -1 names the part alone. Later,
// level_files_ready tells whether a loaded level's files have arrived.
std::string where(int part, int level) {
    std::string w = "part " + std::to_string(part + 1);
    if (level >= 0) w += ", level " + std::to_string(level + 1);
    return w;
}

}  // namespace

// An unreadable file and a JSON error both leave as SceneDataError with an empty place, as no part
// is known yet.
std::vector<Parts> load_catalogue(const platform::Assets& assets, const std::string& file) {
    auto text = assets.read_file(file);
    if (!text) throw platform::SceneDataError(file, "", "cannot read the catalogue inside the assets folder");
    json doc;
    try {
        doc = platform::parse_json_document(*text);
    } catch (const platform::JsonTextError& e) {
        throw platform::SceneDataError(file, "", std::string("not valid JSON: ") + e.what());
    }
    return load_catalogue(assets, file, doc);
}

// Returns the whole catalogue or throws; a partly filled list never gets out.
std::vector<Parts> load_catalogue(const platform::Assets& assets, const std::string& file, const json& doc) {
    // Never returns. The code after each check relies on this and uses the value without testing
    // it again.
    auto fail = [&](int part, int level, const std::string& fault) -> void {
        throw platform::SceneDataError(file, part < 0 ? "" : where(part, level), fault);
    };
    if (!doc.is_object() || !doc.contains("parts") || !doc["parts"].is_array())
        fail(-1, -1, "the catalogue is an object with an array \"parts\"");
    // The count must match exactly, which lets the loop below index by the constant.
    if (doc["parts"].size() != kPartCount)
        fail(-1, -1, "the game has " + std::to_string(kPartCount) + " parts, the catalogue " +
                         std::to_string(doc["parts"].size()));

    // Keeps the slash: "content/levels.json" gives "content/". With no slash, rfind returns npos,
    // adding 1 wraps it to 0, and the folder is empty.
    std::string folder = file.substr(0, file.rfind('/') + 1);
    std::vector<Parts> parts(kPartCount);
    for (int p = 0; p < kPartCount; ++p) {
        const json& jp = doc["parts"][p];
        if (!jp.is_object() || !jp.contains("levels") || !jp["levels"].is_array())
            fail(p, -1, "a part is an object with an array \"levels\"");
        if (jp["levels"].size() != kLevelCount)
            fail(p, -1, "a part has " + std::to_string(kLevelCount) + " levels, this one " + std::to_string(jp["levels"].size()));
        for (int l = 0; l < kLevelCount; ++l) {
            const json& jl = jp["levels"][l];
            if (!jl.is_object()) fail(p, l, "a level is a JSON object");
            // A misspelt optional field would otherwise pass unnoticed, because leaving one out is
            // allowed.
            for (auto it = jl.begin(); it != jl.end(); ++it) {
                static constexpr std::string_view known[] = {"picture",          "answers",    "numberOfTrue",
                                                             "flags",            "flagOfTrueAnswer", "afterAnswer",
                                                             "hintShowAnswerLevel"};
                if (std::find(std::begin(known), std::end(known), std::string_view(it.key())) == std::end(known))
                    fail(p, l, "unknown field \"" + it.key() + "\"");
            }
            // Looked up and read in place: 144 levels of a dozen strings each are a good part of a start.
            auto field = [&](const char* name) -> const json* {
                // The pointer leads into doc rather than to a copy; null means the field is
                // absent.
                auto it = jl.find(name);
                return it == jl.end() ? nullptr : &*it;
            };
            Levels lv;
            // Accepts the null that `field` gives for a missing entry and reports it like any
            // wrong value. The path returned has the catalogue's folder in front and has been
            // found among the assets.
            auto image = [&](const json* v, const char* what) {
                if (!v || !v->is_string() || v->get_ref<const std::string&>().empty())
                    fail(p, l, std::string(what) + " must be an image path");
                const std::string& name = v->get_ref<const std::string&>();
                std::string path = folder + name;
                if (!assets.exists(path))
                    fail(p, l, std::string(what) + " \"" + name + "\" is not a file inside the assets folder");
                return path;
            };
            // Checks the size once, so the loops over answers and flags can index without a test
            // of their own.
            auto four = [&](const char* name) -> const json& {
                const json* v = field(name);
                if (!v || !v->is_array() || v->size() != kAnswerCount)
                    fail(p, l, std::string("\"") + name + "\" must hold four entries");
                return *v;
            };
            lv.picture = image(field("picture"), "picture");
            const json& answers = four("answers");
            for (int i = 0; i < kAnswerCount; ++i) {
                if (!answers[i].is_string() || answers[i].get_ref<const std::string&>().empty())
                    fail(p, l, "answer " + std::to_string(i + 1) + " must be a country key");
                lv.answers[i] = answers[i].get_ref<const std::string&>();
            }
            const json& flags = four("flags");
            for (int i = 0; i < kAnswerCount; ++i) lv.flags[i] = image(&flags[i], "flag");
            lv.flagOfTrueAnswer = image(field("flagOfTrueAnswer"), "flagOfTrueAnswer");
            const json* number = field("numberOfTrue");
            // The range is tested in 64 bits before the value is narrowed to int; otherwise
            // 4294967297 could turn into 1 and pass.
            if (!number || !number->is_number_integer() || number->get<std::int64_t>() < 1 ||
                number->get<std::int64_t>() > kAnswerCount)
                fail(p, l, "numberOfTrue must be a button number 1 to 4");
            // Stays a button number counted from 1, not an index into answers.
            lv.numberOfTrue = number->get<int>();
            // Leaving the field out keeps the default from Levels, but a JSON null is present and
            // not a string, so it is refused.
            if (const json* after = field("afterAnswer")) {
                if (!after->is_string()) fail(p, l, "afterAnswer must be a text key");
                lv.afterAnswer = after->get_ref<const std::string&>();
            }
            if (const json* hint = field("hintShowAnswerLevel")) {
                if (!hint->is_boolean()) fail(p, l, "hintShowAnswerLevel must be true or false");
                lv.hintShowAnswerLevel = hint->get<bool>();
            }
            parts[p].levels.push_back(std::move(lv));
        }
    }
    return parts;
}

// The file name is needed beside the document because image paths are resolved against its folder.
// If loading throws, the assignment does not happen and `parts` keeps its former content.
void Level_Configuration::describe(platform::FieldBinder& b) {
    std::string file;
    json doc;
    b.document("catalogue", file, doc);
    parts = load_catalogue(services().assets, file, doc);
}

// The key is a level's afterAnswer. Unlike the catalogue's images, this path and the next have a
// fixed folder, wherever the catalogue lies.
std::string locator_file(const std::string& level_key) { return "content/locators/" + level_key + ".png"; }
std::string outline_file(const std::string& country) { return "content/outlines/" + country + ".png"; }

// The picture and flags must be ready without exception, since loading has already found them
// among the assets. The locator and outlines count only where such a file exists.
bool level_files_ready(const platform::Assets& assets, const Levels& level) {
    if (!assets.ready(level.picture) || !assets.ready(level.flagOfTrueAnswer)) return false;
    for (const auto& f : level.flags)
        if (!assets.ready(f)) return false;
    // The answer card's files are there for every level the content makes; a catalogue of a
    // test's own may have none, and nothing then waits for them.
    if (assets.exists(locator_file(level.afterAnswer)) && !assets.ready(locator_file(level.afterAnswer))) return false;
    for (const auto& c : level.answers)
        if (assets.exists(outline_file(c)) && !assets.ready(outline_file(c))) return false;
    return true;
}

}  // namespace model
