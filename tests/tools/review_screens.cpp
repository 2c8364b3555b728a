// Writes the level screens for a person to look at: every language, the longest names, a solved
// level and a first entry. Not a test: `build/dev/tests/review_screens FOLDER`.
#include <filesystem>
#include <iostream>

#include "game_fixture.h"
#include "model/preference_keys.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: review_screens FOLDER\n";
        return 2;
    }
    std::string dir = argv[1];
    std::filesystem::create_directories(dir);
    using testing_game::Game;
    bool ok = true;
    for (auto [lang, name] : {std::pair{"en", "EN"}, {"ru", "RU"}, {"pt", "PORT"}}) {
        platform::MemoryStore store;
        store.set("HintClick", 1);
        Game g(store, lang);
        g.enter_level(0, 3);
        ok &= g.screenshot(dir + "/level-" + name + ".png");
        // The longest names of the game stand on the ninth level of the last part.
        g.enter_level(8, 9);
        ok &= g.screenshot(dir + "/level-long-names-" + name + ".png");
    }
    platform::MemoryStore store;
    store.set(model::level_key("Complete", 0, 4), 1);
    Game solved(store);
    solved.enter_level(0, 5);
    ok &= solved.screenshot(dir + "/level-solved.png");
    platform::MemoryStore first;
    Game entry(first);
    entry.enter_level(0, 1);
    ok &= entry.screenshot(dir + "/level-first-entry.png");
    if (!ok) std::cerr << "review_screens: a screenshot could not be written\n";
    return ok ? 0 : 1;
}
