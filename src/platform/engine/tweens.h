// Tweens of scale, anchored position and image alpha, built as sequences of steps, and the
// delayed routines that run on the same machinery. Stepped by the frame loop with the frame's
// clock; callbacks run on the main thread, never in the frame that started them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/scene.h"

namespace platform {

enum class Ease { Linear, OutQuad, InOutQuad };

class Tweens {
public:
    using Done = std::function<void()>;
    class Sequence;

    // Called by the frame loop before anything of the frame runs.
    void begin_frame(double now) {
        now_ = now;
        ++frame_;
    }

    // A sequence on an object: steps run one after another, each starting in the frame the one
    // before it ended, as a tween started from a completion would:
    //   tweens.on(o).scale(1.6f, 0.2f).scale(1, 0.2f).call(then);
    //   tweens.on(o).move_x(0, 0.3f).snapped();  // a move that lands on whole units each frame
    // The sequence ends without its remaining steps when its object is destroyed.
    Sequence on(SceneObject& target);
    // A sequence with no object: intervals and calls only.
    Sequence on_nothing();

    // Advances every sequence started in an earlier frame; calls run in creation order after
    // all values of the frame are set.
    void update();
    std::size_t running() const { return sequences_.size(); }
    // Drops the sequences of an object without running their remaining steps.
    void kill(const SceneObject& o);

private:
    enum class Kind { Scale, AnchoredX, AnchoredY, Alpha, Interval, Call };
    struct Step {
        Kind kind;
        float to = 0;
        double duration = 0;
        bool snap = false;
        Ease ease = Ease::Linear;
        Done call;
    };
    struct Running {
        SceneObject* target;
        std::weak_ptr<const void> alive;
        bool has_target;
        std::vector<Step> steps;
        std::size_t next = 0;  // the step in progress
        float from = 0;
        double start = 0;
        std::uint64_t frame_started = 0;
        bool needs_from = true;
        std::uint64_t serial = 0;
    };
    std::size_t add(SceneObject* target);
    Running& at(std::size_t index) { return sequences_[index]; }
    static float read(const SceneObject& o, Kind k);
    static void write(SceneObject& o, Kind k, float v);

    std::vector<Running> sequences_;
    double now_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t serial_ = 0;
};

// Builder for the steps of one sequence; valid while no other sequence is added.
class Tweens::Sequence {
public:
    Sequence& scale(float to, float seconds, Ease ease = Ease::OutQuad) { return step({Kind::Scale, to, seconds, false, ease, {}}); }
    Sequence& move_x(float to, float seconds, Ease ease = Ease::OutQuad) { return step({Kind::AnchoredX, to, seconds, false, ease, {}}); }
    Sequence& move_y(float to, float seconds, Ease ease = Ease::OutQuad) { return step({Kind::AnchoredY, to, seconds, false, ease, {}}); }
    // The step before rounds its value to whole units on every frame but its last (which lands
    // exactly on the target); for moves, so panels do not sit between pixels while they slide.
    Sequence& snapped();
    Sequence& fade(float to_alpha, float seconds, Ease ease = Ease::Linear) { return step({Kind::Alpha, to_alpha, seconds, false, ease, {}}); }
    Sequence& interval(double seconds) { return step({Kind::Interval, 0, seconds, false, Ease::Linear, {}}); }
    Sequence& call(Done then) {
        if (!then) return *this;
        return step({Kind::Call, 0, 0, false, Ease::Linear, std::move(then)});
    }

private:
    friend class Tweens;
    Sequence(Tweens& owner, std::size_t index) : owner_(owner), index_(index) {}
    Sequence& step(Step s);

    Tweens& owner_;
    std::size_t index_;
};

// "Wait so long, then ..." on the tween machinery, stepped after the tweens of a frame.
class Routines {
public:
    void begin_frame(double now) { runner_.begin_frame(now); }
    // Runs `then` in the routine step of the first later frame at least `seconds` after now.
    void after(double seconds, std::function<void()> then) { runner_.on_nothing().interval(seconds).call(std::move(then)); }
    void update() { runner_.update(); }
    std::size_t pending() const { return runner_.running(); }

private:
    Tweens runner_;
};

}  // namespace platform
