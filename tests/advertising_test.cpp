// Advertising of level play against services the test drives (consent and the offline schedule
// against the simulated ones, which it only watches): the schedule, rewards on both services, the
// gift, part entry and the bounded retries.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"
#include "support/scripted_ads.h"

namespace {

using testing_game::Game;

// A game on scripted services. Through "t." a test reaches the log, store and services; through
// "t->" it reaches the game itself.
struct WithAds {
    testing_ads::Log log;
    testing_ads::Primary* primary = nullptr;
    testing_ads::Secondary* secondary = nullptr;
    // Which units are loaded as soon as they are made; the scheduled interstitial's by default.
    std::map<std::string, bool> fill = {{"second-unit", true}};
    // Declared before the game, so it is destroyed after it. It also outlives each start(), which
    // is what lets a test restart the game on the same saved data.
    platform::MemoryStore store;
    std::unique_ptr<Game> g;
    explicit WithAds(std::function<void(platform::PreferenceStore&)> prepare = {}, bool consent = true, bool online = true) {
        if (consent) store.set("Policy", 1);
        store.set("HintClick", 1);
        if (prepare) prepare(store);
        start(online);
    }
    // Starts or restarts the game on the current store. The old game goes first, so two never
    // share the store.
    void start(bool online = true) {
        g.reset();
        auto p = std::make_unique<testing_ads::Primary>(log);
        auto s = std::make_unique<testing_ads::Secondary>(log);
        // The raw pointers are taken before ownership moves into the game. They hold until the
        // next start(), which replaces them; a test must not keep its own copy across a restart.
        primary = p.get();
        secondary = s.get();
        // Copied before the game is made, so a later change to the fill map has no effect until
        // start() is called again.
        primary->fill = fill;
        g = std::make_unique<Game>(store, std::move(p), std::move(s));
        g->device().set_online(online);
    }
    Game* operator->() { return g.get(); }
    gameplay::Gameplay_Controller& gp() { return g->gameplay(); }
    // The emitted 1 does not set the payment. What is paid follows the reward the game noted: the
    // tests below see two hints, three hearts or five from this same event.
    void earn_primary() { primary->video.events.rewarded.emit("coins", 1); }
};

// The simulated services where a test only watches what the game asks of them.
struct Simulated {
    platform::MemoryStore store;
    std::unique_ptr<Game> g;
    explicit Simulated(std::function<void(platform::PreferenceStore&)> prepare, bool consent = true, bool online = true) {
        if (consent) store.set("Policy", 1);
        store.set("HintClick", 1);
        if (prepare) prepare(store);
        g = std::make_unique<Game>(store, platform::ads::SimSettings{});
        g->device().set_online(online);
    }
    Game* operator->() { return g.get(); }
    nlohmann::json requests(const char* service, const char* unit) { return g->sim_ads().dump()[service][unit]["requests"]; }
};

// Without consent a full second passes with no request and no id for the secondary service.
// Accepting the policy then brings exactly one request for each unit.
TEST(Advertising, NothingIsRequestedBeforeThePolicyIsAccepted) {
    Simulated t({}, false);
    t->run(1);
    for (const char* unit : {"rewarded", "interstitial", "banner"}) EXPECT_EQ(t.requests("primary", unit), 0) << unit;
    EXPECT_TRUE(t->sim_ads().dump()["secondaryGameId"].is_null()) << "not initialised yet";
    t->popups().ClosePolicy();
    for (const char* unit : {"rewarded", "interstitial", "banner"}) EXPECT_EQ(t.requests("primary", unit), 1) << unit;
    EXPECT_EQ(t->sim_ads().dump()["secondaryGameId"], "game-7");
}

TEST(Advertising, ScheduledInterstitialsAtSixAndElevenOnly) {
    WithAds t;
    t->play_to_level(1, 1);
    std::vector<bool> shown;
    // 6 is scheduled and shows, the repeated 6 is held back by the stored showAD flag, 7 is
    // unscheduled and lifts the block, and 11 may show again.
    for (int stars : {5, 6, 6, 7, 11}) {
        const std::size_t before = t.log.shown.size();
        t.gp().starPoint = stars;
        // Despite its name, this is the call that weighs the star total and shows the
        // interstitial.
        t.gp().BannerAD();
        shown.push_back(t.log.shown.size() > before);
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false, false, true}));
    EXPECT_EQ(t.log.shown.back(), "primary:second-unit");
    EXPECT_EQ(t.store.get("showAD"), 1) << "disarmed at 11 until an unscheduled total";
}

TEST(Advertising, ScheduleSurvivesARestartAndEndsAt139) {
    WithAds t([](platform::PreferenceStore& s) { s.set("Stars", 22); });
    t->play_to_level(1, 1);  // opening a level at 22 shows one
    EXPECT_EQ(std::count(t.log.shown.begin(), t.log.shown.end(), "primary:second-unit"), 1);
    EXPECT_EQ(t.store.get("showAD"), 1);
    // A second game on the same store: the showAD flag saved by the first one is all that keeps 22
    // from showing again.
    t.start();
    t->play_to_level(1, 2);
    EXPECT_EQ(std::count(t.log.shown.begin(), t.log.shown.end(), "primary:second-unit"), 1) << "not again after a restart";
    // Two totals in every sixteen count: 6, 11, 22, 27 and so on. 139 is 8 * 16 + 11, so the limit
    // itself is still scheduled, while 150, the next in the pattern, is not.
    for (int s = 0; s < 200; ++s)
        EXPECT_EQ(gameplay::Gameplay_Controller::scheduled_total(s), s <= 139 && (s % 16 == 6 || s % 16 == 11)) << s;
}

// Six stars would show an interstitial online. Offline even the flag stays unwritten, so the total
// is not marked as used.
TEST(Advertising, OfflineTheScheduleIsNotEvaluated) {
    Simulated t([](platform::PreferenceStore& s) { s.set("Stars", 6); }, true, false);
    t->play_to_level(1, 1);
    EXPECT_TRUE(t->sim_ads().dump()["shown"].empty());
    EXPECT_FALSE(t.store.has("showAD"));
}

TEST(Advertising, HintVideosPayOnEitherServiceOnlyWhenEarned) {
    struct Case {
        const char* how;
        bool pays;
    } cases[] = {{"primary earned", true}, {"secondary finished", true}, {"secondary skipped", false}, {"secondary failed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // No hints of this kind are left, so Hint1 opens the prompt instead of spending one, and
        // any count above 0 at the end was paid by the video.
        WithAds t([](platform::PreferenceStore& s) { s.set("hintDelete2AnswerCount", 0); });
        t->play_to_level(1, 1);
        t.gp().Hint1();  // the no-hints prompt
        t->run(0.5);
        const bool primary = std::string(c.how).starts_with("primary");
        // Exactly one service is ready in each case, so the wording of the case decides which one
        // plays the video.
        t.primary->video.loaded = primary;
        t.secondary->ready["rewardedVideo"] = !primary;
        t.gp().PlusHintFromAD();
        EXPECT_EQ(t.gp().reward, "hint1");
        EXPECT_EQ(t->popups().activePopup, nullptr) << "the prompt closes at once";
        EXPECT_EQ(int(t->decor().indexOfBackButton), 3);
        if (primary) t.earn_primary();
        else
            t.secondary->finish("rewardedVideo", std::string(c.how).ends_with("finished") ? platform::ads::ShowResult::Finished
                                                 : std::string(c.how).ends_with("skipped")
                                                     ? platform::ads::ShowResult::Skipped
                                                     : platform::ads::ShowResult::Failed);
        // Payment is delayed: nothing has arrived after 0.85 seconds, and an earned reward is
        // there by 1.05. The first check also catches one paid too early.
        t->run(0.85);
        EXPECT_EQ(t.gp().hintDelete2AnswerCount, 0);
        t->run(0.2);
        EXPECT_EQ(t.gp().hintDelete2AnswerCount, c.pays ? 2 : 0);
    }
}

// Hearts run 3, 2 (first gift), 5 after its three, 3 (no gift), 2 (second gift), and 7 after five
// more.
TEST(Advertising, TheGiftPaysThreeThenFiveAndHides) {
    WithAds t([](platform::PreferenceStore& s) { s.set("Health", 3); });
    t->play_to_level(1, 1);
    t.gp().MinusHealth(1);
    t->run(1.5);
    EXPECT_TRUE(t->find("Gameplay/Gift").active_self());
    EXPECT_EQ(t->find("Gameplay/Gift/Text").label->text, "3");
    t.primary->video.loaded = true;
    t->tap("Gameplay/Gift");
    EXPECT_EQ(t.gp().reward, "giftAD");
    t.earn_primary();
    EXPECT_EQ(t.gp().healthPoint, 5);
    EXPECT_FALSE(t->find("Gameplay/Gift").active_self());

    t.gp().MinusHealth(2);  // from 5 to 3: no gift on this change
    t.gp().MinusHealth(1);  // from 3: the second gift
    t->run(1.5);
    EXPECT_EQ(t->find("Gameplay/Gift/Text").label->text, "5");
    t.primary->video.loaded = true;
    // Asks for the five hearts directly instead of tapping the gift, to prove that this route
    // hides the gift as well.
    t.gp().ShowRewardAD("get5");
    t.earn_primary();
    EXPECT_EQ(t.gp().healthPoint, 7) << "get5 pays five";
    EXPECT_FALSE(t->find("Gameplay/Gift").active_self()) << "and hides the gift too";
}

TEST(Advertising, OfflineAVideoOpensTheNestedNoticeAndKeepsTheReward) {
    WithAds t;
    t->play_to_level(1, 1);
    // Set by hand to stand for an earlier request. Online, a tap on the gift would change it to
    // "giftAD"; offline the attempt must leave it alone.
    t.gp().reward = "hint2";
    t->device().set_online(false);
    t.gp().GiftAD();
    EXPECT_EQ(t.gp().reward, "hint2");
    t->run(0.5);
    EXPECT_EQ(t->popups().active_nested_kind(), int(popups::PopupinPopupType::Internet));
}

// Runs once with both interstitials ready and once with neither, since firstExit must be cleared
// even when there is nothing to show.
TEST(Advertising, EnteringANewPartClearsFirstExitAndShowsNoSecondInterstitial) {
    for (bool anything_ready : {false, true}) {
        WithAds t([](platform::PreferenceStore& s) {
            s.set("PartOpen1", 1);
            s.set("Stars", 22);
            // With this flag the scheduled interstitial at 22 counts as used, so the one expected
            // below comes from entering the part.
            s.set("showAD", 1);  // the level at 22 was already opened
        });
        t.fill = {{"first-unit", anything_ready}, {"second-unit", anything_ready}};
        // The restart hands the new fill map to fresh services; the parts are touched only
        // afterwards, because they belong to the new game.
        t.start();
        t->parts()[1].firstExit = true;
        t->decor().ClickOnStartButton();
        t->run(1);
        t->decor().ClickOnPart(2);
        t->run(1);
        EXPECT_FALSE(t->parts()[1].firstExit) << anything_ready;
        EXPECT_EQ(t.log.shown.size(), anything_ready ? 1u : 0u);
        t->gameplay().ClickFromLevel(1);
        t->run(1);
        EXPECT_EQ(t.log.shown.size(), anything_ready ? 1u : 0u) << "never two interstitials back to back";
    }
}

TEST(Advertising, OpeningAPartWithVideosPaysTheStepOnTheList) {
    WithAds t;
    t->decor().ClickOnStartButton();
    t->run(1);
    t.primary->video.loaded = true;
    // The argument is the part's number as text, while the parts are indexed from 0, so "3" is
    // checked at index 2.
    t->gameplay().OpenLevelForAD("3");
    t.earn_primary();
    EXPECT_EQ(t->parts()[2].ClickOnADSfromParts, 1);
    EXPECT_EQ(t->find("Parts List/Content/Part 3/ADs Button/Text").label->text, "x2");
    t->decor().ClickOnPart(1);
    t->run(1);
    // A video is ready again, so being away from the parts list is the only thing that can stop
    // it. The count of shown videos proves that the second call played nothing.
    t.primary->video.loaded = true;
    t->gameplay().OpenLevelForAD("3");
    EXPECT_EQ(t.gp().reward, "3") << "only on the parts list";
    EXPECT_EQ(std::count(t.log.shown.begin(), t.log.shown.end(), "primary:rewarded"), 1);
}

TEST(Advertising, FailedLoadsAreRetriedWithBackOffAndNotAtAllOffline) {
    // Online with no fill: every load fails; an hour of game time makes about a minute's worth.
    WithAds t;
    // Fails the rewarded video and the latest unit made for each id, so no kind of advertisement
    // ever gets a successful load.
    auto fail_all = [&] {
        t.primary->video.events.failed_to_load.emit("no fill");
        for (auto& [id, unit] : t.primary->latest) unit->events.failed_to_load.emit("no fill");
    };
    int last_rewarded = t.log.loads["rewarded"];
    for (int second = 0; second < 3600; ++second) {
        t->engine().frame(1.0);
        // A higher count means a new request went out, and it is failed within the same second.
        if (t.log.loads["rewarded"] != last_rewarded) {
            last_rewarded = t.log.loads["rewarded"];
            fail_all();
        }
        // The request made before the loop does not raise the count, so it is failed by hand once;
        // otherwise no retry would ever begin.
        if (second == 0) fail_all();
    }
    // At the longest wait of 64 seconds an hour holds about 56 requests; the shorter waits at the
    // start add a few, hence the range of 50 to 64.
    EXPECT_LE(t.log.loads["rewarded"], 64);
    EXPECT_GE(t.log.loads["rewarded"], 50);
    EXPECT_DOUBLE_EQ(t.gp().retry_delay(gameplay::Gameplay_Controller::kRewardedUnit), 64);
    t.primary->video.events.loaded.emit();
    EXPECT_DOUBLE_EQ(t.gp().retry_delay(gameplay::Gameplay_Controller::kRewardedUnit), 1) << "reset by a load";

    // Offline: the first failure, then nothing for an hour; back online, one request of each.
    WithAds off({}, true, false);
    off.primary->video.events.failed_to_load.emit("offline");
    for (auto& [id, unit] : off.primary->latest) unit->events.failed_to_load.emit("offline");
    // A copy taken after the first failures. Comparing the whole map later shows that no unit at
    // all was requested during the offline hour.
    auto loads = off.log.loads;
    for (int second = 0; second < 3600; ++second) off->engine().frame(1.0);
    EXPECT_EQ(off.log.loads, loads);
    off->device().set_online(true);
    off->engine().frame(1.0);
    off->engine().frame(1.0);
    // Exactly one more for each unit: the return of the connection must neither skip a unit nor
    // release a burst of saved-up retries.
    for (auto& [unit, n] : off.log.loads) EXPECT_EQ(n, loads[unit] + 1) << unit;
}

}  // namespace
