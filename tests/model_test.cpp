// Saved-key composition, the progress reset and the catalogue checks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "model/level_configuration.h"
#include "model/preference_keys.h"
#include "platform/engine/assets.h"
#include "platform/store/preference_store.h"
#include "platform/engine/scene_loader.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks the saved-state keys, the progress reset and the catalogue loader without starting a
// game. The key tests compare plain strings, and the reset test fills a MemoryStore and compares
// all that is left in it. The catalogue tests build a valid document, change one thing in it,
// write it to a scratch folder and load it from there, so a refusal can be traced to that one
// change.
TEST(PreferenceKeys, Composition) {
    EXPECT_EQ(model::part_key("PartOpen", 3), "PartOpen3");
    // The space keeps the numbers apart: as bare digits, 1 with 12 and 11 with 2 would both read
    // 112.
    EXPECT_EQ(model::level_key("Complete", 2, 5), "Complete2 5");
    EXPECT_EQ(model::answer_key("wrongAnswer", 0, 15, 2), "wrongAnswer0 15 2");
    EXPECT_EQ(model::level_key("Star", 8, 10), "Star8 10");
}

// The prefixes are listed by hand, so a new one is only covered once it is added to the loops
// below.
TEST(PreferenceKeys, EveryComposedKeyOfThePartsIsDistinct) {
    // "ClickOnADSfromParts1" + 0 would equal "ClickOnADSfromParts" + 10; nine parts keep them apart.
    std::set<std::string> keys;
    std::size_t made = 0;
    auto add = [&](std::string k) {
        // The set drops a repeated key while the counter still goes up, so any collision leaves
        // the set smaller than the count.
        keys.insert(std::move(k));
        ++made;
    };
    for (int p = 0; p < model::kPartCount; ++p) {
        for (const char* prefix : {"CompleteCount", "PartOpen", "ClickOnADSfromParts", "ClickOnADSfromParts1"})
            add(model::part_key(prefix, p));
        for (int l = 0; l < model::kLevelCount; ++l) {
            for (const char* prefix : {"Complete", "Star", "haveWrongAnswer", "wrongCount", "deleteHint"})
                add(model::level_key(prefix, p, l));
            for (int b = 0; b < model::kAnswerCount; ++b) add(model::answer_key("wrongAnswer", p, l, b));
        }
    }
    EXPECT_EQ(keys.size(), made);
}
// A switch that is present ends at 1, as NoMusic does after starting at 0, while a store without
// the switches gains none. Language keeps its value, and the rest goes, Policy and Rate included.
TEST(ProgressReset, KeepsLanguageAndSoundSwitchesOnly) {
    struct Case {
        std::map<std::string, int> before;
        std::map<std::string, int> after;
    } cases[] = {
        {{{"Language", 3}, {"NoMusic", 0}, {"NoSound", 1}, {"Stars", 40}, {"Complete0 1", 1}, {"Policy", 1}, {"Rate", 1}},
         {{"Language", 3}, {"NoMusic", 1}, {"NoSound", 1}}},
        {{{"Language", 0}, {"Health", 2}}, {{"Language", 0}}},
        {{{"hintDelete2AnswerCount", 0}, {"PartOpen4", 1}}, {}},
    };
    for (auto& c : cases) {
        platform::MemoryStore store;
        for (auto& [k, v] : c.before) store.set(k, v);
        model::reset_progress(store);
        // Comparing the whole store catches keys wrongly added as well as keys left behind.
        EXPECT_EQ(store.all(), c.after);
    }
}

// A scratch asset root with just enough files for a valid catalogue. The pictures hold only the
// text "png", so these tests rely on the loader checking that files exist, not decoding them.
class CatalogueFolder {
public:
    CatalogueFolder() {
        // outside.png really exists beside the content folder, so "../outside.png" is refused for
        // leaving the folder, not for being absent.
        for (auto file : {"content/pictures/a.png", "content/flags/a.png", "outside.png"}) root_.write(file, "png");
    }

    // One valid level, with paths relative to the content folder. Every field is filled in, so a
    // case can spoil a single one.
    static nlohmann::json level() {
        return {{"picture", "pictures/a.png"},   {"answers", {"AAA", "BBB", "CCC", "DDD"}},
                {"numberOfTrue", 2},             {"flags", {"flags/a.png", "flags/a.png", "flags/a.png", "flags/a.png"}},
                {"flagOfTrueAnswer", "flags/a.png"}, {"afterAnswer", "AAA"}, {"hintShowAnswerLevel", false}};
    }
    // Nine parts of sixteen identical levels, 144 in all. The counts are written out here, not
    // taken from the model's constants.
    static nlohmann::json catalogue() {
        nlohmann::json parts = nlohmann::json::array();
        for (int p = 0; p < 9; ++p) {
            nlohmann::json levels = nlohmann::json::array();
            for (int l = 0; l < 16; ++l) levels.push_back(level());
            parts.push_back({{"levels", levels}});
        }
        return {{"parts", parts}};
    }
    // Replaces any earlier document and returns its path relative to the asset root, ready to pass
    // to load_catalogue.
    std::string write(const nlohmann::json& doc) {
        root_.write("content/catalogue.json", doc.dump());
        return "content/catalogue.json";
    }
    platform::Assets assets() const { return platform::Assets(root_.path()); }

private:
    test_support::ScratchDir root_{"catalogue"};
};

TEST(Catalogue, LoadsRecordsWithStateAtItsInitialValues) {
    CatalogueFolder f;
    auto doc = CatalogueFolder::catalogue();
    // level() sets this flag to false, so reading true back shows that the value came from this
    // record.
    doc["parts"][4]["levels"][9]["hintShowAnswerLevel"] = true;
    // The two arguments may be evaluated in either order, so the Assets may be built before the
    // catalogue file is written.
    auto parts = model::load_catalogue(f.assets(), f.write(doc));
    ASSERT_EQ(parts.size(), 9u);
    const auto& lv = parts[4].levels[9];
    // Loaded paths gain the folder: "pictures/a.png" becomes "content/pictures/a.png".
    EXPECT_EQ(lv.picture, "content/pictures/a.png");
    EXPECT_EQ(lv.flags[3], "content/flags/a.png");
    EXPECT_EQ(lv.numberOfTrue, 2);
    EXPECT_TRUE(lv.hintShowAnswerLevel);
    // The document has no such field; -1 is the starting value the loader must leave.
    EXPECT_EQ(lv.wrongAnswerInt, -1);
    EXPECT_FALSE(parts[0].unlockLevel);
}

TEST(Catalogue, RefusesShapesTheGameCannotPlay) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> spoil;
        // Places count from one while the document's indexes count from zero: parts[1], levels[15]
        // is "part 2, level 16". It is empty when the fault concerns the whole document.
        const char* where;
        const char* fault;
    } cases[] = {
        {"eight parts", [](auto& d) { d["parts"].erase(8); }, "", "9 parts"},
        {"fifteen levels", [](auto& d) { d["parts"][2]["levels"].erase(0); }, "part 3", "16 levels"},
        {"three answers", [](auto& d) { d["parts"][0]["levels"][4]["answers"].erase(0); }, "part 1, level 5", "four entries"},
        {"numberOfTrue 0", [](auto& d) { d["parts"][1]["levels"][0]["numberOfTrue"] = 0; }, "part 2, level 1", "1 to 4"},
        {"numberOfTrue 5", [](auto& d) { d["parts"][1]["levels"][15]["numberOfTrue"] = 5; }, "part 2, level 16", "1 to 4"},
        {"missing picture", [](auto& d) { d["parts"][8]["levels"][3]["picture"] = "pictures/none.png"; }, "part 9, level 4",
         "not a file"},
        {"path leaving the folder", [](auto& d) { d["parts"][0]["levels"][0]["flags"][1] = "../outside.png"; },
         "part 1, level 1", "not a file"},
        {"absolute path", [](auto& d) { d["parts"][0]["levels"][0]["picture"] = "/etc/passwd"; }, "part 1, level 1",
         "not a file"},
        {"empty answer", [](auto& d) { d["parts"][0]["levels"][2]["answers"][3] = ""; }, "part 1, level 3", "answer 4"},
        {"unknown field", [](auto& d) { d["parts"][0]["levels"][0]["answer"] = 1; }, "part 1, level 1", "unknown field"},
    };
    for (auto& c : cases) {
        // A new folder and document for each case, so one case's damage cannot reach the next.
        CatalogueFolder f;
        auto doc = CatalogueFolder::catalogue();
        c.spoil(doc);
        try {
            model::load_catalogue(f.assets(), f.write(doc));
            // Reached only when the load did not throw. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const platform::SceneDataError& e) {
            EXPECT_EQ(e.file(), "content/catalogue.json") << c.name;
            EXPECT_EQ(e.where(), c.where) << c.name;
            // The place must match exactly, but the fault only has to contain the given words, so
            // its wording can grow.
            EXPECT_NE(e.fault().find(c.fault), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

}  // namespace
