// The learning layer: review cards on their schedule across days, practice and review rounds
// beside the designed game, the statistics, the date and the automation around them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/automation.h"
#include "crawl/crawler.h"
#include "game_fixture.h"
#include "learning/deck.h"
#include "learning/round.h"
#include "learning/schedule.h"
#include "learning/statistics.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"

namespace {

using learning::Card;
using learning::Round;
using testing_game::Game;

// Day numbers count from 1970-01-01 as day 0, so the tests write due dates as this day plus an
// offset.
constexpr int kDay = 20000;  // 2024-10-04

// `n` counts from 1, like numberOfTrue, so the two can be passed straight through. The tests pick
// a wrong answer as `right % 4 + 1`, the next one round the four: 2 gives 3, 4 gives 1, never the
// right one itself.
std::string answer(int n) { return "Gameplay/Answers/Answer " + std::to_string(n); }

// Prefixes are matched because part and level numbers follow the names, as in "ReviewBox8 15". A
// new key that practice or review writes has to be added here, or the comparison in the Rounds
// test takes it for a change to the designed game. The game's own miss keys, such as those of
// have_wrong_answer_key, are left out on purpose: rounds must not touch them.
bool learning_key(const std::string& key) {
    for (const char* prefix : {"LearnFormat", "PlayedDay", "PlayedStreak", "RoundAsked", "RoundRight", "ReviewBox", "ReviewDue"})
        if (key.starts_with(prefix)) return true;
    return false;
}

// The store less the learning layer's keys: what the designed game has saved.
std::map<std::string, std::int32_t> game_keys(const platform::PreferenceStore& store) {
    // `auto` makes this a map of its own, so the erasing below does not reach the store.
    auto all = store.all();
    std::erase_if(all, [](const auto& kv) { return learning_key(kv.first); });
    return all;
}

// The real game on a fixed date, the policy accepted.
struct Played {
    // Declared before the game, so it is destroyed after it and outlives the game that was built
    // on it.
    platform::MemoryStore store;
    std::unique_ptr<Game> g;
    explicit Played(std::function<void(platform::PreferenceStore&)> prepare = {}) {
        store.set("Policy", 1);
        store.set("HintClick", 1);
        // Runs before the game is built, so the game starts from the prepared keys as it would
        // from an earlier session's. It also comes after the two defaults and can therefore
        // override them.
        if (prepare) prepare(store);
        app::GameConfig c = Game::config("en");
        c.device.day = kDay;
        g = std::make_unique<Game>(store, std::move(c));
    }
    Game* operator->() { return g.get(); }
    int today() { return g->device().local_day(); }
    // Parts and levels count from 0 here but from 1 in play_to_level: after play_to_level(1, 13)
    // the card is card(0, 12). The store is read on every call, so a result kept from before an
    // answer does not show what the answer changed.
    std::optional<Card> card(int part, int level) { return learning::card(store, part, level); }
    std::optional<Round> practice(int part) { return learning::practice_round(g->parts(), part, store, g->device()); }
    std::optional<Round> review() { return learning::review_round(g->parts(), store, g->device()); }
    // Answers the round's current question right or wrong and moves on.
    void answer_round(Round& r, bool right) {
        // Positions run from 1 to 4 in the shuffled order of the round, not in the level's own
        // order. The wrong pick is the next position round: 3 gives 4, 4 gives 1.
        const int pos = right ? r.question().right_position : r.question().right_position % 4 + 1;
        ASSERT_TRUE(r.answer(pos));
        // A round refuses to move on until a pick is taken, so the answer has to come first.
        ASSERT_TRUE(r.next());
    }
};

// Levels 1 to `count` of a part solved in the game, as its saved keys say.
void solved(platform::PreferenceStore& s, int part, int count) {
    // The game keeps a flag per level and a count per part, and both are set so that they agree:
    // `count` 12 marks levels 0 to 11 and saves 12.
    for (int l = 0; l < count; ++l) s.set(model::complete_key(part, l), 1), s.set(model::star_key(part, l), 1);
    s.set(model::complete_count_key(part), count);
}

TEST(ReviewSchedule, ACardFromAWrongAnswerInTheGameWalksToTheLongestIntervalAndBackAfterAMiss) {
    Played t;
    t->play_to_level(1, 1);
    const int right = t->gameplay().level().numberOfTrue;
    t->tap(answer(right % 4 + 1));
    ASSERT_TRUE(t.card(0, 0));
    EXPECT_EQ(t.card(0, 0)->box, 0);
    EXPECT_EQ(t.card(0, 0)->due, kDay + 1);
    EXPECT_TRUE(t.card(0, 0)->waiting) << "an unsolved level's card would give its answer away";
    t->tap(answer(right));
    t->run(2);
    ASSERT_TRUE(t.store.has(model::complete_key(0, 0)));
    EXPECT_FALSE(t.card(0, 0)->waiting);

    // Practice asks it on the day of the miss; a right answer there leaves the schedule alone.
    auto practice = t.practice(0);
    ASSERT_TRUE(practice);
    // Level 0 is the one solved level of the part, so it is the whole round.
    ASSERT_EQ(practice->size(), 1);
    t.answer_round(*practice, true);
    EXPECT_EQ(t.card(0, 0)->box, 0);
    EXPECT_EQ(t.card(0, 0)->due, kDay + 1);
    EXPECT_FALSE(t.review()) << "nothing is due on the day of the miss";

    int due = kDay + 1;
    // The card starts in box 0, so kBoxCount - 1 right answers take it to the last box. The loop
    // makes one pass more, to answer a card already in the last box and see it stay there.
    for (int box = 1; box <= learning::kBoxCount; ++box) {
        // Stops on the eve of the due day, then goes one day further below, so both sides of the
        // boundary are tested. The first pass moves 0 days, as the card is due tomorrow; after an
        // interval of n days the step is n - 1.
        t->device().advance_days(due - 1 - t.today());
        EXPECT_FALSE(t.review()) << "the day before it is due, box " << box - 1;
        EXPECT_EQ(learning::review_entry(t.store, t.today()).next_day, due);
        t->device().advance_days(1);
        EXPECT_EQ(learning::review_entry(t.store, t.today()).due, 1);
        auto review = t.review();
        ASSERT_TRUE(review);
        ASSERT_EQ(review->size(), 1);
        t.answer_round(*review, true);
        const int expected_box = std::min(box, learning::kBoxCount - 1);
        EXPECT_EQ(t.card(0, 0)->box, expected_box);
        // The new date counts from the day of the answer and takes the interval of the box the
        // card has just moved into.
        due = t.today() + learning::kIntervals[expected_box];
        EXPECT_EQ(t.card(0, 0)->due, due);
    }
    EXPECT_EQ(due - t.today(), 35) << "the last box keeps its interval";

    t->device().advance_days(35);
    auto review = t.review();
    ASSERT_TRUE(review);
    t.answer_round(*review, false);
    // A miss sends the card from the last box straight to the first, not one box down, and it is
    // due again the next day.
    EXPECT_EQ(t.card(0, 0)->box, 0);
    EXPECT_EQ(t.card(0, 0)->due, t.today() + 1);
    ASSERT_EQ(review->summary().missed.size(), 1u);
    EXPECT_EQ(review->summary().missed[0].level, 0);
    EXPECT_NE(review->summary().missed[0].picked, right - 1) << "the summary names the wrong pick";
}

TEST(Rounds, PracticeAndReviewLeaveEveryKeyAndCountOfTheDesignedGameAsTheyWere) {
    Played t([](platform::PreferenceStore& s) {
        solved(s, 0, 12);
        s.set("Stars", 12);
        // Hearts and hints are set away from the fresh-installation values of 5 and 2, so a round
        // that reset them would show up as surely as one that spent them.
        s.set("Health", 3);
        s.set("hintDelete2AnswerCount", 1);
        s.set(model::have_wrong_answer_key(0, 3), 1);  // a miss from before the cards were kept: due at once
        s.set(model::wrong_answer_key(0, 3, 1), 1);
        s.set(model::wrong_count_key(0, 3), 1);
        s.set(model::hint_delete_buttons_level_key(0, 5), 1);
        s.set(model::have_wrong_answer_key(0, 12), 1);  // unsolved: its card waits
    });
    t->play_to_level(1, 13);
    // Taken after the level is entered, so that anything entry itself saves is not put down to the
    // rounds.
    const auto before = game_keys(t.store);
    const auto& gp = t->gameplay();
    // These are copies, while `gp` is a reference to the live game; the checks at the end compare
    // the two.
    const int hearts = gp.healthPoint, stars = gp.starPoint, hints = gp.hintDelete2AnswerCount, done = t->parts()[0].completeCount;

    auto practice = t.practice(0);
    ASSERT_TRUE(practice);
    std::set<int> asked;
    for (int i = 0; !practice->finished(); ++i) {
        asked.insert(practice->question().level);
        // Misses the questions at i = 0, 3, 6 and 9, which gives 4 misses and 8 right answers out
        // of 12, whatever order the levels come in.
        t.answer_round(*practice, i % 3 != 0);
    }
    EXPECT_EQ(asked, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << "every solved level, once";
    EXPECT_EQ(practice->summary().asked, 12);
    EXPECT_EQ(practice->summary().right, 8);
    ASSERT_EQ(practice->summary().missed.size(), 4u);
    for (const auto& m : practice->summary().missed) EXPECT_EQ(t.card(0, m.level)->due, kDay + 1) << m.level;

    t->device().advance_days(1);
    auto review = t.review();
    ASSERT_TRUE(review);
    // At least 4, not exactly 4: level 3 has its earlier miss, due at once. If practice happened
    // to miss it again it is among the four; if practice got it right, its schedule was left alone
    // and it makes a fifth.
    EXPECT_GE(review->size(), 4);
    while (!review->finished()) t.answer_round(*review, true);

    EXPECT_EQ(game_keys(t.store), before);
    EXPECT_EQ(gp.healthPoint, hearts);
    EXPECT_EQ(gp.starPoint, stars);
    EXPECT_EQ(gp.hintDelete2AnswerCount, hints);
    EXPECT_EQ(t->parts()[0].completeCount, done);
    EXPECT_EQ(int(t->decor().indexOfBackButton), 3) << "the level under the rounds is where it was";
    EXPECT_EQ(gp.lvlID, 12);
    EXPECT_EQ(t.card(0, 12)->box, 0) << "an unsolved level is never reviewed";
    for (const auto& [key, value] : t.store.all())
        EXPECT_TRUE(crawl::known_key(key)) << key << " is of no documented family";
}

TEST(Rounds, AnswersAreShuffledAndEachQuestionTakesOneAnswerThenNext) {
    Played t([](platform::PreferenceStore& s) { solved(s, 2, 16); });
    std::set<std::vector<int>> orders;
    std::set<int> right_positions;
    for (int n = 0; n < 6; ++n) {
        auto r = t.practice(2);
        ASSERT_TRUE(r);
        std::vector<int> order;
        while (!r->finished()) {
            const auto& q = r->question();
            const auto& lv = t->parts()[2].levels[q.level];
            // `shown` maps a position on screen to the level's own answer index. Positions and
            // numberOfTrue count from 1, indexes from 0, hence both subtractions.
            EXPECT_EQ(q.shown[q.right_position - 1], lv.numberOfTrue - 1) << "the right answer is where the round says";
            EXPECT_EQ(std::set<int>(q.shown.begin(), q.shown.end()), (std::set<int>{0, 1, 2, 3}));
            right_positions.insert(q.right_position);
            order.push_back(q.level);
            t.answer_round(*r, true);
        }
        // A set keeps equal orders once, so more than one entry means that at least two of the six
        // rounds differed. The same six rounds ask 96 questions, ample for the right answer to
        // turn up in all four positions.
        orders.insert(order);
    }
    EXPECT_GT(orders.size(), 1u) << "the levels come in a shuffled order";
    EXPECT_EQ(right_positions.size(), 4u) << "the right answer lands anywhere";

    auto r = t.practice(2);
    EXPECT_FALSE(r->next()) << "not before an answer";
    // Positions outside 1 to 4 are refused without using up the question: the valid pick below is
    // still accepted.
    EXPECT_FALSE(r->answer(0));
    EXPECT_FALSE(r->answer(5));
    ASSERT_TRUE(r->answer(r->question().right_position % 4 + 1));
    EXPECT_FALSE(r->answer(r->question().right_position)) << "a second pick is refused, and the miss stands";
    EXPECT_EQ(r->summary().right, 0);
    EXPECT_EQ(r->picked(), r->question().right_position % 4 + 1);

    EXPECT_FALSE(t.practice(0)) << "no solved level, no practice";
    // The offer is decided from the store alone and has to agree with whether a round can be made.
    EXPECT_FALSE(learning::practice_offered(t.store, 0));
    EXPECT_TRUE(learning::practice_offered(t.store, 2));
    EXPECT_FALSE(t.practice(9));
}

TEST(ReviewCards, DueCountAndNextDayForTheReviewEntry) {
    platform::MemoryStore s;
    auto entry = [&](int today) { return learning::review_entry(s, today); };
    EXPECT_EQ(entry(kDay).due, 0);
    EXPECT_FALSE(entry(kDay).next_day) << "no cards, no day";
    solved(s, 1, 3);
    learning::record_miss(s, 1, 0, kDay);      // due kDay + 1
    learning::record_miss(s, 1, 1, kDay + 2);  // due kDay + 3
    learning::record_miss(s, 4, 0, kDay);      // unsolved: waits
    EXPECT_EQ(entry(kDay).due, 0);
    EXPECT_EQ(entry(kDay).next_day, kDay + 1);
    // The unsolved level of part 4 has a card for the same day, but it waits, so the count is 1
    // and not 2.
    EXPECT_EQ(entry(kDay + 1).due, 1);
    EXPECT_FALSE(entry(kDay + 1).next_day) << "while any is due, the count alone";
    EXPECT_EQ(entry(kDay + 9).due, 2) << "an overdue card stays due";
    s.set(model::have_wrong_answer_key(1, 2), 1);  // an earlier miss, kept before the cards were
    EXPECT_EQ(entry(kDay).due, 1);
    // A miss with no saved date reads as due on day 0, which makes it due on any present day.
    EXPECT_EQ(learning::card(s, 1, 2)->due, 0);
    // Waiting cards are listed too: three in part 1 and the one in part 4.
    EXPECT_EQ(learning::cards(s).size(), 4u);
    learning::record_review_right(s, 1, 0, kDay + 1);
    EXPECT_EQ(learning::card(s, 1, 0)->box, 1);
    // Box 1 has an interval of 3 days: answered on kDay + 1, due on kDay + 4.
    EXPECT_EQ(learning::card(s, 1, 0)->due, kDay + 4) << "counted from the day it was answered";
}

TEST(DaysInARow, RunsAcrossDaysAndBreakAtAGap) {
    struct Case {
        const char* name;
        std::vector<int> played;  // days with an answer, offsets from kDay
        int asked_on;
        int expected;
    } cases[] = {
        {"never played", {}, 0, 0},
        {"one day", {0}, 0, 1},
        {"many answers on one day", {0, 0, 0}, 0, 1},
        {"three days running", {0, 1, 2}, 2, 3},
        {"yesterday's run still stands today", {0, 1, 2}, 3, 3},
        {"a day missed breaks it", {0, 1, 2}, 4, 0},
        {"a new run after a gap", {0, 1, 3, 4}, 4, 2},
        {"a clock put back starts again", {5, 6, 2}, 2, 1},
    };
    for (const Case& c : cases) {
        platform::MemoryStore s;
        // The same day again changes nothing, the next day adds one, and a gap or an earlier day
        // starts again at 1. Days 0, 1, 3, 4 thus count 1, 2, 1, 2.
        for (int d : c.played) learning::note_played(s, kDay + d);
        // A run still stands on the day after its last answer, since today may yet be played; from
        // the second day after it reads 0.
        EXPECT_EQ(learning::days_in_a_row(s, kDay + c.asked_on), c.expected) << c.name;
    }
}

TEST(DaysInARow, AnAnswerInTheGameCountsTheDay) {
    Played t;
    t->play_to_level(1, 1);
    // The device itself accepts a step back; it is the script command advance-days that refuses
    // one.
    t->device().advance_days(-1);
    t->tap(answer(t->gameplay().level().numberOfTrue));
    t->device().advance_days(1);
    t->run(2);
    // The right position is read again, because the current level may have changed since the first
    // tap. A wrong answer counts the day as much as a right one does.
    t->tap(answer(t->gameplay().level().numberOfTrue % 4 + 1));
    EXPECT_EQ(learning::days_in_a_row(t.store, kDay), 2);
}

TEST(Statistics, FirstTryAccuracySolvedLevelsAndCardsByBox) {
    platform::MemoryStore s;
    solved(s, 0, 3);
    s.set(model::have_wrong_answer_key(0, 2), 1);  // solved after a miss
    s.set(model::have_wrong_answer_key(0, 3), 1);  // missed, not solved
    s.set(model::round_asked_key(0), 4);
    s.set(model::round_right_key(0), 3);
    learning::record_review_right(s, 0, 2, kDay);  // into box 1
    learning::note_played(s, kDay);
    const auto st = learning::statistics(s, kDay);
    EXPECT_EQ(st.solved, 3);
    EXPECT_EQ(st.solved_by_part[0], 3);
    // Accuracy joins first tries in the game with round answers. Asked: 3 solved levels, 1 missed
    // and unsolved, and 4 in rounds, which makes 8. Right: the 2 levels solved without a miss and
    // 3 in rounds, which makes 5. That is 62.5 percent.
    EXPECT_EQ(st.by_part[0].asked, 8);
    EXPECT_EQ(st.by_part[0].right, 5);
    EXPECT_EQ(st.by_part[0].percent(), 63) << "5 of 8 rounds to the nearest";
    EXPECT_EQ(st.overall.percent(), 63);
    EXPECT_FALSE(st.by_part[1].percent()) << "a part not played has no accuracy";
    // The unsolved level's card is counted in box 0 although it waits; level 2 has moved up to box
    // 1.
    EXPECT_EQ(st.cards_by_box, (std::array<int, learning::kBoxCount>{1, 1, 0, 0, 0}));
    EXPECT_EQ(st.days_in_a_row, 1);
}

TEST(ProgressReset, ErasesTheLearningKeysWithTheRest) {
    Played t([](platform::PreferenceStore& s) {
        s.set("Language", 3);
        solved(s, 0, 2);
    });
    t->play_to_level(1, 3);
    t->tap(answer(t->gameplay().level().numberOfTrue % 4 + 1));
    auto r = t.practice(0);
    t.answer_round(*r, true);
    // These three checks make sure there is something to erase. The wrong answer in the game wrote
    // the card and the streak, and the practice round wrote the count.
    ASSERT_TRUE(t.store.has(model::review_box_key(0, 2)));
    ASSERT_TRUE(t.store.has(model::round_asked_key(0)));
    ASSERT_TRUE(t.store.has(model::played_streak_key()));
    t->popups().OkProgress();
    // The language is the one key that outlives the reset; the accepted policy and the hint
    // introduction's flag go as well.
    EXPECT_EQ(t.store.all(), (std::map<std::string, std::int32_t>{{"Language", 3}}));
}

TEST(LocalDate, DayNumbersAndTheMovedDate) {
    EXPECT_EQ(platform::day_number(1970, 1, 1), 0);
    EXPECT_EQ(platform::day_number(1969, 12, 31), -1);
    // 30 years of 365 days are 10950, the leap days of 1972 to 1996 add 7, and January and
    // February of 2000 add 31 + 29.
    EXPECT_EQ(platform::day_number(2000, 3, 1), 11017) << "after a leap day of a century divisible by 400";
    EXPECT_EQ(platform::day_number(2024, 10, 4), kDay);

    platform::DesktopDevice clock{platform::DeviceOptions{false, "en", 1, false}};
    // Whole days of UTC. Local time is never a full day away from it by much more than half, so
    // the two dates differ by one at most.
    const long now = long(std::time(nullptr) / 86400);
    EXPECT_LE(std::abs(clock.local_day() - now), 1) << "the local date is within a day of UTC's";
    const int before = clock.local_day();
    clock.advance_days(62);
    EXPECT_EQ(clock.local_day() - before, 62);
}

TEST(Automation, AdvanceDaysMovesTheDateAndTheDumpShowsEachCard) {
    Played t;
    // The runner moves the game on through this callback, one engine frame a call, which is what
    // lets `wait` pass time.
    app::ScriptRunner runner(t->engine(), t->device(), [&] {
        t->engine().frame();
        return true;
    });
    auto run = [&](const std::string& text) {
        std::istringstream in(text);
        // The name given here opens the runner's messages, hence "t:1:" in the texts expected
        // below.
        return runner.run(in, "t");
    };
    t->play_to_level(1, 1);
    const int right = t->gameplay().level().numberOfTrue;
    ASSERT_EQ(run("call Gameplay_Controller.ClickOnAnswer " + std::to_string(right % 4 + 1) + "\n" +
                  "call Gameplay_Controller.ClickOnAnswer " + std::to_string(right) + "\nwait 2\n"),
              app::kExitOk)
        << runner.message();
    auto r = runner.dump()["review"];
    EXPECT_EQ(r["today"], kDay);
    EXPECT_EQ(r["cards"], (nlohmann::json::parse(R"([{"part": 0, "level": 0, "box": 0, "interval": 1, "due": 20001,
                                                      "waiting": false}])")));
    EXPECT_EQ(r["due"], 0);
    EXPECT_EQ(r["nextDue"], kDay + 1);
    ASSERT_EQ(run("advance-days 1"), app::kExitOk) << runner.message();
    // The dump is a snapshot, so it has to be taken again after the date moves.
    r = runner.dump()["review"];
    EXPECT_EQ(r["today"], kDay + 1);
    EXPECT_EQ(r["due"], 1);
    EXPECT_TRUE(r["nextDue"].is_null());

    for (const char* bad : {"advance-days", "advance-days 1 2", "advance-days 1.5", "advance-days x", "advance-days 36501"}) {
        EXPECT_EQ(run(bad), app::kExitScript) << bad;
        EXPECT_EQ(runner.message(), "t:1: advance-days needs DAYS, a whole number from 0 to 36500") << bad;
    }
    EXPECT_EQ(run("advance-days -1"), app::kExitScript);
    EXPECT_EQ(runner.message(), "t:1: advance-days: the date only moves forward");
    // The limit is on the sum of the moves: 1 + 36499 reaches 36500 exactly, and one day more is
    // refused. The last check shows that the refused commands left the date where it was.
    EXPECT_EQ(run("advance-days 36499"), app::kExitOk);
    EXPECT_EQ(run("advance-days 1"), app::kExitScript);
    EXPECT_EQ(runner.message(), "t:1: advance-days: at most 36500 days ahead in all");
    EXPECT_EQ(runner.dump()["review"]["today"], kDay + 36500);
}

TEST(Crawler, KeyFamiliesOfTheLearningLayer) {
    struct Case {
        const char* key;
        bool known;
    } cases[] = {
        {"LearnFormat", true},   {"PlayedDay", true},     {"PlayedStreak", true},  {"RoundAsked8", true},
        {"RoundRight0", true},   {"ReviewBox8 15", true}, {"ReviewDue0 0", true},  {"RoundAsked9", false},
        {"ReviewBox0 16", false}, {"ReviewDue0", false},  {"ReviewBox0 1 2", false}, {"PlayedDay0", false},
    };
    // Part numbers run from 0 to 8 and levels from 0 to 15. A family needs exactly its own
    // numbers: a missing level, a third number, or a number after PlayedDay makes the key unknown.
    for (const Case& c : cases) EXPECT_EQ(crawl::known_key(c.key), c.known) << '"' << c.key << '"';
}

}  // namespace
