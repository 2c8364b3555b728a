// The learning screens played as a player plays them: taps through the real input path, the keys
// and the back key, across days; the designed game's keys untouched by a practice round; the
// navigation codes of the new screens; every new text in its box in every language.
#include <gtest/gtest.h>

#include <map>

#include "learning/deck.h"
#include "learning/schedule.h"
#include "learning_screens.h"
#include "platform/engine/input.h"

namespace {

using learning_screens::Game;
using learning_screens::kDay;

const std::string kRound = "Learning/Round/";
std::string answer(int position) { return kRound + "Answers/Answer " + std::to_string(position); }
int code(Game& g) { return g.decor().indexOfBackButton.value(); }
bool shown(Game& g, const std::string& path) { return g.find(path).active_in_hierarchy(); }

// The store without the learning families: what the designed game reads.
std::map<std::string, int> designed_keys(const platform::PreferenceStore& store) {
    auto all = store.all();
    std::erase_if(all, [](const auto& kv) {
        for (const char* p : {"LearnFormat", "PlayedDay", "PlayedStreak", "RoundAsked", "RoundRight", "ReviewBox", "ReviewDue"})
            if (kv.first.rfind(p, 0) == 0) return true;
        return false;
    });
    return {all.begin(), all.end()};
}

// Taps the round's answer, right or wrong, then Next on the card.
void tap_answer(Game& g, bool right) {
    const int pos = right ? learning_screens::right_position(g) : learning_screens::wrong_position(g);
    g.tap(answer(pos));
    g.run(0.2);
    ASSERT_EQ(code(g), model::kAnswerCard);
    g.tap(kRound + "Answer Card/Next");
    g.run(0.2);
}

TEST(LearningScreens, ACardFromAMissInTheGameWalksThroughPracticeAndReviewToTheLongestIntervalAndBack) {
    platform::MemoryStore store;
    store.set("Policy", 1);
    store.set("HintClick", 1);
    auto g = learning_screens::game_on(store);
    g->play_to_level(1, 1);
    const int right = g->gameplay().level().numberOfTrue;
    g->tap("Gameplay/Answers/Answer " + std::to_string(right % 4 + 1));
    g->run(0.5);
    g->tap("Gameplay/Answers/Answer " + std::to_string(right));
    g->run(2);
    g->tap("Bottom Bar/Back");
    g->run(1);
    ASSERT_EQ(code(*g), model::kLevelsPanel);

    // Practice from the levels panel: one level, answered right, changes no box.
    ASSERT_TRUE(shown(*g, "Bottom Bar/Practice"));
    g->tap("Bottom Bar/Practice");
    g->run(0.2);
    ASSERT_EQ(code(*g), model::kRound);
    tap_answer(*g, true);
    EXPECT_EQ(code(*g), model::kRoundSummary);
    g->tap(kRound + "Summary/Done");
    g->run(0.2);
    EXPECT_EQ(code(*g), model::kLevelsPanel) << "a practice round goes back to the panel it started from";
    EXPECT_EQ(learning::card(store, 0, 0)->box, 0);
    g->tap("Bottom Bar/Back");
    g->run(1);
    ASSERT_EQ(code(*g), model::kPartsList);
    EXPECT_FALSE(shown(*g, "Bottom Bar/Review"));
    EXPECT_EQ(g->find("Bottom Bar/Review Later").label->text, "Next review tomorrow");

    // Each box's review on the day it falls due, from the parts list's entry.
    for (int box = 1; box <= learning::kBoxCount; ++box) {
        const int due = learning::card(store, 0, 0)->due;
        g->device().advance_days(due - 1 - g->device().local_day());
        g->run(0.1);
        EXPECT_FALSE(shown(*g, "Bottom Bar/Review")) << "the day before box " << box - 1 << " is due";
        g->device().advance_days(1);
        g->run(0.1);
        ASSERT_TRUE(shown(*g, "Bottom Bar/Review"));
        EXPECT_EQ(g->find("Bottom Bar/Review/Text").label->text, "Review: 1 due");
        g->tap("Bottom Bar/Review");
        g->run(0.2);
        ASSERT_EQ(code(*g), model::kRound);
        tap_answer(*g, true);
        g->back();  // the summary's back key goes where the round began
        g->run(0.2);
        ASSERT_EQ(code(*g), model::kPartsList);
        const int expected = std::min(box, learning::kBoxCount - 1);
        EXPECT_EQ(learning::card(store, 0, 0)->box, expected);
        EXPECT_EQ(learning::card(store, 0, 0)->due, g->device().local_day() + learning::kIntervals[expected]);
    }
    EXPECT_EQ(g->find("Bottom Bar/Review Later").label->text, "Next review in 35 days");

    // A miss sends it back to the first box, and the card shows the pick beside the right one.
    g->device().advance_days(35);
    g->run(0.1);
    g->tap("Bottom Bar/Review");
    g->run(0.2);
    const int wrong = learning_screens::wrong_position(*g);
    g->tap(answer(wrong));
    g->run(0.2);
    EXPECT_TRUE(shown(*g, kRound + "Answer Card/Panel/Compare"));
    EXPECT_EQ(g->find(kRound + "Answer Card/Panel/Name").label->text, "United States");
    EXPECT_EQ(g->find(kRound + "Answer Card/Panel/Locator/Layer").image->sprite, "content/locators/USA.png");
    EXPECT_EQ(learning::card(store, 0, 0)->box, 0);
    EXPECT_EQ(learning::card(store, 0, 0)->due, g->device().local_day() + 1);
}

TEST(LearningScreens, APracticeRoundLeavesEveryKeyOfTheDesignedGameAsItWas) {
    platform::MemoryStore store;
    learning_screens::progress(store);
    store.set("Health", 2);
    store.set(model::wrong_answer_key(0, 6, 1), 1);
    store.set(model::wrong_count_key(0, 6), 1);
    const auto before = designed_keys(store);
    auto g = learning_screens::game_on(store);
    learning_screens::levels_panel(*g);
    const int hearts = g->gameplay().healthPoint, stars = g->gameplay().starPoint;
    g->tap("Bottom Bar/Practice");
    g->run(0.2);
    ASSERT_TRUE(g->learning().round());
    const int size = g->learning().round()->size();
    EXPECT_EQ(size, 6);
    for (int i = 0; i < size; ++i) tap_answer(*g, i % 2 == 0);
    EXPECT_EQ(code(*g), model::kRoundSummary);
    EXPECT_EQ(g->find(kRound + "Summary/Score").label->text, "Right at the first try: 3 of 6");
    int rows = 0;
    for (int n = 1; n <= 8; ++n) rows += shown(*g, kRound + "Summary/Row " + std::to_string(n));
    EXPECT_EQ(rows, 3) << "each miss is listed";
    g->tap(kRound + "Summary/Done");
    g->run(0.5);
    EXPECT_EQ(designed_keys(store), before);
    EXPECT_EQ(g->gameplay().healthPoint, hearts);
    EXPECT_EQ(g->gameplay().starPoint, stars);
    EXPECT_EQ(code(*g), model::kLevelsPanel);
}

TEST(LearningScreens, KeysAndTheBackKeyWorkAsInLevelPlay) {
    platform::MemoryStore store;
    learning_screens::progress(store);
    auto g = learning_screens::game_on(store);
    learning_screens::levels_panel(*g);
    g->learning().Practice();
    g->run(0.1);
    g->engine().input().key(platform::Input::kRight);  // nothing to go on from before an answer
    g->run(0.1);
    EXPECT_EQ(g->learning().round()->position(), 0);
    const learning::Question missed = g->learning().round()->question();
    g->engine().input().key('0' + learning_screens::wrong_position(*g));
    g->run(0.1);
    EXPECT_EQ(code(*g), model::kAnswerCard);
    g->engine().input().key('1');  // a second pick is not taken
    g->run(0.1);
    EXPECT_EQ(g->learning().round()->summary().asked, 1);
    g->engine().input().key(platform::Input::kRight);
    g->run(0.1);
    EXPECT_EQ(code(*g), model::kRound);
    EXPECT_EQ(g->learning().round()->position(), 1);
    g->back();  // Escape or the phone's back key: out of the round, to the panel, answers kept
    g->run(0.1);
    EXPECT_EQ(code(*g), model::kLevelsPanel);
    EXPECT_FALSE(shown(*g, "Learning/Round"));
    ASSERT_TRUE(learning::card(store, missed.part, missed.level));
    EXPECT_EQ(learning::card(store, missed.part, missed.level)->due, kDay + 1) << "the miss before leaving is kept";
    g->back();
    g->run(1);
    EXPECT_EQ(code(*g), model::kPartsList) << "the designed back walk goes on from there";

    // The statistics popup: its own code, closed by the back key, the close control or the dim.
    for (const char* close : {"back", "Learning/Statistics/Panel/Close", "Learning/Statistics/Dim"}) {
        g->tap("Bottom Bar/Statistics");
        g->run(0.2);
        ASSERT_EQ(code(*g), model::kStatistics) << close;
        if (std::string(close) == "back")
            g->back();
        else if (std::string(close).ends_with("Dim"))
            g->tap_at({540, 60});
        else
            g->tap(close);
        g->run(0.2);
        EXPECT_EQ(code(*g), model::kPartsList) << close;
        EXPECT_FALSE(shown(*g, "Learning/Statistics")) << close;
    }
}

TEST(LearningScreens, StatisticsShowWhatTheStoreHolds) {
    platform::MemoryStore store;
    learning_screens::progress(store);
    auto g = learning_screens::game_on(store);
    learning_screens::parts_list(*g);
    g->learning().ShowStatistics();
    g->run(0.1);
    auto row = [&](int n) {
        const std::string r = "Learning/Statistics/Panel/Row " + std::to_string(n) + "/";
        return g->find(r + "Name").label->text + " = " + g->find(r + "Value").label->text;
    };
    // Six solved, three of them after a miss; the cards: two in the first box, one in the third.
    EXPECT_EQ(row(1), "Levels solved = 6 / 144");
    EXPECT_EQ(row(2), "Right at the first try = 50%");
    EXPECT_EQ(row(3), "Days in a row = 4");
    EXPECT_EQ(row(5), "Part 01 = 6 / 16 · 50%");
    EXPECT_EQ(row(6), "Part 02 = 0 / 16") << "no accuracy before a first answer";
    EXPECT_EQ(row(15), "Every day = 2");
    EXPECT_EQ(row(17), "Every 7 days = 1");
}

TEST(LearningScreens, NoPracticeWithoutASolvedLevelNoReviewEntryWithoutCards) {
    platform::MemoryStore store;
    store.set("Policy", 1);
    store.set("HintClick", 1);
    auto g = learning_screens::game_on(store);
    learning_screens::levels_panel(*g);
    EXPECT_FALSE(shown(*g, "Bottom Bar/Practice"));
    g->learning().Practice();  // as a stray binding would: nothing to ask, nothing moves
    EXPECT_EQ(code(*g), model::kLevelsPanel);
    g->back();
    g->run(1);
    EXPECT_FALSE(shown(*g, "Bottom Bar/Review"));
    EXPECT_FALSE(shown(*g, "Bottom Bar/Review Later"));
    EXPECT_TRUE(shown(*g, "Bottom Bar/Statistics"));
}

TEST(LearningScreens, NavigationCodesOfTheirOwn) {
    struct Case {
        int from, to;
        bool pairs;
    } cases[] = {
        {1, 4, true},  {2, 4, true},  {3, 4, false},  {4, 26, true}, {26, 4, true}, {26, 5, true},
        {4, 5, false}, {5, 2, true},  {26, 1, true},  {4, 2, true},  {1, 6, true},  {6, 1, true},
        {2, 6, false}, {6, 2, false}, {1002, 4, false}, {4, 3, false},
    };
    for (const Case& c : cases) {
        model::NavigationCode nav;
        nav.reset(c.from);
        std::string fault;
        nav.on_fault([&](const std::string& m) { fault = m; });
        nav.learning_moved(c.to);
        EXPECT_EQ(fault.empty(), c.pairs) << c.from << " -> " << c.to;
    }
    using model::NavOp;
    for (int code : {4, 5, 6, 26}) {
        EXPECT_TRUE(model::is_learning_code(code));
        EXPECT_FALSE(model::is_resting_code(code)) << "the designed codes keep their set";
        EXPECT_TRUE(model::admits(code, NavOp::BackAction));
        for (NavOp op : {NavOp::StartButton, NavOp::ClickOnPart, NavOp::ClickFromLevel, NavOp::Answer, NavOp::HintClick,
                         NavOp::Swipe, NavOp::ShowPopup})
            EXPECT_FALSE(model::admits(code, op)) << model::nav_op_name(op) << " at " << code;
    }
    EXPECT_TRUE(model::admits(4, NavOp::RoundAnswer));
    EXPECT_TRUE(model::admits(26, NavOp::RoundNext));
    for (int code : {0, 1, 2, 3, 22, 23, 24, 25, 1002}) {
        EXPECT_FALSE(model::admits(code, NavOp::RoundAnswer) || model::admits(code, NavOp::RoundNext)) << code;
        EXPECT_EQ(model::admits(code, NavOp::Practice), code == 2) << code;
        EXPECT_EQ(model::admits(code, NavOp::Review), code == 1) << code;
    }
}

}  // namespace

// In the browser the levels' pictures come behind the title: a review, whose cards may be of any
// part, starts once every level's files are in, and a player who leaves the list ends the wait.
TEST(LearningScreens, AReviewWaitsForTheLevelsPicturesToArrive) {
    platform::MemoryStore store;
    learning_screens::progress(store);
    std::string late;
    {
        auto g = learning_screens::game_on(store);
        late = model::locator_file(g->parts()[8].levels[15].afterAnswer);
        platform::Assets::expect(late);
        learning_screens::parts_list(*g);
        g->learning().Review();
        g->run(0.5);
        EXPECT_EQ(g->decor().indexOfBackButton, model::kPartsList) << "a file of the last part is still to come";
        EXPECT_FALSE(g->learning().round());
        platform::Assets::arrived(late);
        g->run(0.5);
        ASSERT_TRUE(g->learning().round());
        EXPECT_EQ(g->decor().indexOfBackButton, model::kRound);
    }
    auto h = learning_screens::game_on(store);
    platform::Assets::expect(late);
    learning_screens::parts_list(*h);
    h->learning().Review();
    h->run(0.2);
    h->back();
    h->run(1);
    platform::Assets::arrived(late);
    h->run(0.5);
    EXPECT_FALSE(h->learning().round()) << "the wait ended with the list";
    EXPECT_EQ(h->decor().indexOfBackButton, model::kTitle);
}
