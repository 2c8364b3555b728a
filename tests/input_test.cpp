// Input routing through the engine: hit testing, button presses, scroll drags, touches,
// the back key and the main-thread queue.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "test_support.h"

using namespace platform;

namespace {

// The click target for the buttons in these tests. It keeps the numbers it receives in order, so a
// test can tell which buttons fired and how often.
class Probe final : public Component {
public:
    // Bindings name their operation as text, so Hit has to be registered under the name that
    // button() writes into them.
    static void operations(OperationTable<Probe>& t) { t.add("Hit", &Probe::Hit); }
    void Hit(int n) { hits.push_back(n); }
    std::vector<int> hits;
};

using test_support::place;

// Builds a small scene with one arrangement for each rule of hit testing, and sends input the way
// the game gets it: an event is queued, then a frame handles it.
class InputTest : public ::testing::Test {
protected:
    InputTest() {
        registry.add<Probe>("Probe");
        // The probe has to exist before the first button is made, because button() copies its
        // pointer into the binding.
        probe_owner = registry.find("Probe")->create();
        probe_owner->attach(engine.services(), "Probe");
        probe = static_cast<Probe*>(probe_owner.get());

        SceneObject& root = engine.root();
        SceneObject& left = button(place(root.add_child("Left"), 100, 100, 300, 200), 1);
        // An image without a button: a tap on it is hit here but belongs to the button of its
        // parent.
        place(left.add_child("Icon"), 50, 50, 100, 100).image = Image{};
        button(place(root.add_child("Right"), 600, 100, 300, 200), 2);
        // Later siblings lie on top: an opaque cover blocks, clear glass lets taps through.
        button(place(root.add_child("Under"), 100, 400, 300, 200), 3);
        place(root.add_child("Cover"), 100, 400, 300, 200).image = Image{};
        button(place(root.add_child("Behind"), 600, 400, 300, 200), 4);
        Image glass;
        glass.raycast = false;
        place(root.add_child("Glass"), 600, 400, 300, 200).image = glass;
        button(place(root.add_child("Visible"), 100, 700, 300, 200), 5);
        // Lies exactly over Visible and is the later sibling, so it would win if hidden objects
        // took part.
        button(place(root.add_child("Ghost"), 100, 700, 300, 200), 6).set_active(false);
        // Shown but not interactive. It is still found as the button at its place, and the hidden
        // panel above it must not get in the way.
        button(place(root.add_child("Off"), 600, 700, 300, 200), 8).button->interactive = false;
        SceneObject& hidden_panel = place(root.add_child("Hidden Panel"), 600, 700, 300, 200);
        hidden_panel.set_active(false);
        // Active itself but inside an inactive parent, so it must be left out as well.
        button(place(hidden_panel.add_child("Inner"), 0, 0, 300, 200), 9);

        SceneObject& list = place(root.add_child("List"), 100, 1000, 800, 600);
        list.image = Image{};
        SceneObject& content = list.add_child("Content");
        // Anchored along the top edge and as wide as the list. With a height of 2000 in a view of
        // 600 it can scroll by at most 1400.
        content.set_anchors({0, 1}, {1, 1});
        content.rect.pivot = {0.5f, 1};
        content.rect.size_delta = {0, 2000};
        list.scroll = ScrollView{&content};
        button(place(content.add_child("Row"), 0, 0, 800, 200), 7);
        engine.start();
    }

    // Gives the object an image to be hit and a button that sends n to the probe. An object
    // without an image takes no taps: a point on Content beside the row falls through to List.
    SceneObject& button(SceneObject& o, int n) {
        o.image = Image{};
        Button b;
        b.on_click.target = probe;
        b.on_click.component = "Probe";
        b.on_click.operation = "Hit";
        b.on_click.arg_kind = Binding::Arg::Int;
        b.on_click.int_arg = n;
        o.button = b;
        return o;
    }
    // The path must exist, since the result is dereferenced without a check.
    SceneObject& at(const char* path) { return *engine.root().find(path); }
    Vec2 centre(const char* path) { return at(path).canvas_box.centre(); }
    // The event takes effect in the frame that follows, so each helper runs one before the test
    // looks at the result.
    void press(Vec2 p) {
        engine.input().pointer_down(p);
        engine.frame();
    }
    void release(Vec2 p) {
        engine.input().pointer_up(p);
        engine.frame();
    }
    void tap(Vec2 p) { press(p), release(p); }
    std::string hit_path(Vec2 p) {
        SceneObject* o = engine.hit_test(p);
        return o ? o->path() : "(none)";
    }

    // The engine is built from the four members declared before it. That order makes them ready
    // first and destroys them after it.
    MemoryStore store;
    Assets assets{GEOQUIZ_SOURCE_ASSETS};
    DesktopDevice device{DeviceOptions{false, "en", 1, false}};
    ComponentRegistry registry;
    Engine engine{store, assets, device, registry};
    std::unique_ptr<Component> probe_owner;
    Probe* probe = nullptr;
    // Lies above and to the left of the placed objects, so nothing is hit there.
    const Vec2 nowhere{20, 20};
};

TEST_F(InputTest, HitTestPicksTheTopmostObjectThatTakesTaps) {
    struct Case {
        Vec2 at;
        const char* hit;
        const char* button;
    };
    const Case cases[] = {
        {{200, 200}, "Left/Icon", "Left"},  // a child lies over its parent
        {{120, 120}, "Left", "Left"},
        {{250, 500}, "Cover", "(none)"},    // the later sibling wins and has no button
        {{750, 500}, "Behind", "Behind"},   // raycast off: taps go through
        {{250, 800}, "Visible", "Visible"}, // a hidden object takes no taps
        {{750, 800}, "Off", "Off"},         // nor do children of a hidden one
        {{500, 1100}, "List/Content/Row", "List/Content/Row"},
        {{500, 1500}, "List", "(none)"},
        {nowhere, "(none)", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        EXPECT_EQ(hit_path(c.at), c.hit);
        // The object hit and its button can differ: from Icon the search goes up to Left, while
        // Cover has no button and blocks the one beneath it.
        SceneObject* b = engine.button_at(c.at);
        EXPECT_EQ(b ? b->path() : "(none)", c.button);
    }
}

TEST_F(InputTest, ScrolledContentTakesNoTapsOutsideTheView) {
    // A larger y moves the content up. The row starts at canvas y 1000 to 1200, and the frame
    // brings its box up to date.
    at("List/Content").rect.anchored_position.y = 150;
    engine.frame();
    // The row now spans canvas y 850..1050; only its part inside the view is live.
    EXPECT_EQ(hit_path({500, 900}), "(none)");
    EXPECT_EQ(hit_path({500, 1020}), "List/Content/Row");
}

TEST_F(InputTest, ScaledToNothingTakesNoTaps) {
    // The scale carries down to children, so the icon inside disappears from hit testing along
    // with its parent.
    at("Left").scale = 0;
    engine.frame();
    EXPECT_EQ(hit_path({120, 120}), "(none)");
    EXPECT_EQ(hit_path({200, 200}), "(none)");
}

TEST_F(InputTest, ButtonFiresOnReleaseOverTheSameButton) {
    press(centre("Left"));
    EXPECT_TRUE(probe->hits.empty()) << "nothing fires on the press";
    release(centre("Left"));
    EXPECT_EQ(probe->hits, std::vector<int>{1});
}

TEST_F(InputTest, WhichPressAndReleaseFire) {
    // What counts is the button found at each end, not the object: pressing on the icon and
    // releasing on its parent fires button 1. The press must also begin on a button.
    struct Case {
        const char* name;
        Vec2 down, up;
        std::vector<int> fired;
    };
    const std::vector<Case> cases = {
        {"same button, child to parent", {200, 200}, {120, 120}, {1}},
        {"press A, release B", {120, 120}, {750, 200}, {}},
        {"release on nothing", {120, 120}, nowhere, {}},
        {"press on nothing, release on a button", nowhere, {120, 120}, {}},
        {"blocked by a cover", {250, 500}, {250, 500}, {}},
        {"through glass", {750, 500}, {750, 500}, {4}},
        {"hidden button on top", {250, 800}, {250, 800}, {5}},
        {"not interactive", {750, 800}, {750, 800}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The probe is shared by the cases, so the hits of the previous one are removed first.
        probe->hits.clear();
        press(c.down);
        release(c.up);
        EXPECT_EQ(probe->hits, c.fired);
    }
}

TEST_F(InputTest, ButtonHiddenOrDisabledWhileHeldDoesNotFire) {
    press(centre("Right"));
    at("Right").set_active(false);
    release(centre("Right"));
    // The object is shown again and a frame is run before the second half, which disables the
    // button while it is held instead of hiding it.
    at("Right").set_active(true);
    engine.frame();
    press(centre("Right"));
    at("Right").button->interactive = false;
    release(centre("Right"));
    EXPECT_TRUE(probe->hits.empty());
    // Restoring the button and tapping it shows that the silence came from the two changes and
    // that neither held press fires late.
    at("Right").button->interactive = true;
    tap(centre("Right"));
    EXPECT_EQ(probe->hits, std::vector<int>{2});
}

TEST_F(InputTest, DragInAScrollViewScrollsAndCancelsThePress) {
    SceneObject& content = at("List/Content");
    Vec2 p{500, 1150};
    press(p);
    // Ten moves of 10 units up: the first two stay under the drag threshold.
    for (int i = 1; i <= 10; ++i) {
        engine.input().pointer_move({p.x, p.y - 10.f * i});
        engine.frame();
    }
    EXPECT_FLOAT_EQ(content.rect.anchored_position.y, 80);
    // The box moves with the content: the row began at 1000 and now starts at 920.
    EXPECT_FLOAT_EQ(at("List/Content/Row").canvas_box.y, 1000 - 80);
    release({p.x, p.y - 100});
    EXPECT_TRUE(probe->hits.empty()) << "a drag is not a tap";
    // It glides on after the finger lifts, and stops.
    float after_release = content.rect.anchored_position.y;
    // 300 frames are ample for the glide to end.
    for (int i = 0; i < 300; ++i) engine.frame();
    EXPECT_GT(content.rect.anchored_position.y, after_release);
    // The content is 2000 high and the view 600, so the glide may not pass 1400.
    EXPECT_LE(content.rect.anchored_position.y, 2000 - 600);
    // Compared with exactly zero: the glide has to end, not just become very slow.
    EXPECT_EQ(at("List").scroll->velocity, 0);
}

// The parts list has no picture of its own: between two cards a press hits what lies under
// the list, and the drag must still move it. Something drawn over the list still stops it.
TEST_F(InputTest, DragFromTheGapBetweenRowsScrollsTheListUnlessCovered) {
    SceneObject& content = at("List/Content");
    at("List").image.reset();
    engine.root().image = Image{};  // the screen's backdrop, drawn before the list
    auto drag_up = [&](Vec2 p) {
        press(p);
        for (int i = 1; i <= 10; ++i) {
            engine.input().pointer_move({p.x, p.y - 10.f * i});
            engine.frame();
        }
        release({p.x, p.y - 100});
    };
    const Vec2 gap{500, 1300};
    ASSERT_EQ(engine.hit_test(gap), &engine.root());
    drag_up(gap);
    EXPECT_GT(content.rect.anchored_position.y, 0);

    content.rect.anchored_position.y = 0;
    at("List").scroll->velocity = 0;
    place(engine.root().add_child("Veil"), 0, 900, 1080, 800).image = Image{};
    engine.frame();
    drag_up(gap);
    drag_up(centre("List/Content/Row"));
    EXPECT_EQ(content.rect.anchored_position.y, 0) << "a popup over the list takes the drag";
}

TEST_F(InputTest, DragPastTheTopStopsAtTheStart) {
    // The content is already at its start, so pulling it down by 200 in total has nowhere to go.
    SceneObject& content = at("List/Content");
    Vec2 p{500, 1100};
    press(p);
    for (int i = 1; i <= 10; ++i) {
        engine.input().pointer_move({p.x, p.y + 20.f * i});
        engine.frame();
    }
    EXPECT_EQ(content.rect.anchored_position.y, 0);
    release({p.x, p.y + 200});
    // Letting go must not start a glide beyond the start either.
    EXPECT_EQ(content.rect.anchored_position.y, 0);
}

TEST_F(InputTest, SmallWobbleInAScrollViewIsStillATap) {
    Vec2 p{500, 1100};
    press(p);
    // About 11 units from the press, inside the 20 that the drag test shows to be below the
    // threshold. The pointer is still over the row, so the release counts as a tap.
    engine.input().pointer_move({p.x + 5, p.y - 10});
    engine.frame();
    release({p.x + 5, p.y - 10});
    EXPECT_EQ(probe->hits, std::vector<int>{7});
    EXPECT_EQ(at("List/Content").rect.anchored_position.y, 0);
}

TEST_F(InputTest, TouchCountFollowsThePointerUnlessForced) {
    Input& in = engine.input();
    EXPECT_EQ(in.touch_count(), 0);
    press(nowhere);
    EXPECT_EQ(in.touch_count(), 1);
    EXPECT_TRUE(in.pointer_held());
    release(nowhere);
    EXPECT_EQ(in.touch_count(), 0);
    // A forced count replaces the one taken from the pointer, and the press below does not change
    // it back.
    in.set_touch_count(2);
    engine.frame();
    EXPECT_EQ(in.touch_count(), 2);
    press(nowhere);
    EXPECT_EQ(in.touch_count(), 2);
}

TEST_F(InputTest, BackKeyShowsForExactlyOneFrame) {
    Input& in = engine.input();
    engine.frame();
    EXPECT_FALSE(in.back_pressed());
    in.back_key();
    EXPECT_FALSE(in.back_pressed()) << "seen only once the next frame starts";
    engine.frame();
    EXPECT_TRUE(in.back_pressed());
    engine.frame();
    EXPECT_FALSE(in.back_pressed());
}

// Going down and coming up are each reported for a single frame, even though the pointer stays
// down in the frame after the press.
TEST_F(InputTest, PointerEdgesLastOneFrame) {
    Input& in = engine.input();
    in.pointer_down({10, 10});
    engine.frame();
    EXPECT_TRUE(in.pointer_went_down());
    EXPECT_FALSE(in.pointer_went_up());
    engine.frame();
    EXPECT_FALSE(in.pointer_went_down());
    in.pointer_up({30, 40});
    engine.frame();
    EXPECT_TRUE(in.pointer_went_up());
    // The release also carries a position, so the pointer moves without a separate move event.
    EXPECT_EQ(in.pointer_position(), (Vec2{30, 40}));
    engine.frame();
    EXPECT_FALSE(in.pointer_went_up());
}

TEST_F(InputTest, MainQueueRunsWorkFromOtherThreadsOnTheNextFrame) {
    std::thread::id ran_on;
    int runs = 0, chained = 0;
    std::thread worker([&] {
        engine.main_queue().post([&] {
            ran_on = std::this_thread::get_id();
            ++runs;
            engine.main_queue().post([&] { ++chained; });
        });
    });
    // After the join the work has certainly been posted, so a count of zero below means that it is
    // waiting and not that it came late.
    worker.join();
    EXPECT_EQ(runs, 0) << "nothing runs before the frame";
    engine.frame();
    EXPECT_EQ(runs, 1);
    // The posted work ran on the thread that calls frame, not on the worker that posted it.
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(chained, 0) << "posted while draining: next frame";
    engine.frame();
    // Finished work is removed from the queue, so the second frame runs only the chained task.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(chained, 1);
}

}  // namespace
