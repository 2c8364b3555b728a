// The crawler: its checks, its replays and a short crawl of the real game.
#include <gtest/gtest.h>

#include "crawl/accessibility.h"
#include "crawl/crawler.h"
#include "game_fixture.h"
#include "platform/store/preference_store.h"

namespace {

// The table holds both edges of each number range: part 8 is accepted and 9 is not, level 15 is
// accepted and 16 is not. The whole key must match, so a leading zero ("05"), a missing space,
// other capitals, a bare prefix and the empty key are all refused.
TEST(Crawler, KeyFamiliesAcceptThePartsOfTheGameAndNothingElse) {
    struct Case {
        const char* key;
        bool known;
    } cases[] = {
        {"Health", true},           {"Policy", true},          {"Language", true},          {"PartOpen8", true},
        {"ClickOnADSfromParts0", true}, {"ClickOnADSfromParts18", true}, {"Complete2 5", true}, {"Star8 15", true},
        {"wrongAnswer0 15 2", true}, {"deleteFirstAnswer3 0", true},
        {"PartOpen9", false},       {"Complete2 16", false},   {"Complete2 05", false},     {"wrongAnswer0 15 4", false},
        {"Complete25", false},      {"health", false},         {"Stars ", false},           {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(crawl::known_key(c.key), c.known) << '"' << c.key << '"';
}

TEST(Crawler, ContrastRatioIsTheWebOne) {
    // Black has luminance 0 and white 1, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, the largest
    // there is. Equal colours give 1, the smallest.
    EXPECT_NEAR(crawl::contrast_ratio(0x000000, 0xFFFFFF), 21, 1e-9);
    EXPECT_NEAR(crawl::contrast_ratio(0xFFFFFF, 0xFFFFFF), 1, 1e-9);
    EXPECT_NEAR(crawl::contrast_ratio(0x767676, 0xFFFFFF), 4.54, 0.01) << "the lightest grey that passes on white";
    // The lighter colour goes on top whichever argument it is, so callers need not order text and
    // background.
    EXPECT_NEAR(crawl::contrast_ratio(0xFFFFFF, 0x777777), crawl::contrast_ratio(0x777777, 0xFFFFFF), 1e-12);
}

TEST(Accessibility, SmallTargetsAndFaintTextAreFaultsUnlessTheSceneMarksThem) {
    platform::MemoryStore store;
    store.set("Policy", 1);
    testing_game::Game g(store);
    g.run(0.5);
    platform::Assets assets(GEOQUIZ_SOURCE_ASSETS);
    platform::SceneObject& marked = g.find("Cheats/Plus Hearts");  // a developer control, marked small
    platform::SceneObject& start = g.find("Down Panel/Start Button");
    g.find("Cheats").set_active(true);
    platform::compute_layout(g.engine().root());
    // Guards the test itself: if this control were large enough, its lack of faults would say
    // nothing about the scene's mark.
    ASSERT_LT(marked.canvas_box.h, crawl::kMinTarget);
    // The last argument lists the tap targets to judge, not exemptions: the start button is listed
    // too, and is faulted below once it shrinks.
    auto faults = crawl::check_accessibility(g.engine(), assets, {&marked, &start});
    for (auto& f : faults) ADD_FAILURE() << f.object << ": " << f.fault;

    start.rect.size_delta.y = 100;
    start.child("Text")->label->color = start.image->color;  // text the colour of its button
    // The boxes come from the layout pass, so a changed size counts only after it runs again.
    platform::compute_layout(g.engine().root());
    faults = crawl::check_accessibility(g.engine(), assets, {&marked, &start});
    // A set, so several faults on one object count once; the marked control must stay absent from
    // it.
    std::set<std::string> objects;
    for (auto& f : faults) objects.insert(f.object);
    EXPECT_EQ(objects, (std::set<std::string>{"Down Panel/Start Button", "Down Panel/Start Button/Text"}));

    // Dimmed because it takes no taps now (as an answer picked wrongly): its faint text is no fault.
    start.button->interactive = false;
    // The start button is left off the targets, since it no longer takes taps; its height and text
    // colour are still the bad ones.
    faults = crawl::check_accessibility(g.engine(), assets, {&marked});
    for (auto& f : faults) ADD_FAILURE() << f.object << ": " << f.fault;
}

// The video offers of locked parts: a pill of 66 on the card, a target a finger finds.
TEST(Accessibility, ThePartsListsVideoOffersAreFingerSized) {
    platform::MemoryStore store;
    store.set("Policy", 1);
    testing_game::Game g(store);
    g.run(0.5);
    g.decor().ClickOnStartButton();
    g.run(1);
    g.decor().FatPartButtons();
    g.run(0.5);
    std::vector<platform::SceneObject*> offers;
    for (int part = 3; part <= 9; ++part) {
        platform::SceneObject& offer = g.find("Parts List/Content/Part " + std::to_string(part) + "/ADs Button");
        if (offer.active_in_hierarchy()) offers.push_back(&offer);
    }
    // With no offer showing, the check below would pass without having judged one.
    ASSERT_FALSE(offers.empty());
    platform::Assets assets(GEOQUIZ_SOURCE_ASSETS);
    for (auto& f : crawl::check_accessibility(g.engine(), assets, offers)) ADD_FAILURE() << f.object << ": " << f.fault;
}

crawl::Options short_crawl(std::uint32_t seed) {
    crawl::Options o;
    o.seed = seed;
    o.events = 600;
    o.assets = GEOQUIZ_SOURCE_ASSETS;
    // 1e9 ms is more than eleven days, so no frame can reach the limit.
    o.stall_ms = 1e9;  // frame times belong to the crawl runs, not to unit tests
    return o;
}

TEST(Crawler, ShortCrawlsFromEveryStartFindNothingAndReplayExactly) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        crawl::Result a = crawl::run(short_crawl(seed));
        // The streamed part runs only when the expectation fails, so the failure is dereferenced
        // only when there is one.
        EXPECT_FALSE(a.failure) << *a.failure;
        EXPECT_EQ(a.events, 600);
        EXPECT_TRUE(a.screens.count("level")) << "the crawl reaches level play";
        // One seed runs twice with equal options; a difference in these records means something
        // besides the seed steers the crawl.
        if (seed == 1) {
            crawl::Result b = crawl::run(short_crawl(seed));
            EXPECT_EQ(a.runs, b.runs);
            EXPECT_EQ(a.possible_taps, b.possible_taps);
            EXPECT_EQ(a.popups, b.popups);
        }
    }
}

}  // namespace
