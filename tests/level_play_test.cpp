// Level play: answers, hearts and stars, part opening, both hints, the carousel and the prompts.
#include <gtest/gtest.h>

#include <map>

#include "gameplay/swipe_controller.h"
#include "game_fixture.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"

namespace {

using model::level_key;
using popups::PopupType;
using testing_game::Game;

// Plays the game headless over an in-memory preference store, sending taps, drags, keys and direct
// calls, then checks the live level, the scene nodes and the saved values against each other. Most
// tests start from InLevel, which seeds the store, builds a Game on it and walks to a level; a
// second Game built on the same store stands for a restart. Time moves on through run (seconds)
// and frame, so a check made straight after a tap sees the state before animations finish. Button,
// part and level names count from 1, while lvlID, store keys and answer slots count from 0.
std::string answer(int n) { return "Gameplay/Answers/Answer " + std::to_string(n); }

// A game in level `level` of part `part` (numbers from 1), the policy accepted.
struct InLevel {
    // Declared before the game so that it is destroyed after it: the game works on this very
    // store, which is why tests can read saved values straight from it.
    platform::MemoryStore store;
    std::unique_ptr<Game> g;
    InLevel(int part = 1, int level = 1, std::function<void(platform::PreferenceStore&)> prepare = {}) {
        store.set("Policy", 1);
        store.set("HintClick", 1);
        // Runs after the defaults, so it can override them, and before the Game is built, so the
        // values are in place when the game starts.
        if (prepare) prepare(store);
        g = std::make_unique<Game>(store);
        g->play_to_level(part, level);
    }
    Game* operator->() { return g.get(); }
    model::Levels& lv() { return g->gameplay().level(); }
    int right() { return lv().numberOfTrue; }
    // Counts nth from 0 over the buttons that are not right; the && lets nth drop only on a wrong
    // button. With button 2 right, wrong(0) is 1, wrong(1) is 3 and wrong(2) is 4. An nth above 2
    // gives 0, which is no button. The result follows the current level, so it can change after an
    // advance.
    int wrong(int nth = 0) {  // the nth wrong button number
        for (int b = 1; b <= 4; ++b)
            if (b != right() && nth-- == 0) return b;
        return 0;
    }
    // The navigation code. In these tests it rests at 3 while a level is in play and at 25 while a
    // popup is open or the level is changing; 2 is the levels panel.
    int code() { return g->decor().indexOfBackButton; }
};

TEST(Answers, WrongAnswersMarkSaveAndAddUp) {
    InLevel t(1, 1);
    const int first = t.wrong(0), second = t.wrong(2);
    t->tap(answer(first));
    EXPECT_EQ(t.lv().wrongAnswerInt, first - 1) << "after one wrong answer, the 0-based slot of it";
    t->tap(answer(second));
    // The first pick is stored as a slot and the second adds its button number, so the field is
    // now a sum and not a slot. With button 2 right the picks are 1 and 4: the field goes from 0
    // to 4.
    EXPECT_EQ(t.lv().wrongAnswerInt, -1 + first + second);
    EXPECT_EQ(t.lv().wrongCount, 2);
    EXPECT_EQ(t.store.get(level_key("wrongCount", 0, 0)), 2);
    EXPECT_EQ(t.store.get(level_key("wrongAnswerInt", 0, 0)), -1 + first + second);
    // The per-answer key takes the 0-based slot, hence first - 1.
    EXPECT_TRUE(t.store.has(model::answer_key("wrongAnswer", 0, 0, first - 1)));
    EXPECT_TRUE(t.store.has(level_key("haveWrongAnswerRARECASE", 0, 0)));
    EXPECT_FALSE(t->find(answer(first)).button->interactive);
    EXPECT_EQ(t->find(answer(first) + "/Flag").image->color, gameplay::kFlagDimmed);
    EXPECT_TRUE(t->find(answer(first)).active_self()) << "a wrong answer stays on the board";
    EXPECT_EQ(t->gameplay().healthPoint, 3);
    t->tap(answer(first));
    EXPECT_EQ(t.lv().wrongCount, 2) << "a dimmed answer cannot be counted twice";
}

TEST(Answers, HeartsFromFiveToNoneWithTheGiftAndThePrompt) {
    InLevel t(1, 1);
    // Each row holds the state expected after one more wrong answer, starting from five hearts.
    struct Step {
        int hearts;
        bool gift;
    } steps[] = {{4, false}, {3, false}, {2, true}, {1, true}, {0, true}};
    int level = 1;
    for (const Step& s : steps) {
        // A level has three wrong answers, so the first three steps use up level 1 and the last
        // two are played on level 2.
        if (t.lv().wrongCount >= 3) {  // a fresh level when this one runs out of wrong answers
            t->gameplay().ClickOnLevel(++level);
            // ClickOnLevel is called directly here, so the code is put back by hand to the value
            // of a level in play before the next answer is tapped.
            t->decor().indexOfBackButton.reset(3);
        }
        // The number of wrong answers so far is also the index of the next unused wrong button: 0,
        // 1, 2, then 0 again on the fresh level.
        t->tap(answer(t.wrong(t.lv().wrongCount)));
        EXPECT_EQ(t->gameplay().healthPoint, s.hearts);
        EXPECT_EQ(t->find("Header/Health/Count").label->text, std::to_string(s.hearts));
        EXPECT_EQ(t.store.get("Health"), s.hearts);
        EXPECT_EQ(t.store.has("Gift"), s.gift) << "the gift starts on the loss from 3 to 2";
    }
    // The prompt is checked after half a second, once its opening has had time to finish.
    t->run(0.5);
    EXPECT_EQ(t->popups().active_kind(), int(PopupType::NoHealth));
    EXPECT_EQ(t->find("Popups/No Health/Text Title").label->text, "Out of hearts");
    t->popups().ClosePopup();
    t->run(0.5);
    // A copy of the whole store, so that a change to any key by the next tap would show, not just
    // to hearts or stars.
    const auto before = t.store.all();
    t->tap(answer(t.right()));
    EXPECT_EQ(t.store.all(), before) << "at no hearts an answer is not judged";
    EXPECT_FALSE(t.lv().levelComplete);
    t->run(0.5);
    EXPECT_EQ(t->popups().active_kind(), int(PopupType::NoHealth));
}

TEST(Answers, AfterTheHeartsGrantTheNextEmptyHeartsShowTheAgainForm) {
    // With one heart left a single wrong answer empties them.
    InLevel t(1, 1, [](platform::PreferenceStore& s) { s.set("Health", 1); });
    t->tap(answer(t.wrong()));
    t->run(0.5);
    EXPECT_EQ(t->popups().active_kind(), int(PopupType::NoHealth));
    t->popups().Get5();
    EXPECT_EQ(t->gameplay().healthPoint, 5);
    EXPECT_EQ(t.store.get("NoHealthPopupCount"), 1);

    // Written after the first game has saved its five hearts, so that the second game loads one
    // heart and empties on its first wrong answer.
    t.store.set("Health", 1);
    Game again(t.store);
    again.play_to_level(1, 2);
    // Takes the button after the right one, wrapping from 4 to 1, so it cannot be the right one: 3
    // gives 4 and 4 gives 1. The wrong() helper would read the level of the first game instead.
    int wrong = again.gameplay().level().numberOfTrue % 4 + 1;
    again.tap(answer(wrong));
    again.run(0.5);
    EXPECT_EQ(again.popups().active_kind(), int(PopupType::NoHealthAgain)) << "remembered after a restart";
}

TEST(Answers, SecondGiftAndThenNoMore) {
    InLevel t(1, 1, [](platform::PreferenceStore& s) {
        // With the first gift already stored, the loss from 3 to 2 hearts has to start the second
        // one.
        s.set("Gift", 1);
        s.set("Health", 3);
    });
    t->tap(answer(t.wrong()));
    EXPECT_TRUE(t.store.has("Gift2"));
    t->gameplay().MinusHealth(-1);  // back to 3: a change at 3 offers it, but both are used
    t->gameplay().MinusHealth(1);
    EXPECT_EQ(t->gameplay().healthPoint, 2);
}

TEST(Answers, RightAnswerCompletesAndAdvancesToTheNextLevel) {
    // The last level of the part is used so that the advance has to wrap, from lvlID 15 to 0.
    InLevel t(1, 16);
    t->tap(answer(t.right()));
    EXPECT_EQ(t.code(), 25);
    EXPECT_TRUE(t.store.has(level_key("Complete", 0, 15)));
    EXPECT_TRUE(t.store.has(level_key("Star", 0, 15)));
    EXPECT_EQ(t.store.get("Stars"), 1);
    EXPECT_EQ(t.store.get("CompleteCount0"), 1);
    EXPECT_TRUE(t->find("Levels Panel/Level 16/Star").active_self());
    EXPECT_FALSE(t->find(answer(1)).active_self());
    EXPECT_TRUE(t->find("Gameplay/Answers/After Answer Text").active_self());
    EXPECT_EQ(t->engine().root().find("Gameplay/Sounds/Answers")->audio->pending_one_shots.back(), "sounds/right.ogg");
    // Stops just short of the end of the hold; the further 0.6 s below brings the total to 1.45 s,
    // enough for the hold and the move to the next level.
    t->run(0.85);
    EXPECT_EQ(t->gameplay().lvlID, 15) << "the solved view stays for 0.9 s";
    t->run(0.6);
    EXPECT_EQ(t.code(), 3);
    EXPECT_EQ(t->gameplay().lvlID, 0) << "level 16 advances to level 1 of the same part";
}

TEST(Answers, TapsWhileTheLevelChangesAreNotJudged) {
    // Found by the crawler: a right answer tapped during a swipe left the code at 47.
    struct Case {
        const char* during;
        bool right;
    } cases[] = {{"a swipe", true}, {"a swipe", false}, {"the advance", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.during) + (c.right ? ", right" : ", wrong"));
        InLevel t(1, 1);
        std::vector<std::string> faults;
        t->decor().indexOfBackButton.on_fault([&](const std::string& m) { faults.push_back(m); });
        // Kept from before the change, because right() reads whichever level is current when it is
        // called.
        const int first_right = t.right();
        if (std::string(c.during) == "a swipe") t->gameplay().Swipe(true);
        else t->tap(answer(t.right()));
        t->engine().frame();
        // Makes sure the change is really under way; otherwise the answer below would be an
        // ordinary one and the test would prove nothing.
        ASSERT_EQ(t.code(), 25);
        // Calls the handler directly, so the refusal is tested there and does not depend on the
        // button letting the tap through.
        t->gameplay().ClickOnAnswer(c.right ? first_right : t.wrong());
        std::vector<int> codes;
        // Records the code after every frame, since a wrong value that lasts a few frames would be
        // missed by looking only at the end.
        for (int f = 0; f < 90; ++f) t->engine().frame(), codes.push_back(t.code());
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(faults.empty()) << faults.front();
        EXPECT_TRUE(std::all_of(codes.begin(), codes.end(), model::is_resting_code));
        EXPECT_EQ(t.code(), 3);
        EXPECT_EQ(t->gameplay().healthPoint, 5) << "no heart lost on a level being left";
        // The star in the advance case comes from the first right tap; the second answer adds
        // nothing.
        EXPECT_EQ(t.store.get("Stars"), std::string(c.during) == "a swipe" ? 0 : 1);
    }
}

TEST(Answers, PartsOpenOnlyWhenTheTotalEqualsTheirThreshold) {
    // The right answer adds one star before the comparison, and part 2 opens at 12. So 11 becomes
    // 12 and opens it, while 12 becomes 13 and 30 becomes 31, which leave it closed. In the second
    // row the part is already open, so the equality is met but no banner appears.
    struct Case {
        int stars_before;
        bool open_before;
        bool opens;
        bool panel;
    } cases[] = {{11, false, true, true}, {11, true, true, false}, {12, false, false, false}, {30, false, false, false}};
    for (const Case& c : cases) {
        InLevel t(1, 1, [&](platform::PreferenceStore& s) {
            s.set("Stars", c.stars_before);
            if (c.open_before) s.set("PartOpen1", 1);
        });
        t->tap(answer(t.right()));
        // Index 1 is part 2, the same index as in the key PartOpen1.
        auto& part = t->parts()[1];
        EXPECT_EQ(part.unlockLevel, c.opens || c.open_before) << c.stars_before;
        EXPECT_EQ(part.firstExit, c.panel);
        EXPECT_EQ(t.store.has("PartOpen1"), c.opens || c.open_before);
        EXPECT_EQ(t->find("Banners/New Part").active_self(), c.panel);
        if (c.panel) {
            EXPECT_EQ(t->find("Banners/New Part/Text").label->text, "A new part is open!");
            t->run(2.5);
            EXPECT_FALSE(t->find("Banners/New Part").active_self()) << "the banner slides out and hides";
        }
    }
}

TEST(Answers, TheLastLevelOfAPartAndOfTheGameShowTheirPanels) {
    // The saved count stands in for fifteen solved levels: this answer makes it 16 and completes
    // the part.
    InLevel part(1, 16, [](platform::PreferenceStore& s) { s.set("CompleteCount0", 15); });
    part->tap(answer(part.right()));
    EXPECT_TRUE(part->find("Banners/Part Done").active_self());
    EXPECT_EQ(part->find("Banners/Part Done/Text").label->text, "Part complete!");

    InLevel game(1, 16, [](platform::PreferenceStore& s) {
        // Part 1 lacks one level and the other eight are full, so one answer completes both the
        // part and the game. The checks below show that the game's banner then takes the place of
        // the part's.
        for (int p = 0; p < 9; ++p) s.set("CompleteCount" + std::to_string(p), p == 0 ? 15 : 16);
    });
    game->tap(answer(game.right()));
    EXPECT_TRUE(game->find("Banners/All Done").active_self());
    EXPECT_FALSE(game->find("Banners/Part Done").active_self());
}

TEST(Hints, ShowAnswerIsARightTap) {
    InLevel t(1, 2);
    t->gameplay().ShowAnswer();
    EXPECT_TRUE(t.lv().levelComplete);
    // The counter starts at two uses on a fresh store, so one use leaves 1.
    EXPECT_EQ(t->gameplay().hintShowAnswerCount, 1);
    EXPECT_EQ(t.store.get("showAnswerCount"), 1);
    EXPECT_EQ(t.store.get("Stars"), 1);
    EXPECT_EQ(t.code(), 25);
    t->run(1.5);
    EXPECT_EQ(t->gameplay().lvlID, 2);
}

TEST(Hints, ShowAnswerFromItsInstructionKeepsTheCodeSettled) {
    // Found by the crawler: used from the instruction popup, the hint left 47 standing while it shrank.
    InLevel t(1, 2);
    std::vector<std::string> faults;
    t->decor().indexOfBackButton.on_fault([&](const std::string& m) { faults.push_back(m); });
    t->popups().HintInstruction(2);
    t->run(0.5);
    ASSERT_EQ(t.code(), 25);
    t->tap("Popups/Hint Instruction/Panel/Hint2");
    // Starts with the code right after the tap, before another frame runs, so a value left by the
    // tap itself is caught as well.
    std::vector<int> codes = {t.code()};
    for (int f = 0; f < 120; ++f) t->engine().frame(), codes.push_back(t.code());
    EXPECT_TRUE(faults.empty()) << faults.front();
    for (int c : codes) EXPECT_TRUE(model::is_resting_code(c)) << c;
    EXPECT_EQ(t->popups().activePopup, nullptr);
    EXPECT_EQ(t.store.get("Stars"), 1);
    EXPECT_EQ(t.code(), 3);
    EXPECT_EQ(t->gameplay().lvlID, 2) << "advanced to the next level";
}

// Over many seeded draws the two removed answers are two different wrong ones, each ordered pair
// equally often; with an earlier wrong pick that pick is always among them.
TEST(Hints, DeleteTwoNeverRemovesTheRightAnswerAndKeepsAnEarlierPick) {
    InLevel t(1, 1);
    auto& gp = t->gameplay();
    // The delete fields hold 0-based slots, so the right button number is shifted to match.
    const int right_slot = t.right() - 1;
    std::map<std::pair<int, int>, int> pairs;
    const int draws = 6000;
    for (int i = 0; i < draws; ++i) {
        auto& lv = t.lv();
        // Cleared before each draw so that both removed slots are drawn freely, with no earlier
        // pick forced into the pair.
        lv.haveWrongAnswer = false;
        gp.RandomaizerForDeleteAnswerHint();
        ASSERT_NE(lv.deleteFirstAnswer, lv.deleteSecondAnswer);
        ASSERT_NE(lv.deleteFirstAnswer, right_slot);
        ASSERT_NE(lv.deleteSecondAnswer, right_slot);
        ++pairs[{lv.deleteFirstAnswer, lv.deleteSecondAnswer}];
    }
    // Three wrong slots give 3 * 2 = 6 ordered pairs. With 6000 draws each is expected 1000 times,
    // and the 12 percent margin allows 880 to 1120.
    EXPECT_EQ(pairs.size(), 6u);
    for (auto& [pair, n] : pairs) EXPECT_NEAR(n, draws / 6.0, draws / 6.0 * 0.12) << pair.first << "," << pair.second;

    const int picked = t.wrong(1) - 1;
    std::map<int, int> other;
    for (int i = 0; i < 3000; ++i) {
        auto& lv = t.lv();
        // The earlier pick is set by hand rather than tapped, so no heart is lost and the same
        // pick holds for each draw.
        lv.haveWrongAnswer = true;
        lv.wrongAnswerInt = picked;
        gp.RandomaizerForDeleteAnswerHint();
        ASSERT_TRUE(lv.deleteFirstAnswer == picked || lv.deleteSecondAnswer == picked);
        // The pick may come out as first or second, so the other slot is taken from whichever
        // field does not hold it.
        int o = lv.deleteFirstAnswer == picked ? lv.deleteSecondAnswer : lv.deleteFirstAnswer;
        ASSERT_NE(o, right_slot);
        ++other[o];
    }
    // With the pick fixed, two wrong slots remain for the other place, each expected in half of
    // the 3000 draws.
    EXPECT_EQ(other.size(), 2u);
    for (auto& [slot, n] : other) EXPECT_NEAR(n, 1500, 150) << slot;
}

TEST(Hints, DeleteTwoIsAppliedOnceAndComesBackAfterARestart) {
    InLevel t(1, 3);
    const int pick = t.wrong(0);
    t->tap(answer(pick));
    t->gameplay().Hint1();  // opens the instruction
    t->run(0.5);
    EXPECT_EQ(t->popups().active_kind(), int(PopupType::HintInstruction));
    t->tap("Popups/Hint Instruction/Panel/Hint1");
    t->run(0.5);
    EXPECT_EQ(t->popups().activePopup, nullptr) << "using the hint closes the instruction";
    auto& lv = t.lv();
    EXPECT_TRUE(lv.deleteHint);
    EXPECT_FALSE(t->find(answer(pick)).active_self()) << "the earlier wrong pick is removed";
    EXPECT_TRUE(t->find(answer(t.right())).active_self());
    int shown = 0;
    // Adds each button's visibility as 0 or 1; two of the four must be left, the right one and one
    // wrong one.
    for (int b = 1; b <= 4; ++b) shown += t->find(answer(b)).active_self();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(t->gameplay().hintDelete2AnswerCount, 1);
    EXPECT_EQ(t->engine().root().find("Gameplay/Sounds/Hint")->audio->pending_one_shots.back(), "sounds/hint.ogg");
    const int first = lv.deleteFirstAnswer, second = lv.deleteSecondAnswer;
    // Calls the hint directly, past the popup, to show that a level with deleteHint set does not
    // spend another use.
    t->gameplay().DeleteAnswerHint();
    EXPECT_EQ(t->gameplay().hintDelete2AnswerCount, 1) << "not twice on one level";

    Game again(t.store);
    again.play_to_level(1, 3);
    // The saved slots are 0-based and the button names start at 1, hence the + 1.
    EXPECT_FALSE(again.find(answer(first + 1)).active_self());
    EXPECT_FALSE(again.find(answer(second + 1)).active_self());
    // The first game has not left level 3, so its right button is also the one to expect here.
    EXPECT_TRUE(again.find(answer(t.right())).active_self());
}

TEST(Hints, TheDeleteTwoCountIsSavedAtEachUse) {
    InLevel t(1, 3);
    t->gameplay().DeleteAnswerHint();
    EXPECT_EQ(t.store.get("hintDelete2AnswerCount"), 1);
    Game again(t.store);
    EXPECT_EQ(again.gameplay().hintDelete2AnswerCount, 1) << "one left after a restart";
}

TEST(Hints, AfterDeleteTwoAndTheLastWrongPickShowAnswerDoesNothing) {
    InLevel t(1, 4);
    t->gameplay().DeleteAnswerHint();
    // Two buttons are still shown, the right one and one wrong one; the loop finds that wrong one.
    int left_wrong = 0;
    for (int b = 1; b <= 4; ++b)
        if (b != t.right() && t->find(answer(b)).active_self()) left_wrong = b;
    // Once this is marked, the right answer is the only one left to choose, so the hint has
    // nothing to reveal: no popup opens and no use is spent.
    t->tap(answer(left_wrong));
    t->gameplay().Hint2();
    t->run(0.5);
    EXPECT_EQ(t->popups().activePopup, nullptr);
    EXPECT_EQ(t->gameplay().hintShowAnswerCount, 2);
}

TEST(Hints, EmptyCountersOpenThePromptInItsTwoFormsAndAGrantRefills) {
    InLevel t(1, 5, [](platform::PreferenceStore& s) {
        // Zeros are stored explicitly because a store without these keys starts with two uses of
        // each hint.
        s.set("hintDelete2AnswerCount", 0);
        s.set("showAnswerCount", 0);
    });
    auto& gp = t->gameplay();
    gp.Hint1();
    t->run(0.5);
    EXPECT_EQ(t->popups().active_kind(), int(PopupType::NoHints));
    EXPECT_TRUE(t->find("Popups/No Hints/Panel/AD/Hint1").active_self());
    EXPECT_FALSE(t->find("Popups/No Hints/Panel/AD/Hint2").active_self());
    EXPECT_EQ(gp.numberOfHint, 1);
    t->popups().ClosePopup();
    t->run(0.5);
    // Starts the grant, which lands later: after 0.85 s the counter is still 0, and at 1.05 s it
    // is 2 and saved.
    gp.DOIT(2, 1);
    t->run(0.85);
    EXPECT_EQ(gp.hintDelete2AnswerCount, 0) << "a grant arrives after about 0.9 s";
    t->run(0.2);
    EXPECT_EQ(gp.hintDelete2AnswerCount, 2);
    EXPECT_EQ(t.store.get("hintDelete2AnswerCount"), 2);
    EXPECT_EQ(t.store.get("clickNoHintCount"), 2);
    // With uses available again, the button shows its count in place of the plus sign.
    EXPECT_FALSE(t->find("Gameplay/Hints/Hint Delete/Popup/Plus").active_self());
    EXPECT_TRUE(t->find("Gameplay/Hints/Hint Delete/Popup/Text").active_self());
    // Only the first hint was refilled, so this one is still empty. Its prompt takes the second
    // form all the same, so the form is shared by both hints and not kept for each.
    gp.Hint2();
    t->run(0.5);
    EXPECT_EQ(t->popups().active_kind(), int(PopupType::NoHintsAgain)) << "after a grant, the second form";
    EXPECT_TRUE(t->find("Popups/No Hints Again/Panel/AD/Hint2").active_self());
}

TEST(Hints, TappingAHintThroughItsExplanationOpensTheInstruction) {
    // Built by hand and not through InLevel, which would put HintClick in the store.
    platform::MemoryStore store;
    store.set("Policy", 1);
    Game g(store);
    g.play_to_level(1, 6);
    g.tap("Bottom Bar/Hints");
    g.run(0.5);
    EXPECT_EQ(g.popups().active_kind(), int(PopupType::HintInfo));
    EXPECT_EQ(int(g.decor().indexOfBackButton), 25);
    // Tapped while the explanation is still open at code 25, so this tap has to get through where
    // an ordinary one under a popup would not.
    g.tap("Gameplay/Hints/Hint Show");
    EXPECT_FALSE(g.find("Gameplay/Black Out 4").active_self()) << "the explanation goes at once";
    g.run(0.5);
    EXPECT_EQ(g.popups().active_kind(), int(PopupType::HintInstruction));
    EXPECT_TRUE(g.find("Popups/Hint Instruction/Panel/Hint2").active_self());
    EXPECT_FALSE(g.find("Popups/Hint Instruction/Panel/Hint1").active_self());
    g.back();
    g.run(0.5);
    EXPECT_EQ(int(g.decor().indexOfBackButton), 3);
}

TEST(Carousel, SwipeBoundsAreInclusiveAndLeanUpwards) {
    using gameplay::Swipe_Controller;
    struct Case {
        // Upwards the limit lies at 0.6 of the drag's length: (-0.8, 0.6) counts and (-0.79, 0.61)
        // does not. Downwards it is tighter: (-1.8, -1) has a y share of about 0.49 and counts,
        // (-1.7, -1) has about 0.51 and does not.
        platform::Vec2 d;  // y grows upwards
        // True is the next level, for a drag to the left; false is the previous one; empty means
        // no swipe, as for a drag of zero length.
        std::optional<bool> next;
    } cases[] = {
        {{-1, 0}, true},        {{1, 0}, false},        {{0, 0}, std::nullopt},   {{0, 1}, std::nullopt},
        {{-1, 1}, std::nullopt},  // 45 degrees
        {{-0.8f, 0.6f}, true},  {{-0.79f, 0.61f}, std::nullopt}, {{-1.8f, -1}, true},
        {{-1.7f, -1}, std::nullopt}, {{0.8f, 0.6f}, false}, {{1.8f, -1}, false},
        {{1.7f, -1}, std::nullopt}, {{-0.5f, 0.1f}, true},  // no minimum length
    };
    for (const Case& c : cases) EXPECT_EQ(Swipe_Controller::classify(c.d), c.next) << c.d.x << "," << c.d.y;
}

TEST(Carousel, ADragStepsToTheNextLevelAndWraps) {
    InLevel t(1, 1);
    const platform::Box& area = t->find("Gameplay/Carousel/Picture Centre").canvas_box;
    // Worked out once, before the picture moves, so that each drag starts from the same point.
    platform::Vec2 mid{area.x + area.w / 2, area.y + area.h / 2};
    t->drag(mid, mid + platform::Vec2{-300, 0});
    EXPECT_EQ(t.code(), 25);
    t->drag(mid, mid + platform::Vec2{-300, 0});  // during the step: refused
    t->run(0.5);
    EXPECT_EQ(t.code(), 3);
    EXPECT_EQ(t->gameplay().lvlID, 1);
    // The picture must be back at full size and in the centre after the step, ready for the next
    // drag.
    EXPECT_FLOAT_EQ(t->find("Gameplay/Carousel/Picture Centre").scale, 1);
    EXPECT_FLOAT_EQ(t->find("Gameplay/Carousel/Picture Centre").local_position().x, 0);
    t->drag(mid, mid + platform::Vec2{300, 0});
    // Lets the first step settle; a drag sent during it would be refused. The two drags then go
    // from lvlID 1 to 0 and on to 15.
    t->run(0.5);
    t->drag(mid, mid + platform::Vec2{300, 0});
    t->run(0.5);
    EXPECT_EQ(t->gameplay().lvlID, 15) << "right of level 1 is level 16";
}

TEST(Carousel, SwipesUnderAPopupAreRefused) {
    InLevel t(1, 1);
    // The popup sets the code to 25, and the swipe must leave both that and the level unchanged.
    t->popups().ShowPopup(PopupType::Settings);
    t->run(0.5);
    platform::Vec2 mid{540, 500};
    t->drag(mid, mid + platform::Vec2{-300, 0});
    t->run(0.5);
    EXPECT_EQ(t->gameplay().lvlID, 0);
    EXPECT_EQ(t.code(), 25);
}

TEST(CustomButton, TwoFingersOnAnAnswerAreRefused) {
    InLevel t(1, 1);
    t->tap(answer(t.right()), 2);
    EXPECT_FALSE(t.lv().levelComplete);
    // The same button with a different second argument, which shows that the button itself was
    // ready and the first tap was refused for its touch alone.
    t->tap(answer(t.right()), 1);
    EXPECT_TRUE(t.lv().levelComplete);
}

TEST(Keys, NumbersAnswerAndArrowsSwipeUnderTheNavigationCode) {
    InLevel t(1, 1);
    // Adding a number from 1 to 4 to '0' gives the character of that digit key. The key takes
    // effect in the frame that follows.
    t->engine().input().key('0' + t.wrong());
    t->engine().frame();
    EXPECT_EQ(t.lv().wrongCount, 1);
    t->engine().input().key(platform::Input::kRight);
    t->engine().frame();
    t->run(0.5);
    EXPECT_EQ(t->gameplay().lvlID, 1);
    t->popups().ShowPopup(PopupType::Settings);
    t->run(0.5);
    // The right button is read from the level the arrow key led to, so this key would complete it
    // if the popup did not block it.
    t->engine().input().key('0' + t.right());
    t->engine().frame();
    EXPECT_FALSE(t.lv().levelComplete) << "not under a popup";
}

// A whole game from a fresh install: every right answer tapped, every part entered as it opens.
TEST(Playthrough, AllLevelsByTappingTheRightAnswers) {
    // Left empty, so the policy has to be accepted as on a first start.
    platform::MemoryStore store;
    Game g(store);
    g.accept_policy();
    g.decor().ClickOnStartButton();
    g.run(1);
    const auto& thresholds = g.gameplay().starsLevel;
    for (int part = 1; part <= 9; ++part) {
        SCOPED_TRACE("part " + std::to_string(part));
        // Part 1 is open from the start; a later one must have been opened by the stars of the
        // parts before it, for example part 3 by 32 stars or fewer.
        ASSERT_TRUE(g.parts()[part - 1].unlockLevel);
        // Scroll the list as a finger would until the part's button is in view.
        const std::string button = "Parts List/Content/Part " + std::to_string(part);
        // At most ten drags, so a button that cannot be reached fails the checks below instead of
        // looping for ever. The boxes are looked up again on each pass because the list has moved.
        for (int i = 0; i < 10; ++i) {
            const platform::Box& b = g.find(button).canvas_box;
            const platform::Box& view = g.find("Parts List").canvas_box;
            if (b.y >= view.y && b.y + b.h <= view.y + view.h) break;
            g.drag({540, 1500}, {540, 1100}, 20);
            g.run(1);
        }
        g.tap(button);
        g.run(1);
        ASSERT_EQ(int(g.decor().indexOfBackButton), 2);
        g.tap("Levels Panel/Level 1");
        g.run(1);
        for (int level = 1; level <= 16; ++level) {
            ASSERT_EQ(int(g.decor().indexOfBackButton), 3);
            ASSERT_EQ(g.gameplay().lvlID, level - 1);
            g.tap(answer(g.gameplay().level().numberOfTrue));
            // Each level gives one star, so level 5 of part 3 brings the total to 2 * 16 + 5 = 37.
            const int stars = (part - 1) * 16 + level;
            ASSERT_EQ(g.gameplay().starPoint, stars);
            // Stars rise one at a time from zero, so no threshold is jumped over, and opening on
            // equality looks the same here as being at or above it. Part 1 is skipped, as it needs
            // no opening.
            for (int k = 1; k < 9; ++k) EXPECT_EQ(g.parts()[k].unlockLevel, stars >= thresholds[k]) << stars << " stars";
            g.run(1.5);
        }
        EXPECT_EQ(g.parts()[part - 1].completeCount, 16);
        // The first step back leaves the level for the levels panel, the second leads to the parts
        // list, where the next pass looks for its button.
        g.back();
        g.run(1);
        g.back();
        g.run(1);
    }
    // Nine parts of sixteen levels, one star each.
    EXPECT_EQ(store.get("Stars"), 144);
    EXPECT_EQ(store.get("CompleteCount8"), 16);
}

}  // namespace
