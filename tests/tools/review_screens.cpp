// Writes the screens for a person to look at: the menus on a fresh install and with progress,
// a popup over each screen, and the level screen in every language. Not a test:
// `build/dev/tests/review_screens [--screen WxH] [--safe-area L,T,R,B] FOLDER`.
#include <filesystem>
#include <iostream>

#include "app/options.h"
#include "game_fixture.h"
#include "learning_screens.h"
#include "model/preference_keys.h"

namespace {

using testing_game::Game;

void some_progress(platform::PreferenceStore& s) {
    s.set("Policy", 1);
    s.set("Stars", 30);
    s.set("CompleteCount0", 16);
    s.set("CompleteCount1", 9);
    s.set("CompleteCount2", 5);
    s.set("PartOpen1", 1);
    s.set("PartOpen2", 1);
    s.set("ClickOnADSfromParts4", 1);
    for (int l : {0, 1, 2, 4, 5, 8, 9, 13}) s.set(model::level_key("Star", 1, l), 1);
}

bool menu_screens(const std::string& dir) {
    // Gathers the results with &=, which does not short-circuit, so one failed screenshot does not
    // stop the rest.
    bool ok = true;
    {
        platform::MemoryStore store;
        Game g(store);
        g.run(1);
        ok &= g.screenshot(dir + "/title-policy.png");
        g.accept_policy();
        ok &= g.screenshot(dir + "/title.png");
        g.decor().ClickOnStartButton();
        g.run(1);
        ok &= g.screenshot(dir + "/parts-fresh.png");
    }
    for (const char* lang : {"en", "ru", "pt"}) {
        platform::MemoryStore store;
        some_progress(store);
        // One game walks from the title down to a level and back in this order; each popup is
        // closed, and given time to go, before the next step, or it would still stand over the
        // following picture.
        Game g(store, lang);
        g.run(0.5);
        g.popups().ShowSettings();
        g.run(0.5);
        ok &= g.screenshot(dir + "/title-settings-" + lang + ".png");
        g.popups().ClosePopup();
        g.run(0.5);
        g.decor().ClickOnStartButton();
        g.run(1);
        ok &= g.screenshot(dir + "/parts-progress-" + lang + ".png");
        g.popups().Internet();
        g.run(0.5);
        ok &= g.screenshot(dir + "/parts-popup-" + lang + ".png");
        g.popups().ClosePopup();
        g.run(0.5);
        g.decor().ClickOnPart(2);
        g.run(1);
        ok &= g.screenshot(dir + "/levels-" + lang + ".png");
        g.popups().ShowSettings();
        g.run(0.5);
        ok &= g.screenshot(dir + "/levels-popup-" + lang + ".png");
        g.popups().ClosePopup();
        g.run(0.5);
        g.gameplay().ClickFromLevel(4);
        g.run(1);
        g.popups().Internet();
        g.run(0.5);
        ok &= g.screenshot(dir + "/level-popup-" + lang + ".png");
        g.popups().ClosePopup();
        g.run(0.5);
        // Three steps back lead from the level through the levels panel and the parts list to the
        // title, a second each; the fourth, after the loop, asks whether to exit.
        for (int i = 0; i < 3; ++i) {
            g.back();
            g.run(1);
        }
        g.back();
        g.run(0.5);
        ok &= g.screenshot(dir + "/title-exit-" + lang + ".png");
    }
    return ok;
}

bool play_screens(const std::string& dir) {
    bool ok = true;
    // Starts a game in the first part at the given level. The prepare step runs after the two
    // defaults and can therefore override them. The caller owns the store and must declare it
    // before the returned game, so that it is destroyed last.
    auto start = [](platform::MemoryStore& store, int level, std::function<void(platform::PreferenceStore&)> prepare = {}) {
        store.set("Policy", 1);
        store.set("HintClick", 1);
        if (prepare) prepare(store);
        auto g = std::make_unique<Game>(store);
        g->play_to_level(1, level);
        return g;
    };
    auto wrong_of = [](Game& g) { return g.gameplay().level().numberOfTrue % 4 + 1; };
    {
        platform::MemoryStore store;
        // The same level goes on through all four pictures: a wrong answer, then the hint that
        // removes two, then the right answer, which ends the choice and so comes last.
        auto g = start(store, 2);
        g->gameplay().ClickOnAnswer(wrong_of(*g));
        g->run(0.1);
        ok &= g->screenshot(dir + "/play-wrong.png");
        g->gameplay().DeleteAnswerHint();
        g->run(0.3);
        ok &= g->screenshot(dir + "/play-delete-two.png");
        g->gameplay().ClickOnAnswer(g->gameplay().level().numberOfTrue);
        g->run(0.5);
        ok &= g->screenshot(dir + "/play-solved.png");
        // Meant to catch the carousel in motion: with the 0.5 above, the picture falls 1.03
        // seconds after the right answer. Changing either wait moves it off the half-way point.
        g->run(0.4 + 0.13);
        ok &= g->screenshot(dir + "/play-carousel-half-way.png");
    }
    {
        platform::MemoryStore store;
        // At 11 stars, solving this level is enough to bring up the unlocked part; the picture is
        // taken 0.4 seconds after the answer.
        auto g = start(store, 3, [](platform::PreferenceStore& s) { s.set("Stars", 11); });
        g->gameplay().ClickOnAnswer(g->gameplay().level().numberOfTrue);
        g->run(0.4);
        ok &= g->screenshot(dir + "/play-part-unlock.png");
    }
    for (const char* form : {"firstPopup", "again"}) {
        platform::MemoryStore store;
        auto g = start(store, 4);
        g->popups().ShowNoHints(form, std::string(form) == "again" ? 2 : 1);
        g->run(0.5);
        ok &= g->screenshot(dir + "/play-no-hints-" + form + ".png");
    }
    {
        platform::MemoryStore store;
        auto g = start(store, 5, [](platform::PreferenceStore& s) { s.set("Health", 1); });
        g->gameplay().ClickOnAnswer(wrong_of(*g));
        g->run(0.5);
        ok &= g->screenshot(dir + "/play-no-health.png");
    }
    // The popups of level play whose texts are longest in Russian and Portuguese.
    for (const char* lang : {"en", "ru", "pt"}) {
        const std::string l = lang;
        {
            platform::MemoryStore store;
            store.set("Policy", 1);
            Game g(store, lang);
            g.play_to_level(1, 1);
            g.gameplay().HintClick();
            g.run(0.5);
            ok &= g.screenshot(dir + "/play-hints-explained-" + l + ".png");
        }
        {
            platform::MemoryStore store;
            store.set("Policy", 1);
            store.set("HintClick", 1);
            // One store serves both popups: no delete-two hints left for Hint1, and a single heart
            // for the wrong answer after it. The first popup must be closed before the answer is
            // given.
            store.set("Health", 1);
            store.set("hintDelete2AnswerCount", 0);
            Game g(store, lang);
            g.play_to_level(1, 2);
            g.gameplay().Hint1();
            g.run(0.5);
            ok &= g.screenshot(dir + "/play-no-hints-" + l + ".png");
            g.popups().ClosePopup();
            g.run(0.5);
            g.gameplay().ClickOnAnswer(g.gameplay().level().numberOfTrue % 4 + 1);
            g.run(0.5);
            ok &= g.screenshot(dir + "/play-no-health-" + l + ".png");
        }
        {
            // A simulated advert over level play, half-way and at its end.
            platform::MemoryStore store;
            store.set("Policy", 1);
            store.set("HintClick", 1);
            platform::ads::SimSettings quick;
            // An advert of 3 seconds, asked for once loaded: the first picture comes 1 second
            // after the request, the second 4 seconds after it, past the end.
            quick.load_seconds = 0.2;
            quick.advert_seconds = 3;
            Game g(store, quick, lang);
            g.device().set_online(true);
            g.play_to_level(1, 2);
            g.gameplay().PrimaryReward();
            g.run(1);
            ok &= g.screenshot(dir + "/play-advert-" + l + ".png");
            g.run(3);
            ok &= g.screenshot(dir + "/play-advert-over-" + l + ".png");
        }
    }
    return ok;
}

bool popup_screens(const std::string& dir) {
    bool ok = true;
    for (const char* lang : {"en", "ru", "pt"}) {
        const std::string l = lang;
        platform::MemoryStore store;
        store.set("Policy", 1);
        Game g(store, lang);
        g.run(0.5);
        g.popups().ShowSettings();
        g.run(0.5);
        g.popups().Info();
        g.run(0.5);
        ok &= g.screenshot(dir + "/popup-info-" + l + ".png");
        // The popup inside the settings closes with its own method and leaves the settings open,
        // so Progress can follow without ShowSettings again.
        g.popups().ClosePopupinPopup();
        g.run(0.5);
        g.popups().Progress();
        g.run(0.5);
        ok &= g.screenshot(dir + "/popup-reset-" + l + ".png");
        g.popups().ClosePopupinPopup();
        g.run(0.5);
        g.popups().ClosePopup();
        g.run(0.5);
        g.popups().AD_Emblemry();
        g.run(0.5);
        ok &= g.screenshot(dir + "/popup-promotion-" + l + ".png");
        g.popups().Close_AD();
        g.run(0.5);
        // The index is set to 3 for the rating popup and put back to 0 after Rate, before the
        // steps on the title below.
        g.decor().indexOfBackButton.reset(3);
        g.popups().RateUS();
        g.run(0.5);
        ok &= g.screenshot(dir + "/popup-rate-" + l + ".png");
        g.popups().Rate();
        g.decor().indexOfBackButton.reset(0);
        // The tap counts come from the controller's constants, so these loops keep reaching both
        // stages if the numbers change. The stages go in order, and the controls after them.
        for (int i = 0; i < menu::Decor_Controller::kFirstStageTaps; ++i) g.decor().Cheat();
        for (int i = 0; i < menu::Decor_Controller::kSecondStageTaps; ++i) g.decor().CheatSecurity();
        g.decor().ADcontrolButton();
        for (int i = 0; i < 10; ++i) g.decor().Egg();
        g.run(1);
        ok &= g.screenshot(dir + "/cheats-egg-" + l + ".png");
    }
    return ok;
}

}  // namespace

// The learning screens (practice, review, the answer card, the summary, statistics) in every language.
bool learning_screens_in_every_language(const std::string& dir) {
    bool ok = true;
    for (const char* lang : {"en", "ru", "pt"})
        for (const auto& step : learning_screens::steps()) {
            platform::MemoryStore store;
            learning_screens::progress(store);
            auto g = learning_screens::game_on(store, lang);
            step.reach(*g);
            ok &= g->screenshot(dir + "/" + step.name + "-" + lang + ".png");
        }
    return ok;
}

int main(int argc, char** argv) {
    // --screen WxH: every screen on that shape's canvas; --safe-area L,T,R,B: with those insets.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::pair<int, int> size;
        // The call to parse_screen fills size as part of this condition; a shape it refuses falls
        // through to the last branch, since the word starts with two dashes, and ends in the usage
        // text.
        if (args[i] == "--screen" && i + 1 < args.size() && app::parse_screen(args[i + 1], size)) {
            // Static, so it holds for each game built later; arguments are read in full before the
            // first one.
            Game::screen = {float(size.first), float(size.second)};
            ++i;
        } else if (args[i] == "--safe-area" && i + 1 < args.size()) {
            // Uses the game's own option parser on just this pair. On an error the emptied args
            // end the loop and the empty dir leads to the usage text.
            auto parsed = app::parse_options({"--safe-area", args[++i]});
            if (!parsed.error.empty()) dir.clear(), args.clear();
            else Game::safe_area = *parsed.options.safe_area;
        } else if (dir.empty() && args[i].rfind("--", 0) != 0) {
            dir = args[i];
        } else {
            // Reached by an unknown option, a missing or refused value, or a second folder;
            // forgetting the folder makes the check below print the usage.
            dir.clear();
            break;
        }
    }
    if (dir.empty()) {
        std::cerr << "usage: review_screens [--screen WxH] [--safe-area L,T,R,B] FOLDER\n";
        return 2;
    }
    std::filesystem::create_directories(dir);
    bool ok = true;
    for (auto [lang, name] : {std::pair{"en", "EN"}, {"ru", "RU"}, {"pt", "PORT"}}) {
        platform::MemoryStore store;
        store.set("HintClick", 1);
        store.set("Policy", 1);
        Game g(store, lang);
        // Here parts count from 0 and levels from 1, so this is the third level of the first part.
        g.enter_level(0, 3);
        ok &= g.screenshot(dir + "/level-" + name + ".png");
        // The longest names of the game stand on the ninth level of the last part.
        g.enter_level(8, 9);
        ok &= g.screenshot(dir + "/level-long-names-" + name + ".png");
    }
    platform::MemoryStore store;
    // Level keys count from 0: key 4 is the fifth level, the one entered below as 5, which
    // therefore opens already solved.
    store.set(model::level_key("Complete", 0, 4), 1);
    store.set("Policy", 1);
    Game solved(store);
    solved.enter_level(0, 5);
    ok &= solved.screenshot(dir + "/level-solved.png");
    // A separate store without HintClick, which the loop above sets, so the level opens as on a
    // first visit.
    platform::MemoryStore first;
    first.set("Policy", 1);
    Game entry(first);
    entry.enter_level(0, 1);
    ok &= entry.screenshot(dir + "/level-first-entry.png");
    ok &= menu_screens(dir);
    ok &= learning_screens_in_every_language(dir);
    ok &= play_screens(dir);
    ok &= popup_screens(dir);
    if (!ok) std::cerr << "review_screens: a screenshot could not be written\n";
    return ok ? 0 : 1;
}
