// Tweens and routines stepped by the real frame loop at 1/60 s a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

using namespace platform;

namespace {

// Checks when tweens and routines start, step and finish, counted in whole frames. The tests start
// them on a freshly built engine, step it frame by frame, then read the scene objects' fields and
// what the completion lambdas wrote into locals. A duration becomes a frame count by multiplying
// by 60 and rounding up, and the frame in which something is started does not count. The lambdas
// capture by reference and run inside engine.frame(), so those locals must outlive the frames that
// follow.
class TweensTest : public ::testing::Test {
protected:
    MemoryStore store;
    Assets assets{GEOQUIZ_SOURCE_ASSETS};
    DesktopDevice device{DeviceOptions{false, "en", 1, false}};
    ComponentRegistry registry;
    // Built from the four members above it. C++ constructs members in declaration order and
    // destroys them in reverse, so the engine has to stay below them.
    Engine engine{store, assets, device, registry};
    SceneObject& a = engine.root().add_child("A");
    SceneObject& b = engine.root().add_child("B");

    Tweens& tweens() { return engine.tweens(); }
    Routines& routines() { return engine.routines(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Raised before the frame runs, so a completion called inside that frame reads its
            // 1-based number.
            ++frames_run;
            engine.frame();
        }
    }
    // Counts only the frames run through frames(); in_next_frame() and direct engine.frame() calls
    // leave it alone.
    int frames_run = 0;
    // Runs `f` from inside the next frame, the way game code starts tweens.
    void in_next_frame(std::function<void()> f) {
        engine.main_queue().post(std::move(f));
        engine.frame();
    }
};

TEST_F(TweensTest, TweenOf027SecondsEndsOnThe17thFrameWithTheExactValue) {
    for (bool from_inside_a_frame : {false, true}) {
        SCOPED_TRACE(from_inside_a_frame ? "started inside a frame" : "started between frames");
        // The second pass reuses the same object, which the first one left at 2.5.
        a.scale = 1;
        int done_at = 0, frame = 0;
        // The completion reads `frame` when it runs, not when it is declared. While
        // in_next_frame() runs, `frame` is still 0, so the starting frame is not counted in either
        // pass.
        auto start = [&] { tweens().on(a).scale(2.5f, 0.27f).call([&] { done_at = frame; }); };
        if (from_inside_a_frame)
            in_next_frame(start);
        else
            start();
        EXPECT_EQ(a.scale, 1) << "not stepped in the frame that started it";
        // 0.27 s times 60 is 16.2 frames, so the value must still be short of its end after 16.
        // The loop exits with `frame` at 17, which is the number the completion records in the
        // single frame stepped below.
        for (frame = 1; frame <= 16; ++frame) {
            engine.frame();
            EXPECT_LT(a.scale, 2.5f) << "frame " << frame;
        }
        EXPECT_EQ(done_at, 0);
        engine.frame();
        EXPECT_EQ(done_at, 17);
        // Exact equality: the last step has to assign the target itself, not a value interpolated
        // close to it.
        EXPECT_EQ(a.scale, 2.5f);
        EXPECT_EQ(tweens().running(), 0u);
    }
}

TEST_F(TweensTest, RoutineOf09SecondsRunsOnFrame54) {
    for (bool from_inside_a_frame : {false, true}) {
        SCOPED_TRACE(from_inside_a_frame ? "started inside a frame" : "started between frames");
        int ran_at = 0, runs = 0, frame = 0;
        auto start = [&] { routines().after(0.9, [&] { ran_at = frame, ++runs; }); };
        if (from_inside_a_frame)
            in_next_frame(start);
        else
            start();
        // 0.9 s is 54 frames with nothing left over, so a summed time falling a rounding error
        // short would show up as 55. The six frames after it would reveal a second run.
        for (frame = 1; frame <= 60; ++frame) engine.frame();
        EXPECT_EQ(ran_at, 54);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(routines().pending(), 0u);
    }
}

TEST_F(TweensTest, ZeroSecondsStillWaitsForTheNextFrame) {
    a.scale = 1;
    bool tween_done = false, routine_ran = false, inner_ran = false;
    in_next_frame([&] {
        // A duration of zero must not divide by zero or finish on the spot: the end value and the
        // completion both come one frame later.
        tweens().on(a).scale(3, 0).call([&] { tween_done = true; });
        routines().after(0, [&] {
            routine_ran = true;
            // Started from a routine: not in this routine step either.
            routines().after(0, [&] { inner_ran = true; });
        });
    });
    EXPECT_EQ(a.scale, 1);
    EXPECT_FALSE(tween_done);
    EXPECT_FALSE(routine_ran);
    engine.frame();
    EXPECT_EQ(a.scale, 3);
    EXPECT_TRUE(tween_done);
    EXPECT_TRUE(routine_ran);
    EXPECT_FALSE(inner_ran);
    engine.frame();
    EXPECT_TRUE(inner_ran);
}

TEST_F(TweensTest, SnappingRoundsEveryStepButNotTheEnd) {
    a.rect.anchored_position = {0, 0};
    b.rect.anchored_position = {0, 0};
    // At frame 1 the plain value is 100.4 / 60 = 1.673, so the snapped object stands at 2 while
    // the other keeps 1.673.
    tweens().on(a).move_x(100.4f, 1, Ease::Linear).snapped();
    tweens().on(b).move_y(100.4f, 1, Ease::Linear);
    bool any_fraction = false;
    // Stops at 59 because frame 60 is the end, where the target 100.4 is set unrounded.
    for (int frame = 1; frame < 60; ++frame) {
        engine.frame();
        float x = a.rect.anchored_position.x;
        EXPECT_EQ(x, std::round(x)) << "frame " << frame;
        // Rounding moves a value by at most 0.5; the extra 0.001 allows for float error.
        EXPECT_NEAR(x, 100.4f * frame / 60, 0.5f + 1e-3f) << "frame " << frame;
        any_fraction = any_fraction || b.rect.anchored_position.y != std::round(b.rect.anchored_position.y);
    }
    EXPECT_TRUE(any_fraction) << "an unsnapped move keeps fractions";
    engine.frame();
    EXPECT_EQ(a.rect.anchored_position.x, 100.4f);
    EXPECT_EQ(b.rect.anchored_position.y, 100.4f);
}

TEST_F(TweensTest, SnappedRoundsOnlyTheStepItFollows) {
    a.rect.anchored_position = {0, 0};
    tweens().on(a).move_x(100.4f, 0.5f, Ease::Linear).snapped().move_x(0.4f, 0.5f, Ease::Linear);
    bool second_has_fraction = false;
    for (int frame = 1; frame <= 60; ++frame) {
        engine.frame();
        float x = a.rect.anchored_position.x;
        // Each step lasts 30 frames. Frame 30 is left out because the snapped step ends there on
        // 100.4, which is itself a fraction.
        if (frame < 30) EXPECT_EQ(x, std::round(x)) << "frame " << frame;
        // Two frames into the second step the value is about 100.4 - 100 * 2 / 30 = 93.73, which
        // rounding would have turned into 94.
        if (frame > 31) second_has_fraction = second_has_fraction || x != std::round(x);
    }
    EXPECT_TRUE(second_has_fraction) << "the step after the snapped one keeps fractions";
    engine.frame();
    EXPECT_EQ(a.rect.anchored_position.x, 0.4f);
}

TEST_F(TweensTest, EasingShapesTheMiddleOfTheTween) {
    struct Case {
        Ease ease;
        float at_half;
    };
    // At half time OutQuad gives 1 - 0.5 * 0.5 = 0.75 of the way, hence 75; Linear and InOutQuad
    // both pass through 50.
    for (Case c : {Case{Ease::Linear, 50}, Case{Ease::OutQuad, 75}, Case{Ease::InOutQuad, 50}}) {
        a.rect.anchored_position.x = 0;
        tweens().on(a).move_x(100, 1, c.ease);
        frames(30);
        EXPECT_NEAR(a.rect.anchored_position.x, c.at_half, 1e-3);
        frames(30);
        EXPECT_EQ(a.rect.anchored_position.x, 100);
    }
}

TEST_F(TweensTest, CompletionsRunInCreationOrderAfterAllValuesOfTheFrameAreSet) {
    std::vector<std::string> order;
    SceneObject& c = engine.root().add_child("C");
    a.scale = b.scale = c.scale = 1;
    // The first tween created completes first, yet sees c at 4. That holds only if a frame sets
    // all values before it calls any completion; stepping and completing one tween at a time would
    // show c short of its end.
    tweens().on(a).scale(2, 0.2f).call([&] {
        order.push_back("a");
        EXPECT_EQ(c.scale, 4) << "later tweens of the frame are already at their end";
    });
    tweens().on(b).scale(3, 0.2f).call([&] { order.push_back("b"); });
    tweens().on(c).scale(4, 0.2f).call([&] { order.push_back("c"); });
    // 0.2 s is 12 frames, so 11 must leave all three unfinished.
    frames(11);
    EXPECT_TRUE(order.empty());
    engine.frame();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(TweensTest, TweenStartedFromACompletionStartsNextFrame) {
    a.scale = 1;
    b.rect.anchored_position.x = 0;
    // The first tween ends on frame 6. The one its completion starts is counted as running at once
    // but has not moved; its first step is 60 units / 60 frames = 1.
    tweens().on(a).scale(2, 0.1f).call([&] { tweens().on(b).move_x(60, 1, Ease::Linear); });
    frames(6);
    EXPECT_EQ(a.scale, 2);
    EXPECT_EQ(tweens().running(), 1u);
    EXPECT_EQ(b.rect.anchored_position.x, 0);
    engine.frame();
    EXPECT_NEAR(b.rect.anchored_position.x, 1, 1e-3);
}

TEST_F(TweensTest, ChainUpThenBack) {
    a.scale = 1;
    int back_done_at = 0, frame = 0;
    // Up takes frames 1 to 12. The way back, started inside frame 12, takes 13 to 24.
    tweens().on(a).scale(1.3f, 0.2f).call([&] { tweens().on(a).scale(1, 0.2f).call([&] { back_done_at = frame; }); });
    float peak = 0;
    for (frame = 1; frame <= 30; ++frame) {
        engine.frame();
        if (frame == 12) {
            EXPECT_EQ(a.scale, 1.3f);
        } else if (frame > 12 && frame < 24) {
            EXPECT_LT(a.scale, 1.3f);
        }
        peak = std::max(peak, a.scale);
    }
    // The peak equals the target exactly, so no step overshot it.
    EXPECT_EQ(peak, 1.3f);
    EXPECT_EQ(back_done_at, 24);
    EXPECT_EQ(a.scale, 1);
    EXPECT_EQ(tweens().running(), 0u);
}

TEST_F(TweensTest, FadeWithoutAnImageStillCompletesOnTime) {
    // Screen bookkeeping lives in completions: a fade with nothing to fade must not drop one.
    int done_at = 0;
    tweens().on(a).fade(0, 0.1f).call([&] { done_at = frames_run; });
    frames(10);
    EXPECT_EQ(done_at, 6) << "0.1 s is six frames, as with an image";
    EXPECT_FALSE(a.image.has_value());

    bool done = false;
    b.image = Image{};
    tweens().on(b).fade(0.25f, 0.1f).call([&] { done = true; });
    frames(3);
    // Three of the six frames are done, so alpha must lie strictly between its start and its
    // target.
    EXPECT_GT(b.image->color.a, 0.25f);
    EXPECT_LT(b.image->color.a, 1);
    frames(3);
    EXPECT_TRUE(done);
    EXPECT_EQ(b.image->color.a, 0.25f);
}

TEST_F(TweensTest, SequenceRunsItsStepsLikeChainedCompletions) {
    // The same chain as ChainUpThenBack, declared at once, with an interval and calls between.
    a.scale = 1;
    std::vector<std::pair<std::string, int>> calls;
    int frame = 0;
    // 12 frames up, 12 back and 6 of interval put the last call on frame 30. The call in the
    // middle takes no frame of its own.
    tweens().on(a).scale(1.3f, 0.2f).call([&] { calls.push_back({"up", frame}); }).scale(1, 0.2f).interval(0.1).call([&] {
        calls.push_back({"end", frame});
    });
    for (frame = 1; frame <= 40; ++frame) {
        engine.frame();
        if (frame == 12) EXPECT_EQ(a.scale, 1.3f);
    }
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, int>>{{"up", 12}, {"end", 30}}));
    EXPECT_EQ(a.scale, 1);
    EXPECT_EQ(tweens().running(), 0u);
}

TEST_F(TweensTest, SequenceEndsWithItsObject) {
    bool called = false;
    {
        // Lives only in this block, so it is destroyed 2 frames into a tween of 30, while the
        // engine still has that tween running.
        SceneObject doomed("Doomed");
        tweens().on(doomed).scale(2, 0.5f).call([&] { called = true; });
        frames(2);
        EXPECT_EQ(tweens().running(), 1u);
    }
    // Twice the tween's full length, so a completion that was merely late would also be caught.
    frames(60);
    EXPECT_FALSE(called) << "nothing runs for an object that is gone";
    EXPECT_EQ(tweens().running(), 0u);
}

TEST_F(TweensTest, RoutinesAreIntervalsWithACall) {
    std::vector<int> order;
    // Created first but due on frame 30, after the one due on frame 12: due time decides the order
    // here, not creation.
    engine.routines().after(0.5, [&] { order.push_back(1); });
    engine.routines().after(0.2, [&] {
        order.push_back(2);
        engine.routines().after(0, [&] { order.push_back(3); });
    });
    EXPECT_EQ(engine.routines().pending(), 2u);
    frames(12);
    EXPECT_EQ(order, (std::vector<int>{2}));
    frames(1);
    EXPECT_EQ(order, (std::vector<int>{2, 3})) << "a routine started from a routine waits for the next frame";
    frames(30);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(engine.routines().pending(), 0u);
}

TEST_F(TweensTest, KillDropsAnObjectsTweensWithoutCompleting) {
    bool done = false;
    a.scale = 1;
    tweens().on(a).scale(2, 0.5f).call([&] { done = true; });
    tweens().on(b).move_x(10, 0.5f);
    frames(3);
    float held = a.scale;
    tweens().kill(a);
    // Read before another frame runs: kill() takes effect at once and leaves b's tween alone.
    EXPECT_EQ(tweens().running(), 1u);
    frames(60);
    EXPECT_FALSE(done);
    // The object keeps the value it had when killed, neither jumping to the end nor going back to
    // the start.
    EXPECT_EQ(a.scale, held);
    EXPECT_EQ(b.rect.anchored_position.x, 10);
}

}  // namespace
