// What a player sees of the screens' layers: no page colour under the dark panel, nothing that looks
// like a control and does nothing, sliding panels in the order they pass, answers that read as used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "game_fixture.h"
#include "platform/engine/backend.h"
#include "platform/store/preference_store.h"

namespace {

using platform::Box;
using platform::SceneObject;
using testing_game::Game;

std::vector<std::uint32_t> pixels(Game& g) {
    std::vector<std::uint32_t> argb;
    std::string error;
    platform::compute_layout(g.engine().root());
    EXPECT_TRUE(platform::render_pixels(g.engine().root(), g.assets(), argb, error)) << error;
    return argb;
}
std::uint32_t at(const std::vector<std::uint32_t>& argb, int x, int y) {
    return argb[std::size_t(y) * std::size_t(platform::kCanvasWidth) + std::size_t(x)];
}
bool near(std::uint32_t a, std::uint32_t rgb, int by = 6) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((rgb >> shift) & 0xff)) > by) return false;
    return true;
}
// The page's own colours: the canvas and the backdrop of the parts list.
constexpr std::uint32_t kPage = 0xEDE6D6, kBackdrop = 0xF7F3EA;

int draw_order(Game& g, const std::string& path) {
    const SceneObject* target = &g.find(path);
    int n = 0, found = -1;
    platform::for_each_object(static_cast<const SceneObject&>(g.engine().root()), [&](const SceneObject& o) {
        if (&o == target) found = n;
        ++n;
    });
    return found;
}

void accepted(platform::PreferenceStore& s) {
    s.set("Policy", 1);
    s.set("HintClick", 1);
}

// A screen reached from the title, the policy accepted, for checks that look at several.
struct Screen {
    const char* name;
    std::function<void(Game&)> reach;
};
// Calls `check` on each screen once it has settled.
void on_each(std::initializer_list<Screen> screens, const std::function<void(Game&)>& check) {
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        platform::MemoryStore store;
        accepted(store);
        Game g(store);
        g.run(0.5);
        s.reach(g);
        g.run(1.5);
        platform::compute_layout(g.engine().root());
        check(g);
    }
}

TEST(ScreenLook, NoPageColourShowsBeneathTheDarkPanel) {
    auto back_from_the_list = [](Game& g) {
        g.decor().ClickOnStartButton();
        g.run(1);
        g.back();
    };
    on_each({{"title", [](Game&) {}},
             {"level play", [](Game& g) { g.play_to_level(1, 1); }},
             {"title after the parts list", back_from_the_list}},
            [](Game& g) {
                auto argb = pixels(g);
                int page = 0;
                for (int y = int(platform::kCanvasHeight) - 260; y < int(platform::kCanvasHeight); y += 2)
                    for (int x = 0; x < int(platform::kCanvasWidth); x += 3)
                        if (near(at(argb, x, y), kPage) || near(at(argb, x, y), kBackdrop)) ++page;
                EXPECT_EQ(page, 0) << "pixels of the page's colour at the bottom";
            });
}

TEST(ScreenLook, TheTitleButtonsStandApartOnThePanel) {
    platform::MemoryStore store;
    accepted(store);
    Game g(store);
    g.run(1);
    platform::compute_layout(g.engine().root());
    const Box& play = g.find("Down Panel/Start Button").canvas_box;
    const Box& more = g.find("Down Panel/More Games").canvas_box;
    EXPECT_GE(more.y - (play.y + play.h), 32) << "a finger's room between them";
    EXPECT_LE(more.y + more.h, platform::kCanvasHeight - 100) << "and clear of the screen's edge";
}

TEST(ScreenLook, TheHeaderSitsInsideTheTopBandOfTheList) {
    platform::MemoryStore store;
    accepted(store);
    Game g(store);
    g.run(0.5);
    g.decor().ClickOnStartButton();
    g.run(1.5);
    platform::compute_layout(g.engine().root());
    const Box& band = g.find("Mask Up").canvas_box;
    auto argb = pixels(g);
    for (const char* pill : {"Header/Health", "Header/Stars"}) {
        const Box& b = g.find(pill).canvas_box;
        EXPECT_GE(b.y, band.y) << pill;
        EXPECT_LE(b.y + b.h, band.y + band.h) << pill;
        // Under the pill's lower edge the band goes on: no page colour straight below it.
        EXPECT_FALSE(near(at(argb, int(b.x + b.w / 2), int(b.y + b.h) + 4), kBackdrop)) << pill;
    }
    EXPECT_GE(g.find("Parts List").canvas_box.y, band.y + band.h) << "the list starts below the band";
}

TEST(ScreenLook, TheDevelopersTargetIsClearUntilTheFirstStageIsPassed) {
    platform::MemoryStore store;
    accepted(store);
    Game g(store);
    g.run(0.5);
    g.decor().ClickOnStartButton();
    g.run(1);
    g.back();
    g.run(1);
    SceneObject& target = g.find("Title/Cheat Target");
    ASSERT_TRUE(target.active_in_hierarchy()) << "going back to the title shows it, as designed";
    EXPECT_EQ(target.image->color.a, 0) << "but a player sees nothing of it";
    for (int i = 0; i < menu::Decor_Controller::kFirstStageTaps; ++i) g.decor().Cheat();
    EXPECT_GT(target.image->color.a, 0) << "past the first stage a developer sees where to tap";
    g.tap("Title/Cheat Target");
    EXPECT_EQ(g.decor().cheatsactive, menu::Decor_Controller::kSecondStageTaps == 1);
}

// Sliding panels pass as a player expects: the title's buttons behind the parts list going back,
// the answers behind the picture cards coming in; the hints' dim over all of level play but the hints.
TEST(ScreenLook, LayersOfSlidingPanelsAndTheHintsDim) {
    platform::MemoryStore store;
    accepted(store);
    Game g(store);
    EXPECT_LT(draw_order(g, "Down Panel/Start Button"), draw_order(g, "Parts List/Content/Part 1"));
    EXPECT_LT(draw_order(g, "Down Panel/More Games"), draw_order(g, "Parts List/Content/Part 1"));
    for (const char* card : {"Card Left", "Card Centre", "Card Right", "Picture Centre"})
        EXPECT_LT(draw_order(g, "Gameplay/Answers/Answer 1"), draw_order(g, std::string("Gameplay/Carousel/") + card)) << card;
    for (const char* under : {"Bottom Bar/Back", "Bottom Bar/Hints", "Header/Health", "Header/Stars", "Gameplay/Answers"})
        EXPECT_LT(draw_order(g, under), draw_order(g, "Gameplay/Black Out 4")) << under;
    for (const char* over : {"Gameplay/Hint Info", "Gameplay/Hints/Hint Delete", "Gameplay/Hints/Hint Show"})
        EXPECT_GT(draw_order(g, over), draw_order(g, "Gameplay/Black Out 4")) << over;

    // The first explanation of the hints: the back button is as dim as the rest.
    platform::MemoryStore first;
    first.set("Policy", 1);
    Game e(first);
    e.play_to_level(1, 1);
    auto bright = pixels(e);
    const Box& back = e.find("Bottom Bar/Back").canvas_box;
    const int bx = int(back.x + 12), by = int(back.y + back.h / 2);
    e.gameplay().HintClick();
    e.run(0.5);
    auto dimmed = pixels(e);
    EXPECT_FALSE(near(at(dimmed, bx, by), at(bright, bx, by) & 0xffffff, 40)) << "the back button lies under the dim";
}

// Whatever takes a tap and looks like a control (a small shape that catches the finger) is one.
TEST(ScreenLook, NothingTakesATapWithoutActing) {
    auto levels = [](Game& g) {
        g.decor().ClickOnStartButton();
        g.run(1);
        g.decor().ClickOnPart(1);
    };
    on_each({{"title", [](Game&) {}},
             {"parts list", [](Game& g) { g.decor().ClickOnStartButton(); }},
             {"levels panel", levels},
             {"level play", [](Game& g) { g.play_to_level(1, 1); }}},
            [](Game& g) {
                platform::for_each_object(g.engine().root(), [&](SceneObject& o) {
                    if (!o.active_in_hierarchy() || !o.image || !o.image->raycast || o.canvas_scale == 0) return;
                    const Box& b = o.canvas_box;
                    if (b.w >= 400 || b.h >= 400) return;  // panels and cards that hold controls, not controls
                    bool acts = false;
                    for (const SceneObject* p = &o; p; p = p->parent())
                        if (p->button && !p->button->on_click.empty()) acts = true;
                    EXPECT_TRUE(acts) << o.path() << " takes taps and does nothing";
                });
            });
}

TEST(ScreenLook, AWrongAnswerLooksUsedByMoreThanItsColour) {
    platform::MemoryStore store;
    accepted(store);
    auto g = std::make_unique<Game>(store);
    g->play_to_level(1, 1);
    const int right = g->gameplay().level().numberOfTrue, wrong = right % 4 + 1;
    auto answer = [](int n) { return "Gameplay/Answers/Answer " + std::to_string(n); };
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(g->find(answer(n) + "/Wrong").active_self()) << n;
    auto before = pixels(*g);
    g->tap(answer(wrong));
    g->run(0.5);
    EXPECT_TRUE(g->find(answer(wrong) + "/Wrong").active_in_hierarchy()) << "a mark, not only a colour";
    EXPECT_FALSE(g->find(answer(right) + "/Wrong").active_self());
    auto after = pixels(*g);
    // The whole button is faded: its face and its name, not only its flag.
    const Box& b = g->find(answer(wrong)).canvas_box;
    const Box& name = g->find(answer(wrong) + "/Text").canvas_box;
    const int fx = int(b.x + b.w - 150), fy = int(b.y + 20);
    EXPECT_TRUE(near(at(before, fx, fy), 0xFFFFFF));
    EXPECT_FALSE(near(at(after, fx, fy), 0xFFFFFF, 40)) << "the face";
    int changed = 0;
    for (int y = int(name.y); y < int(name.y + name.h); y += 2)
        for (int x = int(name.x); x < int(name.x + 200); x += 2)
            if (!near(at(after, x, y), at(before, x, y) & 0xffffff, 30)) ++changed;
    EXPECT_GT(changed, 100) << "the name";

    // Restored with the level: the mark and the look come back, and a fresh board has neither.
    g = std::make_unique<Game>(store);
    g->play_to_level(1, 1);
    EXPECT_TRUE(g->find(answer(wrong) + "/Wrong").active_in_hierarchy());
    EXPECT_FALSE(g->find(answer(wrong)).button->interactive);
    g->gameplay().ClickOnLevel(2);
    g->run(0.5);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FALSE(g->find(answer(n) + "/Wrong").active_self()) << n;
        EXPECT_TRUE(g->find(answer(n)).button->interactive) << n;
    }
}

}  // namespace
