// Screens of other shapes than 9:16: the canvas each gets, the layout inside safe insets, the game's
// screens at phone and tablet shapes, and the command line and script commands that choose them.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/options.h"
#include "game_fixture.h"
#include "learning_screens.h"
#include "platform/engine/scene.h"
#include "support/run_binary.h"
#include "test_support.h"

using namespace platform;

namespace {

// Pins the rule by its edge cases. Up to 3:4 the height stays 1920 and the width follows:
// 1200x1920 gives 1200. Past 9:16 the width stays 1080 and the height grows to at most 2640:
// 1000x3000 would need 3240 and is cut. A landscape screen or one of no size gets the 1080x1920
// reference.
TEST(CanvasForScreen, WidthStaysTallerGrowsWiderWidensBarsBeyond) {
    struct Case {
        const char* what;
        float w, h;
        Vec2 canvas;
    };
    // Sizes may be pixels or points, since the shape alone counts: 540x960 and 1080x1920 give the
    // same canvas.
    for (const Case& c : {
             Case{"9:16", 1080, 1920, {1080, 1920}},
             Case{"9:16 window", 540, 960, {1080, 1920}},
             Case{"19.5:9", 1080, 2340, {1080, 2340}},
             Case{"20:9 in points", 412, 915, {1080, 2399}},
             Case{"21:9", 1080, 2520, {1080, 2520}},
             Case{"9:22, the tallest", 900, 2200, {1080, 2640}},
             Case{"taller: bars above and below", 1000, 3000, {1080, 2640}},
             Case{"3:4 tablet", 1536, 2048, {1440, 1920}},
             Case{"between 9:16 and 3:4", 1200, 1920, {1200, 1920}},
             Case{"square: 3:4 with bars", 1000, 1000, {1440, 1920}},
             Case{"landscape: the reference with bars", 1920, 1080, {1080, 1920}},
             Case{"no size yet", 0, 0, {1080, 1920}},
         }) {
        SCOPED_TRACE(c.what);
        const Vec2 got = canvas_for_screen(c.w, c.h);
        // Compared exactly, so the canvas has to come out in whole units: 412x915 works out at
        // 1080 * 915 / 412 = 2398.5 and must be rounded to 2399.
        EXPECT_EQ(got.x, c.canvas.x);
        EXPECT_EQ(got.y, c.canvas.y);
    }
}

// Compares a laid-out box in canvas units, measured from the top-left corner with y running down.
// The trace puts the label beside whichever of the four numbers differs.
void expect_box(const Box& b, float x, float y, float w, float h, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_FLOAT_EQ(b.x, x);
    EXPECT_FLOAT_EQ(b.y, y);
    EXPECT_FLOAT_EQ(b.w, w);
    EXPECT_FLOAT_EQ(b.h, h);
}

// Builds one node under the parent. Anchors, pivot and position have y running up, so 1 is the top
// edge, while the boxes expected later have y running down. The reference points into the tree and
// is good only as long as the root lives.
SceneObject& child(SceneObject& parent, const char* name, Vec2 min, Vec2 max, Vec2 pivot, Vec2 pos, Vec2 size,
                   bool safe) {
    SceneObject& o = parent.add_child(name);
    o.rect.anchor_min = min;
    o.rect.anchor_max = max;
    o.rect.pivot = pivot;
    o.rect.anchored_position = pos;
    o.rect.size_delta = size;
    o.rect.safe = safe;
    return o;
}

// A tall canvas with a notch above, the gesture bar below and uneven sides.
TEST(SafeLayout, EdgeControlsStayInsideTheInsetsBackgroundsReachTheEdges) {
    SceneObject root("Canvas");
    // Insets go left, top, right, bottom. All four differ, so a mixed-up side shows in the
    // numbers.
    root.set_canvas({1080, 2340}, {10, 100, 20, 60});
    SceneObject& backdrop = child(root, "Backdrop", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, false);
    SceneObject& screen = child(root, "Screen", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, false);
    // Hangs from the top-right corner, 40 in from both safe edges: the right edge lands at 1080 -
    // 20 - 40 = 1020, the left at 880 and the top at 140.
    SceneObject& corner = child(screen, "Corner", {1, 1}, {1, 1}, {1, 1}, {-40, -40}, {140, 140}, true);
    // The anchors stretch it from side to side with no extra width, so it takes the safe width,
    // 1080 - 10 - 20 = 1050. Its lower edge is 75 above the safe bottom of 2280, at 2205.
    SceneObject& bar = child(screen, "Bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 75}, {0, 150}, true);
    // Centred, it begins at 540 - 200 = 340 and 1170 - 200 = 970, far from every inset. Its marked
    // child must therefore stay in its corner: the shift depends on where the parent's edges lie,
    // not on the mark alone.
    SceneObject& middle = child(screen, "Middle", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400}, false);
    SceneObject& inside = child(middle, "Inside", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {50, 50}, true);
    SceneObject& scaled = child(screen, "Scaled", {0, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 0}, false);
    // With the pivot at the top left the halved parent still starts at 0,0. To land at 10,100 on
    // the canvas, the child has to move 20 and 200 in its parent's units, and its 100x100 is drawn
    // as 50x50.
    scaled.scale = 0.5f;
    SceneObject& deep = child(scaled, "Deep", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {100, 100}, true);
    compute_layout(root);

    expect_box(backdrop.canvas_box, 0, 0, 1080, 2340, "a background fills the whole canvas");
    expect_box(corner.canvas_box, 1080 - 20 - 40 - 140, 100 + 40, 140, 140, "top-right, clear of notch and side");
    expect_box(bar.canvas_box, 10, 2340 - 60 - 75 - 150, 1080 - 30, 150, "a bottom bar spans the safe width");
    expect_box(inside.canvas_box, 340, 970, 50, 50, "a box clear of every inset is not moved");
    // Half size from the canvas's top-left corner: the insets in its own units are twice as long.
    expect_box(deep.canvas_box, 10, 100, 50, 50, "in a scaled parent, clear by canvas units");

    // A rotated phone: the notch at the side.
    root.set_canvas({1080, 1920}, {120, 0, 0, 0});
    // Boxes are results stored by the last layout, so a new canvas or new insets show only after
    // another pass.
    compute_layout(root);
    expect_box(corner.canvas_box, 1080 - 40 - 140, 40, 140, 140, "no inset on its side");
    expect_box(bar.canvas_box, 120, 1920 - 75 - 150, 960, 150, "the bar starts past the notch");

    // Leaving out the insets clears the earlier ones, so the notch of 120 must not linger.
    root.set_canvas({1080, 1920});
    compute_layout(root);
    expect_box(corner.canvas_box, 1080 - 180, 40, 140, 140, "no insets: as if not marked");
}

// A bar behind edge controls reaches back over the insets on the sides it hangs from, while what it
// holds keeps to the safe area; without insets it is laid out as any other.
TEST(SafeLayout, ABleedingBarCoversTheInsetItsContentsStayClear) {
    // Neither the bars nor the counter is marked safe, so bleeding alone has to account for all
    // the shifts below.
    SceneObject root("Canvas");
    root.set_canvas({1080, 2340}, {16, 140, 24, 60});
    SceneObject& top = child(root, "Top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 184}, false);
    top.rect.bleed = true;
    SceneObject& counter = child(top, "Counter", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {40, 0}, {250, 104}, false);
    SceneObject& bottom = child(root, "Bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 150}, false);
    bottom.rect.bleed = true;
    compute_layout(root);

    // Anchored at the top, the bar keeps its 184 below the notch and gains the 140 above, 324 in
    // all, and also takes in the 16 and 24 at the sides.
    expect_box(top.canvas_box, 0, 0, 1080, 140 + 184, "over the notch and both sides");
    // The counter is centred in the 184 that lie inside the safe area, not in the grown 324: 140 +
    // 92 - 52 = 180. Centring in the whole bar would put it at 110, partly under the notch.
    expect_box(counter.canvas_box, 16 + 40, 140 + 92 - 52, 250, 104, "its contents inside the safe area");
    expect_box(bottom.canvas_box, 0, 2340 - 60 - 150, 1080, 150 + 60, "down over the gesture bar");

    root.set_canvas({1080, 1920});
    compute_layout(root);
    expect_box(top.canvas_box, 0, 0, 1080, 184, "no insets: as if not marked");
    expect_box(counter.canvas_box, 40, 92 - 52, 250, 104, "no insets: contents in place");
}

// The game's own screens, walked as a player meets them, at each shape with phone-like insets.
struct Shape {
    const char* name;
    Vec2 screen;
    // In canvas units, not screen pixels: the tablet's 40 is taken from its 1440x1920 canvas,
    // though its screen is 1536x2048.
    Insets safe;
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Shape. Failures
// then print the shape's name instead of the raw bytes of the struct.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class GameShapes : public testing::TestWithParam<Shape> {
protected:
    // The shape is held in statics of Game, so it has to be set before a test body constructs one.
    void SetUp() override {
        testing_game::Game::screen = GetParam().screen;
        testing_game::Game::safe_area = GetParam().safe;
    }
    // The statics outlive the test, so they go back to the reference shape, or later tests in the
    // same process would start on this one. GoogleTest runs this even after a failed ASSERT in the
    // body.
    void TearDown() override {
        testing_game::Game::screen = {kCanvasWidth, kCanvasHeight};
        testing_game::Game::safe_area = {};
    }

    // Every shown control a finger could press lies on the canvas and clear of its insets, and
    // the backgrounds named reach the canvas's top and sides (the title's panel leaves the bottom to
    // its skirt) and, with `whole`, its bottom too.
    void check(testing_game::Game& g, const std::string& where, const std::vector<const char*>& covering,
               const char* whole = nullptr) {
        SCOPED_TRACE(where);
        const Vec2 c = canvas_for_screen(GetParam().screen.x, GetParam().screen.y);
        const Insets& s = GetParam().safe;
        // A failed ASSERT leaves only this function, and the caller goes on to its next screen.
        // Without the right canvas the comparisons below would mean nothing.
        ASSERT_EQ(g.engine().root().canvas_size(), c);
        const Box safe{s.left, s.top, c.x - s.left - s.right, c.y - s.top - s.bottom};
        int controls = 0;
        for_each_object(g.engine().root(), [&](const SceneObject& o) {
            if (!o.button || !o.button->interactive || !o.active_in_hierarchy() || o.canvas_scale == 0) return;
            // Covered by an advert or a popup's dimming, which take the taps, it cannot be pressed.
            if (g.engine().button_at(o.canvas_box.centre()) != &o) return;
            ++controls;
            const Box b = o.canvas_box.intersect(o.canvas_clip);  // what a scrolling list shows of it
            // Half a unit of slack absorbs fractions left by scaling and anchoring.
            EXPECT_GE(b.x, safe.x - 0.5f) << o.path();
            EXPECT_GE(b.y, safe.y - 0.5f) << o.path();
            EXPECT_LE(b.x + b.w, safe.x + safe.w + 0.5f) << o.path();
            EXPECT_LE(b.y + b.h, safe.y + safe.h + 0.5f) << o.path();
        });
        // With every button skipped, the loop above would pass without comparing anything.
        EXPECT_GT(controls, 0) << "nothing to press";
        for (const char* path : covering) {
            const Box b = g.find(path).canvas_box;
            EXPECT_LE(b.x, 0) << path;
            EXPECT_LE(b.y, 0) << path;
            EXPECT_GE(b.x + b.w, c.x) << path;
        }
        if (whole) {
            EXPECT_GE(g.find(whole).canvas_box.y + g.find(whole).canvas_box.h, c.y) << whole;
        }
    }
};

TEST_P(GameShapes, ControlsInsideTheSafeAreaBackgroundsToTheEdges) {
    MemoryStore store;
    // Policy is left unset so that its popup opens over the title, while this flag keeps the first
    // explanation of the hints from covering the level later on.
    store.set("HintClick", 1);
    testing_game::Game g(store);
    // Panels slide in, so each check waits for them to settle; a button caught on its way would be
    // measured outside the safe area.
    g.run(1);
    check(g, "the policy over the title", {"Background", "Popups/Black Out"}, "Popups/Black Out");
    g.accept_policy();
    g.run(1);
    check(g, "the title", {"Background"});
    g.decor().ClickOnStartButton();
    g.run(1);
    check(g, "the parts list", {});
    // The header's counters sit on the navy band above the list, however far down a notch pushes them.
    const Box band = g.find("Mask Up").canvas_box;
    EXPECT_LE(band.y, 0);
    for (const char* counter : {"Header/Health", "Header/Stars"}) {
        const Box b = g.find(counter).canvas_box;
        EXPECT_LE(b.y + b.h, band.y + band.h) << counter << " hangs over the list";
    }
    g.decor().ClickOnPart(1);
    g.run(1);
    check(g, "the levels", {});
    g.gameplay().ClickFromLevel(1);
    g.run(1);
    check(g, "a level", {"Background"});
    g.popups().ShowSettings();
    g.run(0.5);
    check(g, "the settings over a level", {"Popups/Black Out"}, "Popups/Black Out");
}

// The practice and review screens, each reached as a player reaches it: their controls clear of the
// insets, their pages to the edges, the round's title band under a notch with its title below it.
TEST_P(GameShapes, LearningScreensControlsInsideTheSafeAreaPagesToTheEdges) {
    struct Page {
        std::vector<const char*> covering;
        // Null when an entry is written as {}, and the bottom edge is then not checked.
        const char* whole;
    };
    const Page round{{"Learning/Round/Background", "Learning/Round/Top Band"}, "Learning/Round/Background"};
    const Page card{{"Learning/Round/Answer Card/Background"}, "Learning/Round/Answer Card/Background"};
    const std::map<std::string, Page> pages = {
        {"levels-practice", {}},
        {"parts-review", {}},
        {"round-question", round},
        {"round-card-right", card},
        {"round-card-wrong", card},
        {"round-summary", {{"Learning/Round/Summary/Background"}, "Learning/Round/Summary/Background"}},
        {"statistics", {{"Learning/Statistics/Dim"}, "Learning/Statistics/Dim"}},
    };
    const Insets& s = GetParam().safe;
    // Lower edge of the safe area: 2340 - 60 = 2280 on the 19.5:9 phone.
    const float bottom = canvas_for_screen(GetParam().screen.x, GetParam().screen.y).y - s.bottom;
    for (const auto& step : learning_screens::steps()) {
        // Each step gets its own store and game, so no screen depends on the one before. The store
        // is declared first and so outlives the game that uses it.
        MemoryStore store;
        learning_screens::progress(store);
        auto g = learning_screens::game_on(store);
        step.reach(*g);
        // Throws for a step that has no entry, so a screen added to the steps must also be
        // described in the map above.
        const Page& page = pages.at(step.name);
        check(*g, step.name, page.covering, page.whole);
        SCOPED_TRACE(step.name);
        const std::string name = step.name;
        if (name == "round-question") {
            const Box band = g->find("Learning/Round/Top Band").canvas_box;
            const Box title = g->find("Learning/Round/Top Band/Title").canvas_box;
            EXPECT_GE(title.y, s.top - 0.5f) << "the round's title under the notch";
            EXPECT_GE(g->find("Learning/Round/Card").canvas_box.y, band.y + band.h) << "the picture under the band";
        }
        // A prefix test, true for both the right and the wrong card.
        if (name.rfind("round-card", 0) == 0) {
            // The card keeps clear of the insets and of Next below it.
            const Box panel = g->find("Learning/Round/Answer Card/Panel").canvas_box;
            EXPECT_GE(panel.y, s.top - 0.5f);
            EXPECT_LE(panel.y + panel.h, g->find("Learning/Round/Answer Card/Next").canvas_box.y);
            EXPECT_LE(panel.y + panel.h, bottom);
        }
        if (name == "round-summary") {
            EXPECT_GE(g->find("Learning/Round/Summary/Title").canvas_box.y, s.top - 0.5f);
            const float done = g->find("Learning/Round/Summary/Done").canvas_box.y;
            // Only shown rows count: a round may fill fewer rows than the summary holds, and the
            // hidden ones have no place to keep.
            for (const auto& row : g->find("Learning/Round/Summary").children())
                if (row->active_self() && row->name().rfind("Row", 0) == 0) EXPECT_LE(row->canvas_box.y + row->canvas_box.h, done) << row->path() << " under Done";
        }
    }
}

// The last argument names each run after its shape. GoogleTest accepts only letters, digits and
// underscores there, and each name once, hence 19_5x9 rather than 19.5x9. Only the last shape has
// insets at the sides.
INSTANTIATE_TEST_SUITE_P(Shapes, GameShapes,
                         testing::Values(Shape{"phone_9x16", {1080, 1920}, {}},
                                         Shape{"phone_19_5x9", {1080, 2340}, {0, 110, 0, 60}},
                                         Shape{"phone_21x9", {1080, 2520}, {0, 130, 0, 60}},
                                         Shape{"tablet_3x4", {1536, 2048}, {0, 40, 0, 30}},
                                         Shape{"phone_rounded_sides", {1080, 2400}, {16, 100, 16, 50}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The advert covers the screen at any shape, its Close clear of the notch.
TEST(GameShapesAdvert, CoversEveryEdgeWithCloseInside) {
    testing_game::Game::screen = {1080, 2520};
    testing_game::Game::safe_area = {0, 130, 0, 60};
    MemoryStore store;
    store.set("Policy", 1);
    store.set("HintClick", 1);
    ads::SimSettings quick;
    // The advert is ready after 0.2 seconds and runs for 3, so the single second run below ends
    // while it is still showing.
    quick.load_seconds = 0.2;
    quick.advert_seconds = 3;
    testing_game::Game g(store, quick);
    // The game took its shape when it was constructed, so the statics can be restored at once. A
    // plain TEST has no fixture to do it, and here a later failure cannot skip it.
    testing_game::Game::screen = {kCanvasWidth, kCanvasHeight};
    testing_game::Game::safe_area = {};
    g.device().set_online(true);
    g.play_to_level(1, 2);
    g.gameplay().PrimaryReward();
    g.run(1);
    const Box cover = g.find("Test Advert").canvas_box;
    expect_box(cover, 0, 0, 1080, 2520, "the cover");
    const Box close = g.find("Test Advert/Close").canvas_box;
    EXPECT_GE(close.y, 130);
    EXPECT_LE(close.x + close.w, 1080);
    const Box visit = g.find("Test Advert/Visit").canvas_box;
    // On the 1920 canvas the link spans 1560 to 1690, which leaves 230 below it. Here the same 230
    // is counted from the safe bottom, 2460, so the link should end at 2230.
    EXPECT_NEAR(2520 - 60 - (visit.y + visit.h), 1920 - (1560 + 130), 0.5) << "the link keeps its distance from the bottom";
}

TEST(ScreenOptions, ParseAndRefuse) {
    auto r = app::parse_options({"--screen", "1080x2340", "--safe-area", "0,110,0,60"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.screen, (std::pair{1080, 2340}));
    EXPECT_EQ(r.options.safe_area, (Insets{0, 110, 0, 60}));
    // Covers a missing side, zero, a third number, a space, a sign and one above the limit. The
    // whole message is compared, so rewording it means changing it here too.
    for (const char* bad : {"1080", "x2340", "1080x", "0x1920", "1080x2340x1", "10 80x1920", "-1x5", "100001x5"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(app::parse_options({"--screen", bad}).error,
                  "--screen needs WxH, whole numbers from 1 to 100000 (1080x2340)");
    }
    // Too few and too many numbers, one just past 500, a negative, letters and an empty field.
    for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,2,3,501", "-1,0,0,0", "a,b,c,d", "1,,2,3"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(app::parse_options({"--safe-area", bad}).error,
                  "--safe-area needs L,T,R,B, whole canvas units from 0 to 500");
    }
}

// The command line's shape and insets reach the headless game, and the script commands change them:
// the dump says so, the screenshot takes the canvas's size, and taps land where the layout put things.
TEST(ScreenOptions, CommandLineAndScriptChooseTheScreen) {
    test_support::ScratchDir dir("shape");
    const auto d1 = dir.path() / "d1.json", d2 = dir.path() / "d2.json", shot = dir.path() / "tall.png";
    const auto script = dir.path() / "s.txt";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before the binary reads it. Its thirteenth and last line is refused on purpose, after
    // both dumps are written.
    std::ofstream(script) << "wait 0.5\n"
                             "dump \"" << d1.string() << "\"\n"
                             "screenshot \"" << shot.string() << "\"\n"
                             "tap Popups/Policy/Panel/OK Button\n"
                             "wait 0.5\n"
                             "screen 1536 2048\n"
                             "safe-area 0 0 0 0\n"
                             "wait 0.1\n"
                             "tap Title/Button Panel/Settings Button\n"
                             "wait 0.5\n"
                             "expect-visible Popups/Settings\n"
                             "dump \"" << d2.string() << "\"\n"
                             "safe-area 0 0 0 501\n";
    auto r = test_support::run_binary(dir.path(), {"--headless", "--script", script.string(), "--data-dir",
                                                   (dir.path() / "data").string(), "--offline", "--lang", "en",
                                                   "--screen", "1080x2520", "--safe-area", "0,130,0,60"});
    EXPECT_EQ(r.rc, 1) << r.err;
    // Exit code 1 alone could come from any failing line. The number 13 shows that the twelve
    // before it passed, the taps and expect-visible among them.
    EXPECT_NE(r.err.find(":13: safe-area needs L T R B, canvas units from 0 to 500"), std::string::npos) << r.err;

    auto tall = nlohmann::json::parse(std::ifstream(d1));
    EXPECT_EQ(tall["screen"]["canvas"], (nlohmann::json{1080, 2520}));
    EXPECT_EQ(tall["screen"]["safe"], (nlohmann::json{0, 130, 0, 60}));
    // A box is dumped as left, top, right, bottom, so index 1 is the top edge, which must be below
    // the notch of 130.
    EXPECT_GE(tall["boxes"]["Title/Button Panel/Settings Button"][1].get<double>(), 130);
    auto wide = nlohmann::json::parse(std::ifstream(d2));
    EXPECT_EQ(wide["screen"]["canvas"], (nlohmann::json{1440, 1920}));
    EXPECT_EQ(wide["store"]["Policy"], 1) << "the tap on the tall canvas landed";
    // Index 2 is the right edge, expected at 1394 on the 1440 canvas; on the earlier 1080 canvas
    // the same distance would give 1034.
    EXPECT_NEAR(wide["boxes"]["Title/Button Panel/Settings Button"][2].get<double>(), 1440 - 40 - 6, 0.5)
        << "the corner button moved to the wider canvas's corner";

    SDL_Surface* png = IMG_Load(shot.c_str());
    // Stops here on a failed load, as the lines below read through the pointer. The size checks
    // are EXPECTs, so the surface is freed even when they fail.
    ASSERT_TRUE(png) << IMG_GetError();
    EXPECT_EQ(png->w, 1080);
    EXPECT_EQ(png->h, 2520);
    SDL_FreeSurface(png);
}

}  // namespace
