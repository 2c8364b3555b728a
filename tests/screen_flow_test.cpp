// The screen flow: privacy policy, title, parts list, levels panel, back navigation and the
// popup manager, played through the real scene.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "game_fixture.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"
#include "test_support.h"

namespace {

using platform::SceneObject;
using popups::PopupType;
using testing_game::Game;

// Screen codes as the tests read them: 0 title, 1 parts list, 2 levels panel, 3 level play. A
// popup over a screen adds 22, so 23 is a popup over the parts list, and 1002 stands while one
// screen gives way to another.
int code(Game& g) { return g.decor().indexOfBackButton; }
// The number is 1-based like the scene's object names, while parts() and the store keys count from
// 0: part button 5 goes with parts()[4] and "PartOpen4".
SceneObject& part_button(Game& g, int number) { return g.find("Parts List/Content/Part " + std::to_string(number)); }
// find on a scene object returns a pointer, which is dereferenced here unchecked, so the part must
// have its offer label even while the offer is hidden.
std::string offer(Game& g, int number) { return part_button(g, number).find("ADs Button/Text")->label->text; }
// Looks at the whole chain of parents, so an object whose own flag is on still counts as not shown
// when its panel is hidden. Tests that care about the object's own flag use active_self instead.
bool shown(Game& g, const std::string& path) { return g.find(path).active_in_hierarchy(); }

// A game past the privacy policy, on the title.
struct Started {
    // Declared before g, so it is built first and destroyed last: the game is handed this store by
    // the constructor and must not outlive it. Tests also read it directly to see what the game
    // wrote.
    platform::MemoryStore store;
    std::unique_ptr<Game> g;
    // The order matters: the policy is accepted first, then prepare adds or overrides values, and
    // the game is built last so that it starts from a filled store.
    explicit Started(std::function<void(platform::PreferenceStore&)> prepare = {}) {
        store.set("Policy", 1);
        if (prepare) prepare(store);
        g = std::make_unique<Game>(store);
    }
    // Two levels of access: g.to_parts() is the fixture's own step, g->decor() reaches into the
    // game, and *g passes the game to the helpers above.
    Game& operator*() { return *g; }
    Game* operator->() { return g.get(); }
    // Must start on the title with nothing covering it. The run lets the slide finish; before that
    // the code is 1002 and further presses are ignored.
    void to_parts() {
        g->decor().ClickOnStartButton();
        g->run(1);
    }
    // Goes by way of the parts list. The part is 1-based and has to be open already, since a click
    // on a locked one leaves the game on the parts list.
    void to_levels(int part = 1) {
        to_parts();
        g->decor().ClickOnPart(part);
        g->run(1);
    }
    // Ends in level play, code 3. Both arguments are 1-based, so to_level(1, 3) plays
    // parts()[0].levels[2].
    void to_level(int part = 1, int level = 1) {
        to_levels(part);
        g->gameplay().ClickFromLevel(level);
        g->run(1);
    }
};

TEST(Policy, CoversTheTitleAndLocksTheBackKeyUntilAccepted) {
    platform::MemoryStore store;
    Game g(store);
    // Half a second is enough for a popup to finish growing, after which the manager accepts a
    // close. The same wait follows openings and closings throughout these tests.
    g.run(0.5);
    EXPECT_EQ(code(g), 22);
    EXPECT_EQ(g.popups().activePopup, &g.find("Popups/Policy"));
    // With closedOK true the popup is fully open and could be closed, so the refusals that follow
    // come from the policy's lock and not from an opening still in progress.
    EXPECT_TRUE(g.popups().closedOK);
    EXPECT_EQ(g.find("Popups/Policy/Text Title").label->text, "Privacy policy");
    g.back();
    g.run(0.5);
    EXPECT_EQ(code(g), 22) << "the back key is inert";
    EXPECT_TRUE(g.device().vibrations().empty()) << "not even a vibration";
    g.popups().CloseBlackOut();
    g.run(0.5);
    EXPECT_EQ(code(g), 22) << "a tap beside the policy does not close it";

    g.popups().ClosePolicy();
    g.run(0.5);
    EXPECT_EQ(code(g), 0);
    EXPECT_EQ(store.get("Policy"), 1);
    EXPECT_FALSE(shown(g, "Popups/Policy"));
    EXPECT_FALSE(shown(g, "Popups/Black Out"));

    // A second game over the same store stands for the next launch: the store is what the two
    // games share, so the accepted policy can reach it no other way.
    Game again(store);
    again.run(0.5);
    EXPECT_EQ(code(again), 0) << "an accepted policy is not shown again";
}

// A store that says progress cannot be saved this run (a read-only folder, say), over memory.
class UnsavedStore final : public platform::PreferenceStore {
public:
    // Reads and writes all go to the memory store, so the game behaves as usual during the run and
    // notice() is the one thing that sets this store apart.
    bool has(std::string_view key) const override { return values.has(key); }
    std::int32_t get(std::string_view key, std::int32_t fallback) const override { return values.get(key, fallback); }
    void set(std::string_view key, std::int32_t value) override { values.set(key, value); }
    void remove(std::string_view key) override { values.remove(key); }
    void clear() override { values.clear(); }
    void replace_all(const std::map<std::string, std::int32_t>& kept) override { values.replace_all(kept); }
    std::map<std::string, std::int32_t> all() const override { return values.all(); }
    std::string notice() const override { return "Progress cannot be saved this time: its folder cannot be written."; }
    platform::MemoryStore values;
};

TEST(StoreNotice, SaysOnTheTitleInThePlayersLanguageThatProgressCannotBeSaved) {
    UnsavedStore unsaved;
    Game g(unsaved);
    g.run(0.5);
    ASSERT_TRUE(shown(g, "Store Notice/Text")) << "over the policy on the title";
    const std::string english = g.find("Store Notice/Text").label->text;
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
    // text starts with these words; anything else gives npos.
    EXPECT_EQ(english.rfind("Progress cannot be saved", 0), 0u) << english;
    EXPECT_EQ(g.engine().root().children().back().get(), &g.find("Store Notice")) << "over the whole scene";
    g.popups().ClosePolicy();
    g.run(0.5);
    // Goes through a real tap on the button, not a direct call, so the notice lying over the scene
    // must also let the press through to the title's controls.
    g.tap("Down Panel/Start Button");
    g.run(2);
    ASSERT_EQ(code(g), model::kPartsList);
    EXPECT_FALSE(shown(g, "Store Notice")) << "the parts list's controls stay in sight";
    g.back();
    g.run(2);
    EXPECT_TRUE(shown(g, "Store Notice/Text")) << "back on the title";

    // The language changes while the notice is on screen, and the label has to follow within the
    // same run, without a restart or a new visit to the title.
    g.component<localization::Localization>("Localization").Language(localization::kRussian);
    g.run(0.1);
    const std::string russian = g.find("Store Notice/Text").label->text;
    EXPECT_NE(russian, english);
    EXPECT_EQ(russian, g.component<localization::Localization>("Localization").GetStringPopups("progress not saved"));

    platform::MemoryStore saved;
    Game usual(saved);
    // Searches from the root because that find returns a null pointer for a missing object. With
    // an ordinary store the notice object is not created at all, rather than created and hidden.
    EXPECT_EQ(usual.engine().root().find("Store Notice"), nullptr);
}

TEST(Policy, MoreOpensThePageOnlineAndTheNestedNoticeOffline) {
    platform::MemoryStore store;
    Game g(store);
    g.run(0.5);
    // The device starts offline, so this press takes the notice branch. The notice opens as a
    // nested popup because the policy beneath has to stay active.
    g.popups().PolicyMore();
    g.run(0.5);
    EXPECT_EQ(g.popups().activePopupinPopup, &g.find("Popups/Internet Nested"));
    EXPECT_EQ(g.find("Popups/Internet Nested/Text Title").label->text, "No connection");
    g.back();  // still locked: the nested notice closes by its own control
    g.popups().ClosePopupinPopup();
    g.run(0.5);
    EXPECT_EQ(g.popups().activePopup, &g.find("Popups/Policy"));
    g.device().set_online(true);
    // No run is needed before the check: the page is opened within the call itself.
    g.popups().PolicyMore();
    EXPECT_EQ(g.device().opened_urls(), (std::vector<std::string>{"https://geoquiz.test/privacy"}));
}

TEST(StartButton, FirstLaunchShowsOnlyThePartsTheSceneOpens) {
    Started g;
    SceneObject& part2 = part_button(*g, 2);
    // Taken on the title, before the start button lays out the list, so the size comes from the
    // scene itself and serves as the reference for all nine buttons.
    const platform::Vec2 normal = part2.rect.size_delta;
    g.to_parts();
    EXPECT_EQ(code(*g), 1);
    EXPECT_TRUE(g->parts()[0].unlockLevel);
    // Starts at index 1 because the first part is open from the scene. This loop counts indexes
    // from 0, while the next one counts button numbers from 1.
    for (int p = 1; p < 9; ++p) EXPECT_FALSE(g->parts()[p].unlockLevel) << p;
    for (int n = 1; n <= 9; ++n) {
        EXPECT_FALSE(part_button(*g, n).child("Progress")->active_self()) << "no bar on a fresh install";
        EXPECT_EQ(offer(*g, n), "x3") << "the offer keeps its scene text";
        EXPECT_EQ(part_button(*g, n).rect.size_delta, normal) << "nothing enlarged below 16 stars";
    }
    EXPECT_EQ(part_button(*g, 3).child("Title Text")->label->text, "Asia and the Pacific");
    EXPECT_EQ(part_button(*g, 3).child("Level Text")->label->text, "Part 03");
    // Each part costs 12 stars times its index: part 3 has index 2, so 2 * 12 = 24.
    EXPECT_EQ(part_button(*g, 3).child("Text")->label->text, "24") << "the stars that open it";
    EXPECT_EQ(g->find("Parts List/Content/Soon 2/SOON/Text").label->text, "Soon");
    EXPECT_TRUE(shown(*g, "Parts List"));
    EXPECT_FALSE(shown(*g, "Title"));
    EXPECT_TRUE(shown(*g, "White"));
}

TEST(StartButton, SecondPressDuringTheSlideDoesNothing) {
    Started g;
    g->decor().ClickOnStartButton();
    // A tenth of a second leaves the slide under way, so the second press and MoreGames both
    // arrive while the code is 1002.
    g->run(0.1);
    EXPECT_EQ(code(*g), 1002);
    g->decor().ClickOnStartButton();
    g->decor().MoreGames();
    g->run(1);
    EXPECT_EQ(code(*g), 1);
    EXPECT_TRUE(g->device().opened_urls().empty());
    EXPECT_FLOAT_EQ(g->find("Parts List").rect.anchored_position.y, 0);
}

TEST(StartButton, RestoresProgressBarsColoursAndOffersFromTheStore) {
    Started g([](platform::PreferenceStore& s) {
        // The digits in these keys are part indexes. CompleteCount0 is the finished levels of part
        // 1, and PartOpen7 opens part 8.
        s.set("CompleteCount0", 16);
        s.set("CompleteCount2", 3);
        s.set("PartOpen2", 1);
        s.set("PartOpen7", 1);
        // The first video watched for a part is stored under its index, and the second under a 1
        // followed by the index. So 4 means one video for part 5, while 5 and 15 together mean two
        // for part 6.
        s.set("ClickOnADSfromParts4", 1);
        s.set("ClickOnADSfromParts5", 1);
        s.set("ClickOnADSfromParts15", 1);
        s.set("ClickOnADSfromParts5", 1);
        s.set("ClickOnADSfromParts15", 1);
        s.set("Stars", 16);
    });
    g.to_parts();
    auto& parts = g->parts();
    EXPECT_EQ(parts[0].completeCount, 16);
    // The bar is 312 wide for all sixteen levels, 19.5 for each one: 16 * 19.5 = 312 here, and 3 *
    // 19.5 = 58.5 for the third part below.
    EXPECT_EQ(part_button(*g, 1).child("Progress")->rect.size_delta, (platform::Vec2{312, 8}));
    EXPECT_EQ(part_button(*g, 3).child("Progress")->rect.size_delta, (platform::Vec2{58.5f, 8}));
    EXPECT_TRUE(parts[2].unlockLevel);
    EXPECT_TRUE(parts[7].unlockLevel);
    EXPECT_EQ(part_button(*g, 1).child("Background Of Button")->image->color, (platform::Color{1, 183 / 255.f, 3 / 255.f, 1}))
        << "part 1 keeps the scene's look";
    EXPECT_EQ(part_button(*g, 8).child("Background Of Button")->image->color,
              (platform::Color{200 / 255.f, 168 / 255.f, 230 / 255.f, 1}))
        << "part 8 looks like part 2";
    // Opening a part swaps the lock for the arrow, so both are checked: one without the other
    // would show a part as half open.
    EXPECT_FALSE(part_button(*g, 3).child("LogoLock")->active_self());
    EXPECT_TRUE(part_button(*g, 3).child("Arrow")->active_self());
    EXPECT_EQ(offer(*g, 5), "x2");
    EXPECT_EQ(parts[4].ClickOnADSfromParts, 1);
    EXPECT_EQ(offer(*g, 6), "x1") << "both keys: the second wins";
    EXPECT_EQ(parts[5].ClickOnADSfromParts, 2);
    // 16 stars: every locked part from the third on is enlarged with its offer, the second never.
    EXPECT_FLOAT_EQ(part_button(*g, 2).rect.size_delta.y, 203.01f);
    EXPECT_FLOAT_EQ(part_button(*g, 4).rect.size_delta.y, 287.4f);
    EXPECT_TRUE(part_button(*g, 4).child("ADs Button")->active_self());
    EXPECT_FLOAT_EQ(part_button(*g, 3).rect.size_delta.y, 203.01f) << "open parts stay normal";
}

TEST(PartsList, ThreeVideosOpenAPart) {
    // 20 stars are enough for the start button to show the offers, yet far below the 48 that would
    // open part 5 (index 4), so the videos alone can open it.
    Started g([](platform::PreferenceStore& s) { s.set("Stars", 20); });
    g.to_parts();
    auto& part = g->parts()[4];
    struct Step {
        const char* label;
        int counter;
        const char* key;
        bool open;
    } steps[] = {{"x2", 1, "ClickOnADSfromParts4", false}, {"x1", 2, "ClickOnADSfromParts14", false}, {"x1", 2, "PartOpen4", true}};
    for (const Step& s : steps) {
        // The click takes the button number 5, while the part is parts()[4] and the keys carry a
        // 4.
        g->decor().ClickOnPartADS(5);
        EXPECT_EQ(offer(*g, 5), s.label);
        EXPECT_EQ(part.ClickOnADSfromParts, s.counter);
        EXPECT_EQ(g.store.get(s.key), 1) << s.key;
        EXPECT_EQ(part.unlockLevel, s.open);
    }
    SceneObject& b = part_button(*g, 5);
    EXPECT_FLOAT_EQ(b.rect.size_delta.y, 203.01f) << "opened at normal size";
    EXPECT_FALSE(b.child("ADs Button")->active_self());
    EXPECT_EQ(b.child("Background Of Button")->image->color, (platform::Color{131 / 255.f, 147 / 255.f, 235 / 255.f, 1}));
}

TEST(PartsList, StarTotalsOpenEveryPartUpToTheirThreshold) {
    struct Case {
        int stars;
        int opened;  // parts 1..opened open
    } cases[] = {{0, 0}, {11, 0}, {12, 1}, {30, 2}, {95, 7}, {96, 8}, {144, 8}};
    for (const Case& c : cases) {
        Started g([&](platform::PreferenceStore& s) { s.set("Stars", c.stars); });
        g.to_parts();
        // Called directly, so the totals are tested without playing levels to earn them.
        g->popups().CheckStarUnlocks();
        for (int p = 1; p < 9; ++p) {
            EXPECT_EQ(g->parts()[p].unlockLevel, p <= c.opened) << c.stars << " stars, part index " << p;
            // Tests for the key's presence, not its value: a part that stays locked must leave
            // nothing in the store.
            EXPECT_EQ(g.store.has("PartOpen" + std::to_string(p)), p <= c.opened);
        }
    }
}

// The locked parts from the third on grow to show their offer on every road the star total is
// checked on: back from a part's levels at 16 stars, an answer that opens part 1, the star check.
TEST(PartsList, LockedPartsGrowWithTheirOfferOnEveryRoadThatChecksTheStars) {
    // The three ways into the check. The first two both answer a level correctly and differ in
    // whether the player then walks back to the parts list.
    enum Road { BackFromLevels, AnswerOnly, StarCheck };
    struct Case {
        const char* name;
        Road road;
        // A right answer adds one star, so the checked total is one higher on the first two roads:
        // 15 becomes 16 and grows the parts, 14 becomes 15 and does not, 11 becomes exactly 12 and
        // opens part 1, 12 becomes 13 and has already passed it.
        int stars;  // before the right answer or the check
        bool grows;
    } cases[] = {
        {"the 16th star, then back to the list", BackFromLevels, 15, true},
        {"the 15th star, then back to the list", BackFromLevels, 14, false},
        {"the answer that opens part 1", AnswerOnly, 11, true},
        {"an answer past part 1's threshold", AnswerOnly, 12, false},
        {"the star check", StarCheck, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started g([&](platform::PreferenceStore& s) { s.set("Stars", c.stars); });
        if (c.road == StarCheck) {
            g.to_parts();
            // Fixes the starting size, so that growth seen at the end can be put down to the star
            // check and not to the start button, which enlarges nothing at 12 stars.
            ASSERT_FLOAT_EQ(part_button(*g, 4).rect.size_delta.y, 203.01f) << "not grown by the start button";
            g->popups().CheckStarUnlocks();
        } else {
            g.to_level(1, 1);
            // numberOfTrue is the 1-based number of the right answer and matches the button's
            // name, so the test wins whatever level the scene holds.
            g->tap("Gameplay/Answers/Answer " + std::to_string(g->gameplay().level().numberOfTrue));
            g->run(2);
            ASSERT_EQ(g->gameplay().starPoint, c.stars + 1);
            if (c.road == BackFromLevels) {
                // At 16 stars the answer itself leaves the list as it was; the growth has to come
                // from the return to the list. Without this check the two roads could not be told
                // apart.
                ASSERT_FLOAT_EQ(part_button(*g, 4).rect.size_delta.y, 203.01f) << "not grown by the answer";
                g->back();
                g->run(1);
                g->back();
                g->run(1);
                ASSERT_EQ(code(*g), 1);
            }
        }
        EXPECT_FLOAT_EQ(part_button(*g, 4).rect.size_delta.y, c.grows ? 287.4f : 203.01f);
        EXPECT_EQ(part_button(*g, 4).child("ADs Button")->active_self(), c.grows);
        EXPECT_FLOAT_EQ(part_button(*g, 2).rect.size_delta.y, 203.01f) << "part 1 never grows";
    }
}

TEST(PartsList, BackFromALevelRedrawsThePartsProgress) {
    Started g;
    g.to_level(1, 1);
    g->tap("Gameplay/Answers/Answer " + std::to_string(g->gameplay().level().numberOfTrue));
    g->run(2);
    // Two presses: from level play to the levels panel, then to the parts list, each given time to
    // finish its slide before the next.
    for (int i = 0; i < 2; ++i) {
        g->back();
        g->run(1);
    }
    ASSERT_EQ(code(*g), 1);
    EXPECT_EQ(part_button(*g, 1).child("Progress")->rect.size_delta, (platform::Vec2{19.5f, 8})) << "one level of sixteen";
}

TEST(PartsList, AnOfferForNoPartDoesNothing) {
    Started g;
    g.to_parts();
    // Compares the whole store before and after, so a stray key written for a part that does not
    // exist is caught whatever its name.
    const auto before = g.store.all();
    // Offers run from 1 to 9, so 0 and 10 are the values just outside and -1 is a negative one.
    for (int tag : {0, -1, 10}) g->decor().ClickOnPartADS(tag);
    EXPECT_EQ(g.store.all(), before);
}

TEST(PartsList, EnteringAPartShowsItsCardsAndStars) {
    Started g([](platform::PreferenceStore& s) {
        // level_key takes 0-based part and level indexes, so these are the stars of levels 3 and
        // 16 of the first part.
        s.set(model::level_key("Star", 0, 2), 1);
        s.set(model::level_key("Star", 0, 15), 1);
    });
    g.to_parts();
    g->decor().ClickOnPart(2);
    g->run(1);
    EXPECT_EQ(code(*g), 1) << "a locked part does nothing";
    g->decor().ClickOnPart(1);
    // Read before any frame runs: the code changes within the click itself, which is what shuts
    // out a second press at once.
    EXPECT_EQ(code(*g), 1002);
    g->run(1);
    EXPECT_EQ(code(*g), 2);
    EXPECT_FALSE(shown(*g, "Parts List"));
    EXPECT_TRUE(shown(*g, "Levels Panel"));
    const auto& levels = g->parts()[0].levels;
    for (int l = 0; l < 16; ++l) {
        SceneObject& card = g->find("Levels Panel/Level " + std::to_string(l + 1));
        // The names on the cards count from 1 and the level data from 0, hence the l + 1 in the
        // path and l in the index.
        EXPECT_EQ(card.child("Prewie")->image->sprite, levels[l].picture);
        EXPECT_EQ(card.child("Star")->active_self(), l == 2 || l == 15) << "level " << l + 1;
    }
}

TEST(BackNavigation, TheKeyClosesANestedNoticeWithNoPopupBeneath) {
    // Found by the crawler: the notice alone over level play (a video asked for offline, or one
    // opened while its popup was closing) ignored the back key, so the key could not leave it.
    struct Case {
        const char* how;
    } cases[] = {{"gift offline"}, {"over a closing prompt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // With no hearts left an answer opens a prompt instead of being judged, which the second
        // case relies on. The gift case needs only the offline device.
        Started g([](platform::PreferenceStore& s) { s.set("Health", 0); });
        g.to_level();
        if (std::string(c.how) == "gift offline") {
            g->gameplay().GiftAD();
        } else {
            g->gameplay().ClickOnAnswer(1);  // no hearts: the prompt
            g->run(0.5);
            g->popups().ClosePopup();
            // One frame starts the shrinking without finishing it, so the notice opens over a
            // popup that is on its way out.
            g->engine().frame();
            g->popups().InternetPopupInPopup();  // its video, tapped as it shrinks
        }
        g->run(1);
        ASSERT_EQ(g->popups().activePopup, nullptr);
        ASSERT_NE(g->popups().activePopupinPopup, nullptr);
        // A nested notice does not change the screen code: it reads 3 as on a bare level. The back
        // key therefore has to look for the notice itself before it acts on the code.
        ASSERT_EQ(code(*g), 3);
        g->back();
        g->run(0.5);
        EXPECT_EQ(g->popups().activePopupinPopup, nullptr);
        // Must be false again once nothing is open; a value left true would make the next press
        // try to close a popup instead of leaving the level.
        EXPECT_FALSE(g->popups().closedOK);
        g->back();
        g->run(1);
        EXPECT_EQ(code(*g), 2) << "the next press walks back as usual";
    }
}

TEST(BackNavigation, ANoticeOverAClosingPromptLeavesTheBackKeyWorking) {
    // Found by the crawler: the prompt's video tapped as the prompt shrank opened the connection
    // notice; closed before the prompt was gone, it left the manager thinking something was open,
    // and the back key did nothing on the bare level.
    Started g([](platform::PreferenceStore& s) {
        // With these two values ShowAnswer opens the No Hints prompt, whose video button leads to
        // the connection notice offline.
        s.set("showAnswerCount", 0);
        s.set("HintClick", 1);
    });
    g.to_level();
    g->gameplay().ShowAnswer();  // no hints left: the prompt
    g->run(0.5);
    ASSERT_EQ(g->popups().activePopup, &g->find("Popups/No Hints"));
    g->back();  // the prompt starts to shrink
    g->tap("Popups/No Hints/Panel/AD/Hint2");
    g->tap("Popups/No Hints/Panel/AD/Hint2");  // offline: the notice
    g->tap("Popups/Internet Nested/Close");     // still growing: refused
    g->run(1);
    ASSERT_EQ(g->popups().activePopup, nullptr);
    EXPECT_EQ(code(*g), 3);
    // Presses until the level is left, at most three times, so a dead back key ends in a failed
    // check and not in an endless loop.
    for (int press = 0; press < 3 && code(*g) == 3; ++press) {
        g->back();
        g->run(0.5);
    }
    EXPECT_EQ(g->popups().activePopupinPopup, nullptr);
    EXPECT_EQ(code(*g), 2) << "the key closes the notice, then walks back to the levels panel";
}

TEST(PopupManager, ANestedNoticeReopenedWhileItClosesStaysOpen) {
    // Found by the crawler: the close still running hid the reopened notice, whose opening then
    // marked the manager open with nothing shown, and the back key did nothing on the bare level.
    Started g([](platform::PreferenceStore& s) { s.set("showAnswerCount", 0); s.set("HintClick", 1); });
    g.to_level();
    g->gameplay().ShowAnswer();  // no hints left: the prompt
    g->run(0.5);
    g->popups().InternetPopupInPopup();
    g->run(0.5);
    g->popups().ClosePopupinPopup();
    // One frame in, the close is running but the notice is still there; opening it at this point
    // makes the two animations overlap.
    g->engine().frame();
    g->popups().InternetPopupInPopup();  // the prompt's video tapped again
    g->run(1);
    ASSERT_NE(g->popups().activePopupinPopup, nullptr);
    EXPECT_TRUE(g->find("Popups/Internet Nested").active_in_hierarchy());
    // Full scale shows that the earlier close no longer drives the notice; otherwise it would be
    // shrunk or hidden by now.
    EXPECT_FLOAT_EQ(g->find("Popups/Internet Nested").scale, 1);
    // Three presses are exactly what is needed: the first closes the notice, the second the
    // prompt, the third leaves the level.
    for (int press = 0; press < 3 && code(*g) != 2; ++press) {
        g->back();
        g->run(0.6);
    }
    EXPECT_EQ(code(*g), 2) << "notice, prompt, then the level: the key walks back";
}

TEST(BackNavigation, EveryCodeGoesWhereTheTableSays) {
    struct Case {
        const char* from;
        // On the title the key leads to no other screen: it opens the exit confirmation, so the
        // code goes from 0 to 0 + 22.
        int before, after;
        const char* popup;  // the popup open afterwards
    } cases[] = {
        {"title", 0, 22, "Exit"}, {"parts", 1, 0, nullptr}, {"levels", 2, 1, nullptr}, {"level", 3, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Started g;
        // The conditions build on each other: a case for level play passes through all three
        // steps, so each screen is reached by the path a player takes.
        if (c.before >= 1) g.to_parts();
        if (c.before >= 2) {
            g->decor().ClickOnPart(1);
            g->run(1);
        }
        if (c.before >= 3) {
            g->gameplay().ClickFromLevel(4);
            g->run(1);
        }
        ASSERT_EQ(code(*g), c.before);
        g->back();
        // Leaving a screen starts a slide at once, so the code is already 1002 before a frame
        // runs. The title is left out because it opens a popup.
        if (c.before > 0) EXPECT_EQ(code(*g), 1002);
        g->run(1);
        EXPECT_EQ(code(*g), c.after);
        std::string open = g->popups().activePopup ? g->popups().activePopup->name() : "";
        EXPECT_EQ(open, c.popup ? c.popup : "");
        EXPECT_EQ(g->device().vibrations().size(), 1u);
    }
}

TEST(BackNavigation, BackDuringTransitionsAndCoversOnlyVibrates) {
    for (int covered : {22, 23, 24, 25, 1002}) {
        Started g;
        // Sets the code alone, with no popup open and no slide running, so what is tested is how
        // the key treats the code itself.
        g->decor().indexOfBackButton.reset(covered);
        g->back();
        g->run(1);
        EXPECT_EQ(code(*g), covered);
        // The braces make a list with the single element 50, so this asks for exactly one
        // vibration of that value. Under the policy lock, by contrast, the key does not vibrate at
        // all.
        EXPECT_EQ(g->device().vibrations(), std::vector<int>{50}) << covered;
    }
    Started quiet;
    quiet->popups().vibration = false;
    quiet->back();
    EXPECT_TRUE(quiet->device().vibrations().empty()) << "vibration off";
}

TEST(BackNavigation, FromLevelPlayHidesTheCheatButtonAndShrinksTheBadges) {
    Started g;
    g.to_level(1, 3);
    g->back();
    g->run(1);
    EXPECT_EQ(code(*g), 2);
    EXPECT_FALSE(g->find("Gameplay/Cheat Button").active_self());
    EXPECT_FLOAT_EQ(g->find("Gameplay/Gift").scale, 0);
    EXPECT_FLOAT_EQ(g->find("Gameplay/Terravox").scale, 0);
    EXPECT_FALSE(shown(*g, "Gameplay"));
    // And back up to the title, where the pulses start again.
    g->back();
    g->run(1);
    g->back();
    g->run(1);
    EXPECT_EQ(code(*g), 0);
    EXPECT_TRUE(shown(*g, "Title"));
    // The pulse is seen as a change in scale between two moments, which holds without knowing its
    // range or phase.
    float before = g->find("Title/GEO1").scale;
    g->run(0.5);
    EXPECT_NE(g->find("Title/GEO1").scale, before) << "the title pulses again";
}

TEST(PopupManager, EveryKindOpenedOnEveryScreenPairsItsOffset) {
    for (int screen = 0; screen <= 3; ++screen)
        for (int kind = 0; kind < popups::kPopupSlots; ++kind) {
            // Slots without a name hold no popup kind and are passed over, as are the three kinds
            // the comment below speaks of.
            if (!popups::popup_kind_name(kind) || kind == int(PopupType::AD) || kind == int(PopupType::HintInfo) ||
                kind == int(PopupType::RateUS))
                continue;  // those open on their own layers
            Started g;
            std::vector<std::string> faults;
            // Collects what the code counter reports as faults, such as could arise if covering
            // and uncovering a screen did not pair up. It is installed before the code is first
            // changed, so nothing is missed.
            g->decor().indexOfBackButton.on_fault([&](const std::string& m) { faults.push_back(m); });
            g->decor().indexOfBackButton.reset(screen);
            g->popups().ShowPopup(PopupType(kind));
            // ShowPopup adds 22 at once, before the popup has grown: on screen 3 the code is 25.
            // The close has to take the same amount off again.
            EXPECT_EQ(code(*g), screen + 22);
            g->popups().ClosePopup();  // refused: still growing
            g->run(0.5);
            EXPECT_TRUE(g->popups().closedOK);
            // A request made while one popup is open is dropped, not queued: after the close below
            // nothing else appears and the code returns to the bare screen.
            g->popups().ShowPopup(PopupType::Exit);  // refused: one popup at a time
            EXPECT_EQ(g->popups().active_kind(), kind);
            g->popups().ClosePopup();
            g->run(0.5);
            EXPECT_EQ(code(*g), screen) << popups::popup_kind_name(kind) << " on " << screen;
            EXPECT_EQ(g->popups().activePopup, nullptr);
            EXPECT_FALSE(g->popups().closedOK);
            // Slots may be null, so each is tested before use. Going through all of them also
            // finds a popup left visible that the manager no longer counts as active.
            for (SceneObject* p : g->popups().popups)
                if (p) EXPECT_FALSE(p->active_self());
            // The message is evaluated only when the check fails, so front() is never called on an
            // empty list.
            EXPECT_TRUE(faults.empty()) << faults.front();
        }
}

TEST(PopupManager, TheBackKeyClosesTheNestedPopupFirst) {
    Started g;
    g->back();  // the exit confirmation
    g->run(0.5);
    // Opened over a fully grown popup, so two layers are up and the back key has to choose which
    // to close.
    g->popups().InternetPopupInPopup();
    g->run(0.5);
    EXPECT_EQ(g->popups().active_nested_kind(), int(popups::PopupinPopupType::Internet));
    g->back();
    g->run(0.5);
    EXPECT_EQ(g->popups().activePopupinPopup, nullptr);
    EXPECT_EQ(g->popups().active_kind(), int(PopupType::Exit));
    // Closing the nested layer must hand the flag back as true, because a closable popup remains.
    // If it came back false, the next press could not close the exit confirmation.
    EXPECT_TRUE(g->popups().closedOK) << "the popup beneath closes with one press";
    g->back();
    g->run(0.5);
    EXPECT_EQ(g->popups().activePopup, nullptr);
    EXPECT_EQ(code(*g), 0);
}

TEST(PopupManager, ClosingANestedPopupWhenNoneIsOpenDoesNothing) {
    Started g;
    g->back();  // the exit confirmation, fully open
    g->run(0.5);
    // The call must leave the flag of the popup beneath alone: a false closedOK here would keep
    // the exit confirmation from closing.
    g->popups().ClosePopupinPopup();
    g->run(0.5);
    EXPECT_EQ(g->popups().active_kind(), int(PopupType::Exit));
    EXPECT_TRUE(g->popups().closedOK);
}

TEST(PopupManager, ANestedNoticeWithNothingBeneathLeavesTheBackKeyWorking) {
    Started g;
    g.to_level();
    g->popups().InternetPopupInPopup();
    g->run(0.5);
    g->popups().ClosePopupinPopup();
    g->run(0.5);
    // The counterpart of the nested close over the exit confirmation: with nothing beneath, the
    // flag has to end up false, or the back key would look for a popup that is not there.
    EXPECT_FALSE(g->popups().closedOK);
    g->back();
    g->run(1);
    EXPECT_EQ(code(*g), 2) << "the back key walks the screens again";
}

TEST(PopupManager, ClosingThePromotionLayerMapsTheCode) {
    struct Case {
        int screen, after;
    } cases[] = {{0, 0}, {2, 2}, {3, 3}, {1, 3}};
    for (const Case& c : cases) {
        Started g;
        g->decor().indexOfBackButton.reset(c.screen);
        // Covers the screen by hand, because the layer is then opened directly with open_on and
        // not through ShowPopup.
        g->decor().indexOfBackButton.covered();
        g->popups().open_on(*g->popups().blackOut3, int(PopupType::AD));
        g->run(0.5);
        // Set by hand so that the check below proves Close_AD clears it, and not merely that it
        // was never set.
        g->decor().MyADinGameplay = true;
        g->popups().Close_AD();
        g->run(0.5);
        EXPECT_EQ(code(*g), c.after) << c.screen;
        EXPECT_FALSE(g->decor().MyADinGameplay);
        EXPECT_FALSE(g->find("Popups/Black Out 3").active_self());
    }
}

TEST(TitleLinks, MoreGamesOpensTheSiblingStoreOrTheNotice) {
    Started g;
    g->decor().MoreGames();
    g->run(0.5);
    EXPECT_EQ(g->popups().active_kind(), int(PopupType::Internet));
    EXPECT_EQ(g->find("Popups/Internet/Text").label->text, "Check your internet connection and try again.");
    g->popups().ClosePopup();
    g->run(0.5);
    // Going online switches the same call from the notice to the store page. The notice had to be
    // closed first, since it covered the title.
    g->device().set_online(true);
    g->decor().MoreGames();
    EXPECT_EQ(g->device().opened_urls(), (std::vector<std::string>{"https://sibling.test/store"}));
    g.to_parts();
    g->decor().MoreGames();
    // The count stays at the one page opened from the title, although the device is still online.
    EXPECT_EQ(g->device().opened_urls().size(), 1u) << "ignored on the parts list";
}

TEST(ExitConfirmation, ConfirmQuitsAndCancelCloses) {
    Started g;
    g->back();
    g->run(0.5);
    EXPECT_EQ(g->find("Popups/Exit/Panel/OK Button/Text").label->text, "Quit");
    // Cancelling is tried first and must leave no quit request behind; the same game then opens
    // the confirmation again and accepts it.
    g->popups().ClosePopup();
    g->run(0.5);
    EXPECT_EQ(code(*g), 0);
    EXPECT_FALSE(g->device().quit_requested());
    g->back();
    g->run(0.5);
    g->popups().Exit();
    EXPECT_TRUE(g->device().quit_requested());
}

TEST(Dump, ShowsScreenPopupsAndParts) {
    Started g;
    // Each call starts from an empty object and lets every component add its own fields, so one
    // dump never carries values over from the one before.
    auto dump = [&] {
        nlohmann::json game;
        for (auto& c : g->engine().components()) c->dump(game);
        return game;
    };
    EXPECT_EQ(dump()["screen"], "title");
    g->decor().ClickOnStartButton();
    EXPECT_EQ(dump()["screen"], "transition");
    g->run(1);
    auto d = dump();
    EXPECT_EQ(d["screen"], "parts");
    EXPECT_EQ(d["parts"][0]["unlockLevel"], true);
    EXPECT_EQ(d["parts"][1]["unlockLevel"], false);
    EXPECT_EQ(d["parts"][0]["completeCount"], 0);
    EXPECT_EQ(d["parts"][0]["firstExit"], false);
    // Both layers are opened without a run between them, so the dump is taken while they are still
    // growing and must already name them.
    g->popups().InternetPopupInPopup();
    g->popups().ShowPopup(PopupType::Settings);
    d = dump();
    EXPECT_EQ(d["popupKind"], "Settings");
    EXPECT_EQ(d["activePopup"], "Settings");
    EXPECT_EQ(d["popupInPopupKind"], "Internet");
    EXPECT_EQ(d["activePopupinPopup"], "Internet Nested");
    // The popup adds its 22 to the parts list's 1, and the nested notice adds nothing: 1 + 22 =
    // 23.
    EXPECT_EQ(d["indexOfBackButton"], 23);
}

// A press names what its click will show on hidden objects (the parts list's texts, a part's card
// pictures) so that it is made while the finger rests: a tap held down for frames and a quick one
// must show the same, frame for frame, and leave the same screen.
TEST(AheadOfClick, AHeldPressNamesWhatTheClickShowsAndChangesNothingShown) {
    test_support::ScratchDir dir("ahead");
    // Returns the raw bytes of the saved picture, so two screens count as equal only if their
    // files match byte for byte. Each shot has its own file name, so none overwrites another.
    auto png = [&](Game& g, const std::string& name) {
        const auto file = dir / name;
        EXPECT_TRUE(g.screenshot(file.string()));
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto centre = [](SceneObject& o) { return o.canvas_box.centre(); };
    // The pointer goes down and one frame runs, so a press costs a single frame, just as idle and
    // lift do. The comparison depends on both games having run the same number of frames.
    auto press = [](Game& g, platform::Vec2 at) {
        g.engine().input().pointer_down(at);
        g.engine().frame();
    };
    auto lift = [](Game& g, platform::Vec2 at) {
        g.engine().input().pointer_up(at);
        g.engine().frame();
    };
    auto idle = [](Game& g) { g.engine().frame(); };
    auto part_title = [](Game& g, int n) -> platform::Label& { return *part_button(g, n).child("Title Text")->label; };
    auto card_picture = [](Game& g, int n) { return g.find("Levels Panel/Level " + std::to_string(n) + "/Prewie").image->sprite; };

    Started held, quick;
    held->run(1);
    quick->run(1);
    // The start button: held for five frames, against pressed in the fifth.
    const platform::Vec2 start = centre(held->find("Down Panel/Start Button"));
    const std::string title_before = part_title(*held, 1).text;
    press(*held, start);
    idle(*quick);
    // The text changes although the finger has not been lifted, so the press prepares it and the
    // click does not.
    EXPECT_NE(part_title(*held, 1).text, title_before) << "the list's texts are set at the press";
    EXPECT_TRUE(part_title(*held, 1).ahead) << "and made while the list is hidden";
    EXPECT_EQ(card_picture(*held, 1), card_picture(*quick, 1)) << "a part's pictures wait for its own press";
    for (int i = 0; i < 3; ++i) idle(*held), idle(*quick);
    // Compared inside EXPECT_TRUE so that a failure does not print the bytes of two pictures.
    EXPECT_TRUE(png(*held, "held-title.png") == png(*quick, "quick-title.png")) << "nothing shown changed";
    // This evens out the frames: held has run its press and four idle frames, quick four idle
    // frames and its press, five each. Both then lift in the sixth.
    idle(*held);
    press(*quick, start);
    lift(*held, start);
    lift(*quick, start);
    held->run(1);
    quick->run(1);
    ASSERT_EQ(code(*held), 1);
    EXPECT_EQ(part_title(*held, 1).text, part_title(*quick, 1).text);
    EXPECT_FALSE(part_title(*held, 1).ahead) << "shown, the list's labels are as any others";
    EXPECT_TRUE(png(*held, "held-parts.png") == png(*quick, "quick-parts.png"));

    // A locked part's card names nothing; the first part's names its sixteen pictures.
    const platform::Vec2 locked = centre(part_button(*held, 2)), first = centre(part_button(*held, 1));
    const std::string picture_before = card_picture(*held, 1);
    // Both games press and lift on the locked part, though only one is examined, to keep their
    // frames in step for the pictures that follow.
    for (Game* g : {&*held, &*quick}) press(*g, locked), lift(*g, locked);
    EXPECT_EQ(card_picture(*held, 1), picture_before);
    press(*held, first);
    idle(*quick);
    // All sixteen cards already carry the first part's pictures while the levels panel is still
    // hidden and the finger is still down.
    for (int n = 1; n <= 16; ++n) EXPECT_EQ(card_picture(*held, n), held->parts()[0].levels[n - 1].picture) << "card " << n;
    for (int i = 0; i < 3; ++i) idle(*held), idle(*quick);
    EXPECT_TRUE(png(*held, "held-list.png") == png(*quick, "quick-list.png"));
    idle(*held);
    press(*quick, first);
    lift(*held, first);
    lift(*quick, first);
    held->run(1);
    quick->run(1);
    ASSERT_EQ(code(*held), 2);
    // The last comparison covers the panel itself: pictures named five frames early or at the last
    // moment must give the same screen.
    EXPECT_TRUE(png(*held, "held-levels.png") == png(*quick, "quick-levels.png"));
}

}  // namespace
