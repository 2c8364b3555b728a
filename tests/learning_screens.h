// A store and the steps that bring the game to each learning screen, shared by the screens' tests,
// the text-fit test and the review tool.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game_fixture.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"

namespace learning_screens {

using testing_game::Game;

inline constexpr int kDay = 20000;  // 2024-10-04

// A game on a fixed date, so that the cards' days mean the same on every run.
inline std::unique_ptr<Game> game_on(platform::PreferenceStore& store, const std::string& lang = "en", int day = kDay) {
    app::GameConfig c = Game::config(lang);
    c.device.day = day;
    return std::make_unique<Game>(store, std::move(c));
}

// The first part's first six levels solved, two of them missed once and due today, one in its
// third box and due in a week.
inline void progress(platform::PreferenceStore& s) {
    s.set("Policy", 1);
    s.set("HintClick", 1);
    s.set("Stars", 6);
    s.set(model::complete_count_key(0), 6);
    for (int l = 0; l < 6; ++l) {
        s.set(model::complete_key(0, l), 1);
        s.set(model::star_key(0, l), 1);
    }
    s.set(model::learning_format_key(), 1);
    for (int l : {1, 3, 5}) {
        s.set(model::have_wrong_answer_key(0, l), 1);
        s.set(model::review_box_key(0, l), l == 5 ? 2 : 0);
        s.set(model::review_due_key(0, l), l == 5 ? kDay + 7 : kDay);
    }
    s.set(model::played_day_key(), kDay - 1);
    s.set(model::played_streak_key(), 4);
}

inline void parts_list(Game& g) {
    g.run(0.5);
    g.decor().ClickOnStartButton();
    g.run(1);
}
inline void levels_panel(Game& g) {
    parts_list(g);
    g.decor().ClickOnPart(1);
    g.run(1);
}
inline int wrong_position(Game& g) { return g.learning().round()->question().right_position % 4 + 1; }
inline int right_position(Game& g) { return g.learning().round()->question().right_position; }

struct Step {
    const char* name;  // also the screenshot's name
    std::function<void(Game&)> reach;
};

// Each from a fresh game on progress().
inline const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"levels-practice", [](Game& g) { levels_panel(g); }},
        {"parts-review", [](Game& g) { parts_list(g); }},
        {"round-question", [](Game& g) { levels_panel(g); g.learning().Practice(); g.run(0.5); }},
        {"round-card-right",
         [](Game& g) { levels_panel(g); g.learning().Practice(); g.run(0.2); g.learning().Answer(right_position(g)); g.run(0.5); }},
        {"round-card-wrong",
         [](Game& g) { parts_list(g); g.learning().Review(); g.run(0.2); g.learning().Answer(wrong_position(g)); g.run(0.5); }},
        {"round-summary",
         [](Game& g) {
             levels_panel(g);
             g.learning().Practice();
             for (bool right = false; !g.learning().round()->finished(); right = !right) {
                 g.learning().Answer(right ? right_position(g) : wrong_position(g));
                 g.learning().Next();
             }
             g.run(0.5);
         }},
        {"statistics", [](Game& g) { parts_list(g); g.learning().ShowStatistics(); g.run(0.5); }},
    };
    return all;
}

}  // namespace learning_screens
