// Level play entry: saved counters at start, restoring a level's state, the carousel,
// the solved view, the hint introduction and the game-family badge.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game_fixture.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"

namespace {

using gameplay::kFlagDimmed;
using gameplay::kHintColour;
using gameplay::kHintDimmed;
using testing_game::Game;

// A text read straight from the shipped table, not through the game's lookups.
std::string table_text(const char* lang, const char* section, const std::string& key) {
    // The language is the file's name, written in capitals as in "EN". A missing file, section or
    // key throws here, so a mistyped key fails the test instead of comparing two empty texts.
    std::ifstream in(std::string(GEOQUIZ_SOURCE_ASSETS) + "/Localization/" + lang + ".json");
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str()).at(section).at(key).get<std::string>();
}

// `hint` is the object's name under Gameplay/Hints. The colour of its Image child is how a hint
// shows whether it can be used, so the tests compare it with kHintColour and kHintDimmed.
platform::Color hint_face(Game& g, const char* hint) { return g.find(std::string("Gameplay/Hints/") + hint + "/Image").image->color; }

TEST(GameStart, FreshInstallationCounters) {
    platform::MemoryStore store;
    Game g(store);
    auto& gp = g.gameplay();
    EXPECT_EQ(gp.healthPoint, 5);
    EXPECT_EQ(gp.starPoint, 0);
    EXPECT_EQ(gp.hintDelete2AnswerCount, 2);
    EXPECT_EQ(gp.hintShowAnswerCount, 2);
    // Counters and labels are checked apart, since a counter can be right while its label was
    // never refreshed.
    EXPECT_EQ(g.find("Header/Health/Count").label->text, "5");
    EXPECT_EQ(g.find("Header/Stars/Count").label->text, "0");
    EXPECT_EQ(g.find("Gameplay/Hints/Hint Delete/Popup/Text").label->text, "2");
    EXPECT_FALSE(g.find("Gameplay/Hints/Hint Delete/Popup/Plus").active_self());
    EXPECT_EQ(g.decor().indexOfBackButton, 22) << "the privacy policy covers the title";
    for (auto& part : g.parts()) {
        EXPECT_FALSE(part.unlockLevel);
        for (auto& level : part.levels) {
            // With nothing stored this is -1, which keeps it distinct from a count or an index of
            // 0.
            EXPECT_EQ(level.wrongAnswerInt, -1);
            EXPECT_EQ(level.wrongAnswer, (std::array<bool, 4>{false, false, false, false}));
        }
    }
}

TEST(GameStart, SubscribesToBothAdvertisingServicesOnce) {
    platform::MemoryStore store;
    Game first(store);
    EXPECT_EQ(first.secondary_ads().listener(), nullptr) << "nothing asked of the services before consent";
    // Consent subscribes the running game at once, without a restart.
    first.accept_policy();
    EXPECT_EQ(first.secondary_ads().listener(), &first.gameplay());
    // A second game on the same store finds the consent saved by the first and subscribes while
    // starting.
    Game g(store);
    EXPECT_EQ(g.secondary_ads().listener(), &g.gameplay());
    const auto& ev = g.primary_ads().rewarded_video().events;
    // A count of 2 would mean that the game had subscribed twice and would hear each of that
    // event's calls twice.
    for (std::size_t n : {ev.loaded.size(), ev.failed_to_load.size(), ev.opening.size(), ev.started.size(), ev.closed.size(),
                          ev.rewarded.size(), ev.leaving_application.size()})
        EXPECT_EQ(n, 1u) << "each of the seven events has the game as its one subscriber";
}

TEST(GameStart, StoredCountersWinOverDefaults) {
    platform::MemoryStore store;
    store.set("Health", 0);  // zero hearts is a value, not a missing key
    store.set("Stars", 17);
    store.set("hintDelete2AnswerCount", 0);
    store.set("showAnswerCount", 5);
    store.set("showAD", 0);  // a flag holding 0 is still set
    store.set("clickDownload", 0);
    Game g(store);
    auto& gp = g.gameplay();
    EXPECT_EQ(gp.healthPoint, 0);
    EXPECT_EQ(g.find("Header/Health/Count").label->text, "0");
    EXPECT_EQ(gp.starPoint, 17);
    // The two flags work in opposite directions: a stored showAD turns showAD off, a stored
    // clickDownload turns clickDownload on. The stored 0 matters to neither.
    EXPECT_FALSE(gp.showAD);
    EXPECT_TRUE(gp.clickDownload);
    // At zero hints the popup swaps its number for the plus; with any left, as for the other hint,
    // the number stays.
    EXPECT_FALSE(g.find("Gameplay/Hints/Hint Delete/Popup/Text").active_self());
    EXPECT_TRUE(g.find("Gameplay/Hints/Hint Delete/Popup/Plus").active_self());
    EXPECT_EQ(g.find("Gameplay/Hints/Hint Show/Popup/Text").label->text, "5");
}

TEST(LevelEntry, LevelCardsActOnlyOnTheLevelsPanel) {
    // Code 2, the levels panel, is left out: it is the one the next test starts from. Each code
    // gets a fresh store and game, so no case inherits another's state.
    for (int code : {0, 1, 3, 22, 23, 24, 25, 1002}) {
        platform::MemoryStore store;
        Game g(store);
        g.decor().indexOfBackButton.reset(code);
        g.gameplay().ClickFromLevel(3);
        // Time is allowed to pass before the checks, so an entry that began with a delay would be
        // caught too.
        g.run(1);
        EXPECT_EQ(g.decor().indexOfBackButton, code) << "code " << code;
        EXPECT_EQ(g.gameplay().lvlID, 0) << "code " << code;
        EXPECT_FALSE(g.find("Gameplay").active_self()) << "code " << code;
    }
}

TEST(LevelEntry, NavigationCodeGoesThroughEntryToPlay) {
    platform::MemoryStore store;
    Game g(store);
    g.decor().indexOfBackButton.reset(2);
    // The card's number counts from 1, so card 3 gives lvlID 2.
    g.gameplay().ClickFromLevel(3);
    // 24 stands only while the entry animation runs. It is among the codes that ignore level
    // cards, so a second tap during the animation does nothing.
    EXPECT_EQ(g.decor().indexOfBackButton, 24);
    EXPECT_EQ(g.gameplay().lvlID, 2);
    EXPECT_TRUE(g.find("Gameplay").active_in_hierarchy());
    EXPECT_FALSE(g.find("Levels Panel").active_self());
    // Runs just past the length of the transition; the extra 0.05 makes sure its end has been
    // processed.
    g.run(g.decor().speed + 0.05);
    EXPECT_EQ(g.decor().indexOfBackButton, 3);
    EXPECT_FLOAT_EQ(g.find("Gameplay/Answers").rect.anchored_position.y, 296);
}

TEST(LevelEntry, ShowsPicturesAnswersAndFlagsOfTheLevel) {
    platform::MemoryStore store;
    Game g(store);
    // The part counts from 0 and the level from 1, so this is parts()[1].levels[4]. play_to_level
    // in the learning tests counts both from 1.
    g.enter_level(1, 5);
    const auto& levels = g.parts()[1].levels;
    const auto& lv = levels[4];
    EXPECT_EQ(g.find("Gameplay/Carousel/Picture Centre").image->sprite, lv.picture);
    EXPECT_EQ(g.find("Gameplay/Carousel/Picture Left").image->sprite, levels[3].picture);
    // The far slot already has its sprite although it is hidden, as the end of this test checks;
    // level 5 is index 4, so two ahead is index 6.
    EXPECT_EQ(g.find("Gameplay/Carousel/Picture Right Far").image->sprite, levels[6].picture);
    for (int i = 0; i < 4; ++i) {
        std::string button = "Gameplay/Answers/Answer " + std::to_string(i + 1);
        EXPECT_TRUE(g.find(button).active_in_hierarchy());
        EXPECT_TRUE(g.find(button).button->interactive);
        EXPECT_EQ(g.find(button + "/Text").label->text, table_text("EN", "countries", lv.answers[i]));
        // Guards the comparison above, which two empty texts would also pass.
        EXPECT_FALSE(g.find(button + "/Text").label->text.empty());
        EXPECT_EQ(g.find(button + "/Flag").image->sprite, lv.flags[i]);
    }
    // The next level's flags and names wait on hidden objects, laid out as the answers are, so
    // what is made ahead of them is what the answers will draw.
    for (int i = 0; i < 4; ++i) {
        const auto& answer = g.find("Gameplay/Answers/Answer " + std::to_string(i + 1) + "/Text");
        const auto& next = g.find("Gameplay/Next Names/Name " + std::to_string(i + 1));
        EXPECT_FALSE(next.active_in_hierarchy());
        EXPECT_EQ(next.label->text, table_text("EN", "countries", levels[5].answers[i]));
        EXPECT_EQ(g.find("Gameplay/Next Flags/Flag " + std::to_string(i + 1)).image->sprite, levels[5].flags[i]);
        EXPECT_TRUE(next.label->ahead);
        // The hidden label may sit under a different canvas scale, so sizes are compared after
        // scaling. Width, font size, weight, alignment and wrapping all have to match, or the text
        // prepared ahead would not be the text the answer draws.
        EXPECT_FLOAT_EQ(next.canvas_box.w * next.canvas_scale, answer.canvas_box.w * answer.canvas_scale);
        EXPECT_FLOAT_EQ(next.label->font_size * next.canvas_scale, answer.label->font_size * answer.canvas_scale);
        EXPECT_EQ(next.label->bold, answer.label->bold);
        EXPECT_EQ(next.label->align, answer.label->align);
        EXPECT_EQ(next.label->wrap, answer.label->wrap);
    }
    EXPECT_FALSE(g.find("Gameplay/Answers/After Answer Text").active_self());
    EXPECT_EQ(hint_face(g, "Hint Delete"), kHintColour);
    for (const char* far : {"Card Left Far", "Card Right Far", "Picture Left Far", "Picture Right Far"})
        EXPECT_FALSE(g.find(std::string("Gameplay/Carousel/") + far).active_self()) << far;
}

TEST(LevelEntry, CarouselWrapsAroundThePart) {
    platform::MemoryStore store;
    Game g(store);
    const auto& levels = g.parts()[0].levels;
    struct Case {
        int level;
        const char* slot;
        int shows;  // 0-based level index
    } cases[] = {{1, "Picture Left Far", 14}, {1, "Picture Left", 15}, {1, "Picture Right", 1},
                 {16, "Picture Right", 0},    {16, "Picture Right Far", 1}, {16, "Picture Left", 14}};
    // Neighbours are counted round the 16 levels. Level 1 is index 0, so one to the left is 15 and
    // two to the left 14; level 16 is index 15, so one to the right is 0 and two to the right 1.
    for (auto& c : cases) {
        // ClickOnLevel sets the code back to 3, so it has to be put to 25 again for each case.
        g.decor().indexOfBackButton.reset(25);  // as after a swipe
        g.gameplay().ClickOnLevel(c.level);
        EXPECT_EQ(g.decor().indexOfBackButton, 3);
        EXPECT_EQ(g.find(std::string("Gameplay/Carousel/") + c.slot).image->sprite, levels[c.shows].picture)
            << "level " << c.level << " " << c.slot;
    }
}

TEST(LevelEntry, CarouselHomePositions) {
    platform::MemoryStore store;
    Game g(store);
    g.enter_level(0, 2);
    struct Case {
        const char* name;
        float x, y;
    } cases[] = {{"Card Left Far", -1006, 285}, {"Card Left", -515.5f, 285}, {"Card Centre", 0, 285},
                 {"Card Right", 515.5f, 285},   {"Card Right Far", 1006, 285}, {"Picture Left", -515.5f, 286},
                 {"Picture Centre", 0, 286}};
    // The slots mirror each other about x = 0, at 515.5 and 1006 to either side, and the pictures
    // sit one unit above their cards. Anything that moves the carousel has to bring it back to
    // these places.
    for (auto& c : cases) {
        auto p = g.find(std::string("Gameplay/Carousel/") + c.name).local_position();
        EXPECT_FLOAT_EQ(p.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.name;
    }
    EXPECT_FLOAT_EQ(g.find("Gameplay/Carousel/Card Centre").scale, 1);
    // Only the centre is at full size; a side picture rests at 0.9.
    EXPECT_FLOAT_EQ(g.find("Gameplay/Carousel/Picture Left").scale, 0.9f);
}

TEST(LevelEntry, WrongAnswersAreRestoredDimmedAfterARestart) {
    platform::MemoryStore store;
    // The keys count levels from 0: level 3 here is the one entered as level 4 below.
    store.set(model::level_key("haveWrongAnswer", 0, 3), 1);
    // The last number is the answer's index from 0, so 1 and 3 are the buttons Answer 2 and Answer
    // 4.
    store.set(model::answer_key("wrongAnswer", 0, 3, 1), 1);
    store.set(model::answer_key("wrongAnswer", 0, 3, 3), 1);
    store.set(model::level_key("wrongCount", 0, 3), 2);
    store.set(model::level_key("wrongAnswerInt", 0, 3), 5);
    Game g(store);
    g.enter_level(0, 4);
    const auto& lv = g.parts()[0].levels[3];
    EXPECT_EQ(lv.wrongCount, 2);
    EXPECT_EQ(lv.wrongAnswerInt, 5);
    for (int i = 0; i < 4; ++i) {
        std::string button = "Gameplay/Answers/Answer " + std::to_string(i + 1);
        bool wrong = i == 1 || i == 3;
        EXPECT_TRUE(g.find(button).active_in_hierarchy()) << "dimmed answers stay visible";
        EXPECT_EQ(g.find(button).button->interactive, !wrong) << button;
        // Comparing two truth values checks both directions: the wrong answers' flags are dimmed
        // and the others are not.
        EXPECT_EQ(g.find(button + "/Flag").image->color == kFlagDimmed, wrong) << button;
    }
    // The hint takes away two wrong answers, and of the three wrong ones only one is left.
    EXPECT_EQ(hint_face(g, "Hint Delete"), kHintDimmed) << "two wrong answers rule out the delete-two hint";
    EXPECT_EQ(hint_face(g, "Hint Show"), kHintColour);
}

TEST(LevelEntry, RestoringNeverClearsWhatIsInMemory) {
    platform::MemoryStore store;
    Game g(store);
    auto& lv = g.parts()[0].levels[0];
    // The store is empty and the state is set directly in memory, as it stands when a level is
    // left and entered again in one session. Restoring may add what is stored but must not write a
    // default over these fields when a key is missing.
    lv.haveWrongAnswer = true;
    lv.wrongAnswer[2] = true;
    lv.wrongCount = 1;
    lv.wrongAnswerInt = 2;
    lv.hintDeleteButtonsLevel = true;
    g.enter_level(0, 1);
    EXPECT_TRUE(lv.haveWrongAnswer);
    EXPECT_TRUE(lv.wrongAnswer[2]);
    EXPECT_EQ(lv.wrongCount, 1);
    EXPECT_EQ(lv.wrongAnswerInt, 2);
    EXPECT_TRUE(lv.hintDeleteButtonsLevel);
    // The buttons follow the state in memory: index 2 is Answer 3.
    EXPECT_FALSE(g.find("Gameplay/Answers/Answer 3").button->interactive);
}

TEST(LevelEntry, DeleteHintHidesTheSameTwoAnswersAgain) {
    platform::MemoryStore store;
    store.set(model::level_key("deleteHint", 2, 7), 1);
    // The stored values are answer indexes, so this 0 means Answer 1 and must not be taken for a
    // missing value. Together with index 2 it hides Answers 1 and 3, the same pair as before the
    // restart.
    store.set(model::level_key("deleteFirstAnswer", 2, 7), 0);
    store.set(model::level_key("deleteSecondAnswer", 2, 7), 2);
    store.set(model::level_key("hintDeleteButtonsLevel", 2, 7), 1);
    // Wrong answers of a level on which the hint was used are not read back.
    store.set(model::level_key("haveWrongAnswer", 2, 7), 1);
    store.set(model::answer_key("wrongAnswer", 2, 7, 1), 1);
    Game g(store);
    g.enter_level(2, 8);
    const auto& lv = g.parts()[2].levels[7];
    EXPECT_TRUE(lv.deleteHint);
    EXPECT_TRUE(lv.hintDeleteButtonsLevel);
    EXPECT_FALSE(lv.haveWrongAnswer);
    EXPECT_FALSE(lv.wrongAnswer[1]);
    EXPECT_FALSE(g.find("Gameplay/Answers/Answer 1").active_self());
    // Stays on screen even though a wrong mark is stored for it, because that mark is not read.
    EXPECT_TRUE(g.find("Gameplay/Answers/Answer 2").active_self());
    EXPECT_FALSE(g.find("Gameplay/Answers/Answer 3").active_self());
    EXPECT_EQ(hint_face(g, "Hint Delete"), kHintDimmed);
    EXPECT_EQ(hint_face(g, "Hint Show"), kHintColour);
}

TEST(LevelEntry, SolvedLevelShowsTheAnswerView) {
    platform::MemoryStore store;
    store.set(model::level_key("Complete", 0, 0), 1);
    store.set(model::level_key("haveWrongAnswerRARECASE", 0, 0), 1);
    store.set(model::level_key("wrongCount", 0, 0), 1);  // not read for a solved level
    Game g(store);
    g.enter_level(0, 1);
    auto& gp = g.gameplay();
    const auto& lv = g.parts()[0].levels[0];
    EXPECT_TRUE(lv.levelComplete);
    // A solved level gets 4 whatever was stored; the 1 saved above would show here if it were
    // read.
    EXPECT_EQ(lv.wrongCount, 4);
    EXPECT_TRUE(lv.haveWrongAnswerRARECASE);
    // visibleButtons has to agree with the buttons themselves: both are checked, here and again
    // after moving on to an unsolved level.
    EXPECT_FALSE(gp.visibleButtons);
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(g.find("Gameplay/Answers/Answer " + std::to_string(i)).active_self());
    EXPECT_TRUE(g.find("Gameplay/Answers/Stroke").active_in_hierarchy());
    EXPECT_TRUE(g.find("Gameplay/Answers/After Answer Flag").active_in_hierarchy());
    EXPECT_EQ(g.find("Gameplay/Answers/After Answer Flag").image->sprite, lv.flagOfTrueAnswer);
    // The solved view takes its text from the "answers" section, whereas the buttons use
    // "countries".
    EXPECT_EQ(g.find("Gameplay/Answers/After Answer Text").label->text,
              table_text("EN", "answers", lv.afterAnswer));
    EXPECT_FALSE(g.find("Gameplay/Answers/After Answer Text").label->text.empty());
    EXPECT_EQ(hint_face(g, "Hint Delete"), kHintDimmed);
    EXPECT_EQ(hint_face(g, "Hint Show"), kHintDimmed);

    // Moving on to an unsolved level brings the buttons back, whitened.
    g.decor().indexOfBackButton.reset(25);
    gp.ClickOnLevel(2);
    EXPECT_TRUE(gp.visibleButtons);
    EXPECT_TRUE(g.find("Gameplay/Answers/Answer 1").active_self());
    EXPECT_FALSE(g.find("Gameplay/Answers/After Answer Text").active_self());
    EXPECT_FALSE(g.find("Gameplay/Answers/Stroke").active_self());
}

TEST(LevelEntry, MissingTextKeysGiveEmptyLabels) {
    platform::MemoryStore store;
    Game g(store);
    auto& lv = g.parts()[0].levels[0];
    lv.answers[2] = "NO SUCH COUNTRY";
    lv.afterAnswer = "";
    // Marking the level solved in memory puts up the after-answer text, so one entry covers both
    // kinds of label.
    lv.levelComplete = true;
    g.enter_level(0, 1);
    // The buttons are hidden on a solved level, but their labels are filled all the same.
    EXPECT_EQ(g.find("Gameplay/Answers/Answer 3/Text").label->text, "");
    EXPECT_EQ(g.find("Gameplay/Answers/After Answer Text").label->text, "");
    EXPECT_TRUE(g.find("Gameplay/Answers/After Answer Text").active_self());
}

TEST(LevelEntry, FirstEntryShowsTheHintIntroduction) {
    platform::MemoryStore store;
    Game first(store);
    first.enter_level(0, 1);
    EXPECT_TRUE(first.find("Bottom Bar/Hints").active_in_hierarchy());
    // The hint is shrunk to nothing while the introduction is up, and HintClick brings it out.
    EXPECT_FLOAT_EQ(first.find("Gameplay/Hints/Hint Show").scale, 0);

    // The stored key, not anything in the running game, is what skips the introduction, so a
    // second game on the same store is enough to show it.
    store.set("HintClick", 1);
    Game later(store);
    later.enter_level(0, 1);
    EXPECT_FALSE(later.find("Bottom Bar/Hints").active_self());
    auto& hint2 = later.find("Gameplay/Hints/Hint Show");
    EXPECT_FLOAT_EQ(hint2.scale, 1);
    // The resting places of the hints. The next test expects the introduction's slide to end on
    // the same numbers, so a change to one needs the other.
    EXPECT_FLOAT_EQ(hint2.rect.anchored_position.x, -71);
    EXPECT_FLOAT_EQ(hint2.rect.anchored_position.y, 69);
    EXPECT_FLOAT_EQ(later.find("Gameplay/Hints/Plusik").rect.anchored_position.x, 109);
    EXPECT_FLOAT_EQ(later.find("Gameplay/Hints/Plusik").scale, 1);
}

// Closing the introduction slides the hints to where every later entry puts them at once.
TEST(LevelEntry, TheHintIntroductionEndsWithTheHintsWhereALaterEntryPutsThem) {
    platform::MemoryStore store;
    Game first(store);
    first.enter_level(0, 1);
    first.gameplay().HintClick();
    // Long enough for the slide to finish; a shorter run could catch the hints on their way.
    first.run(0.5);
    auto& hint2 = first.find("Gameplay/Hints/Hint Show");
    EXPECT_FLOAT_EQ(hint2.scale, 1);
    EXPECT_FLOAT_EQ(hint2.rect.anchored_position.x, -71);
    EXPECT_FLOAT_EQ(first.find("Gameplay/Hints/Plusik").rect.anchored_position.x, 109);
    EXPECT_FLOAT_EQ(first.find("Gameplay/Hints/Plusik").scale, 1);
    // Closing the introduction saves the key that keeps it from coming back.
    EXPECT_TRUE(store.has("HintClick"));
}

TEST(LevelEntry, SixthLevelOfTheThirdPartPopsTheFamilyBadge) {
    platform::MemoryStore store;
    Game g(store);
    auto& badge = g.find("Gameplay/Terravox");
    g.enter_level(0, 6);
    EXPECT_FALSE(badge.active_self()) << "other levels leave the badge as it was";

    // The badge belongs to part index 2, level 6. Entering takes longer than the pop, so the scale
    // is already back to 1 when it is read.
    g.enter_level(2, 6);
    EXPECT_TRUE(badge.active_self());
    EXPECT_FLOAT_EQ(badge.scale, 1) << "the pop is over after 0.4 s";
    // The level is opened again straight from the swipe code, without the entry animation, so the
    // pop can be sampled on its way: 1.6 at 0.2 s, and back to 1 at 0.4 s.
    g.decor().indexOfBackButton.reset(25);
    g.gameplay().ClickOnLevel(6);
    g.run(0.2);
    EXPECT_FLOAT_EQ(badge.scale, 1.6f);
    g.run(0.2);
    EXPECT_FLOAT_EQ(badge.scale, 1);
}

TEST(LevelEntry, DumpHoldsTheGameState) {
    platform::MemoryStore store;
    store.set("Stars", 9);
    store.set("Policy", 1);
    store.set(model::level_key("haveWrongAnswer", 1, 2), 1);
    store.set(model::answer_key("wrongAnswer", 1, 2, 3), 1);
    store.set(model::level_key("wrongCount", 1, 2), 1);
    store.set(model::level_key("wrongAnswerInt", 1, 2), 3);
    // A language other than English, so that the dumped language number, 1, differs from a plain
    // zero.
    Game g(store, "ru");
    g.enter_level(1, 3);
    nlohmann::json game;
    // Components write their fields into one shared object, so two of them must not use the same
    // name.
    for (auto& c : g.engine().components()) c->dump(game);
    EXPECT_EQ(game["indexOfBackButton"], 3);
    EXPECT_EQ(game["healthPoint"], 5);
    EXPECT_EQ(game["starPoint"], 9);
    EXPECT_EQ(game["hintDelete2AnswerCount"], 2);
    EXPECT_EQ(game["hintShowAnswerCount"], 2);
    EXPECT_EQ(game["partID"], 1);
    EXPECT_EQ(game["lvlID"], 2);
    EXPECT_EQ(game["language"], 1);
    EXPECT_EQ(game["visibleButtons"], true);
    EXPECT_EQ(game["reward"], "");
    EXPECT_TRUE(game["activePopup"].is_null());
    EXPECT_EQ(game["closedOK"], false);
    const auto& lv = g.parts()[1].levels[2];
    EXPECT_EQ(game["level"]["picture"], lv.picture);
    EXPECT_EQ(game["level"]["numberOfTrue"], lv.numberOfTrue);
    EXPECT_EQ(game["level"]["haveWrongAnswer"], true);
    // The stored answer index 3 is the fourth entry of the array.
    EXPECT_EQ(game["level"]["wrongAnswer"], nlohmann::json::array({false, false, false, true}));
    EXPECT_EQ(game["level"]["wrongCount"], 1);
    EXPECT_EQ(game["level"]["wrongAnswerInt"], 3);
    EXPECT_EQ(game["level"]["levelComplete"], false);
}

// Opening a part fills its cards and names the flags and answer names of the first level not
// solved yet on the hidden objects, so the level a player goes on with is made before the tap.
TEST(LevelEntry, OpeningAPartPreparesItsFirstUnsolvedLevel) {
    struct Case {
        int solved;  // levels 1..solved of the second part are solved
        int prepared;
    } cases[] = {{0, 0}, {3, 3}, {16, 0}};
    // With levels 1 to 3 solved, the first unsolved is index 3. With all 16 solved there is none,
    // and the first level is prepared instead.
    for (const Case& c : cases) {
        platform::MemoryStore store;
        store.set("Policy", 1);
        // Opens the second part: this key counts parts from 0, while ClickOnPart below counts from
        // 1.
        store.set("PartOpen1", 1);
        for (int l = 0; l < c.solved; ++l) store.set(model::level_key("Complete", 1, l), 1);
        Game g(store);
        g.decor().ClickOnStartButton();
        // Lets the change of screen finish, so that the next tap lands on the parts list.
        g.run(1);
        g.decor().ClickOnPart(2);
        g.run(1);
        const auto& levels = g.parts()[1].levels;
        ASSERT_EQ(g.gameplay().partID, 1);
        EXPECT_EQ(g.find("Levels Panel/Level 7/Prewie").image->sprite, levels[6].picture);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(g.find("Gameplay/Next Flags/Flag " + std::to_string(i + 1)).image->sprite,
                      levels[c.prepared].flags[i])
                << c.solved << " solved";
            EXPECT_EQ(g.find("Gameplay/Next Names/Name " + std::to_string(i + 1)).label->text,
                      table_text("EN", "countries", levels[c.prepared].answers[i]));
        }
    }
}

}  // namespace

// The browser fetches the levels' pictures behind the title: a part tapped before all of its
// pictures, flags and answer-card files are in waits on the parts list, its button pulsing, and opens the moment
// the last arrives; leaving the list ends the wait, and another part's files do not count.
TEST(LevelEntry, APartWaitsForItsPicturesToArrive) {
    platform::MemoryStore store;
    store.set("Policy", 1);
    store.set("PartOpen1", 1);
    // Declared outside the block because the names of the picture and of the other part's file are
    // needed after the first game is gone.
    std::string late_flag, late_picture, other_part;
    {
    Game g(store);
    const auto& levels = g.parts()[1].levels;
    const std::string late_locator = model::locator_file(levels[4].afterAnswer);
    const std::string late_outline = model::outline_file(levels[7].answers[2]);
    // Makes sure the derived names are files that exist, so that the waits below are for files the
    // part can really need.
    ASSERT_TRUE(g.assets().exists(late_locator) && g.assets().exists(late_outline));
    late_flag = levels[15].flags[0];
    late_picture = levels[9].picture;
    other_part = g.parts()[0].levels[0].picture;
    // Expected files are kept by the Assets class and not by a game: they hold for the second game
    // too, and stay expected until arrived is called for them.
    platform::Assets::expect(late_flag);
    platform::Assets::expect(late_picture);
    platform::Assets::expect(other_part);  // the first part's: no matter here
    g.decor().ClickOnStartButton();
    g.run(1);
    g.decor().ClickOnPart(2);
    g.run(0.2);
    ASSERT_EQ(g.decor().waiting_part(), 2);
    // The scale is sampled in mid-pulse, where it is below 1; once the part opens it has to be
    // back at exactly 1.
    const float pulsing = g.find("Parts List/Content/Part 2").scale;
    EXPECT_LT(pulsing, 1.0f);
    g.run(1);
    EXPECT_EQ(g.decor().indexOfBackButton, model::kPartsList) << "still on the list";
    platform::Assets::arrived(late_flag);
    g.run(0.5);
    EXPECT_EQ(g.decor().waiting_part(), 2) << "one file is still to come";
    // Expected before the last picture arrives. The other way round, nothing would be left to wait
    // for at that moment and the part would open.
    platform::Assets::expect(late_locator);
    platform::Assets::expect(late_outline);
    platform::Assets::arrived(late_picture);
    g.run(0.5);
    EXPECT_EQ(g.decor().waiting_part(), 2) << "the answer card's map layer and an outline are still to come";
    platform::Assets::arrived(late_locator);
    platform::Assets::arrived(late_outline);
    // The part opens although the first part's picture is still expected, which shows that only
    // its own files are waited for.
    g.run(1);
    EXPECT_EQ(g.decor().waiting_part(), 0);
    EXPECT_EQ(g.decor().indexOfBackButton, model::kLevelsPanel);
    EXPECT_EQ(g.gameplay().partID, 1);
    EXPECT_EQ(g.find("Parts List/Content/Part 2").scale, 1.0f);
    }

    // Back on the list, a wait that the player leaves (back to the title) opens nothing.
    platform::Assets::expect(late_picture);
    Game h(store);
    h.decor().ClickOnStartButton();
    h.run(1);
    h.decor().ClickOnPart(2);
    h.run(0.2);
    ASSERT_EQ(h.decor().waiting_part(), 2);
    // Going back has to cancel the wait itself. Otherwise the arrival below would open the part
    // while the player is on the title.
    h.back();
    h.run(1);
    EXPECT_EQ(h.decor().waiting_part(), 0);
    platform::Assets::arrived(late_picture);
    h.run(1);
    EXPECT_EQ(h.decor().indexOfBackButton, model::kTitle);
    // Clears the last expected file, so that nothing stays pending for tests that run later in the
    // same process.
    platform::Assets::arrived(other_part);
}
