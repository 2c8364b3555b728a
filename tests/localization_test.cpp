// The language choice at scene load and the three string tables.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "game_fixture.h"
#include "platform/store/preference_store.h"

namespace {

using testing_game::Game;

// Starts whole games on in-memory preference stores and reads back the language each one settles
// on, then checks the string tables on disk with no game at all. The first two tests go through
// Game and its localization object. The last parses the JSON files in the source assets folder,
// collecting the expected keys from a fixed list and from the catalogue.
TEST(Language, ChosenByStoredCodeOrElseBySystemLanguage) {
    struct Case {
        // A stored code wins even when it is unusable: 2 and -7 give 0, and -7 with "pt_BR" does
        // not fall back to the system's 3.
        std::optional<int> stored;
        const char* system;
        int code;
        const char* start;
    } cases[] = {
        {std::nullopt, "en_GB.UTF-8", 0, "Play"}, {std::nullopt, "ru_RU.UTF-8", 1, "Играть"},
        {std::nullopt, "uk_UA.UTF-8", 1, "Играть"}, {std::nullopt, "be_BY", 1, "Играть"},
        {std::nullopt, "pt_BR.UTF-8", 3, "Jogar"}, {std::nullopt, "de_DE.UTF-8", 0, "Play"},
        {std::nullopt, "C", 0, "Play"},            {1, "pt_PT", 1, "Играть"},
        {3, "ru_RU", 3, "Jogar"},                  {0, "ru_RU", 0, "Play"},
        {2, "ru_RU", 0, "Play"},                   {-7, "pt_BR", 0, "Play"},
    };
    for (auto& c : cases) {
        platform::MemoryStore store;
        // An absent key differs from a stored 0: with a Russian system the first gives 1, the
        // second 0.
        if (c.stored) store.set("Language", *c.stored);
        Game g(store, c.system);
        std::string label = std::string(c.system) + " stored " + (c.stored ? std::to_string(*c.stored) : "none");
        EXPECT_EQ(g.localization().current(), c.code) << label;
        // Reading the button's own text shows that the chosen table reached the scene, not just
        // that the code was set.
        EXPECT_EQ(g.find("Down Panel/Start Button/Text").label->text, c.start) << label;
        EXPECT_EQ(store.has("Language"), c.stored.has_value()) << "the system choice is never written";
    }
}

TEST(Language, LookupsOfMissingKeysAreEmpty) {
    platform::MemoryStore store;
    Game g(store);
    auto& L = g.localization();
    EXPECT_EQ(L.GetStringPopups("start"), "Play");
    EXPECT_EQ(L.GetStringPopups("no such key"), "");
    EXPECT_EQ(L.GetStringCountries("start"), "") << "keys belong to their section";
    EXPECT_EQ(L.GetMyAD("close"), "Close");
    // Switches the running game's object, so the same key must give the new language without
    // another scene load.
    L.Language(1);
    EXPECT_EQ(L.GetMyAD("close"), "Закрыть");
}

// A file that cannot be opened leaves an empty string, on which parse throws, so a missing table
// fails the test.
nlohmann::json table(const std::string& name) {
    std::ifstream in(std::string(GEOQUIZ_SOURCE_ASSETS) + "/Localization/" + name + ".json");
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str());
}

TEST(StringTables, EveryKeyTheGameLooksUpIsInEveryLanguage) {
    // The fixed names are kept by hand and must match the tables letter for letter, odd spellings
    // included. A key newly looked up by the game has to be added here.
    std::map<std::string, std::vector<std::string>> keys = {
        {"popups",
         {"start", "more games", "settings title", "music", "sound", "language", "reset progress", "info", "policy title",
          "resert progress title", "restart discription", "cancel", "info title", "info discription", "get hints",
          "instruction", "hints", "use", "Hint Delete Button", "Hint Show Answer", "no health", "no connection",
          "no connection discription", "rate us", "rate button", "exit", "exit shure", "exit button", "new level",
          "Level complete", "All game complete"}},
        {"ad", {"discription", "close", "download", "england", "austria", "france"}},
        {"parts", {"level", "open now", "soon"}},
    };
    for (int n = 1; n <= 11; ++n) {
        keys["parts"].push_back(std::to_string(n));
        keys["parts"].push_back(std::to_string(n) + "_");
    }
    auto catalogue = [] {
        std::ifstream in(std::string(GEOQUIZ_SOURCE_ASSETS) + "/content/catalogue.json");
        std::stringstream ss;
        ss << in.rdbuf();
        return nlohmann::json::parse(ss.str());
    }();
    for (auto& part : catalogue["parts"])
        for (auto& level : part["levels"]) {
            // Answers are keys into "countries", not display text; repeats only cause the same
            // check twice.
            for (auto& a : level["answers"]) keys["countries"].push_back(a);
            // An empty afterAnswer is allowed and names no key, so it is left out.
            if (!level["afterAnswer"].get<std::string>().empty()) keys["answers"].push_back(level["afterAnswer"]);
        }
    for (const char* lang : {"EN", "RU", "PORT"}) {
        auto t = table(lang);
        for (auto& [section, list] : keys)
            for (auto& key : list) {
                // Has to stop the test here, because indexing a missing section below would insert
                // a null.
                ASSERT_TRUE(t.contains(section)) << lang << " has no section " << section;
                // The order matters: contains comes before the indexing, and is_string before get,
                // which throws on other types.
                EXPECT_TRUE(t[section].contains(key) && t[section][key].is_string() && !t[section][key].get<std::string>().empty())
                    << lang << ": " << section << " / " << key;
            }
    }
}

}  // namespace
