// Tweens of scale, anchored position and image alpha, and delayed routines.
// Both are stepped by the frame loop with the frame's clock; callbacks run on the main thread,
// never in the frame that started them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/scene.h"

namespace platform {

enum class Ease { Linear, OutQuad, InOutQuad };

class Tweens {
public:
    using Done = std::function<void()>;

    // Called by the frame loop before anything of the frame runs.
    void begin_frame(double now) {
        now_ = now;
        ++frame_;
    }

    void scale(SceneObject& o, float to, float seconds, Done done = {}, Ease ease = Ease::OutQuad);
    void move_x(SceneObject& o, float to, float seconds, bool snap, Done done = {}, Ease ease = Ease::OutQuad);
    void move_y(SceneObject& o, float to, float seconds, bool snap, Done done = {}, Ease ease = Ease::OutQuad);
    // Needs an image on the object; does nothing without one.
    void fade(SceneObject& o, float to_alpha, float seconds, Done done = {}, Ease ease = Ease::Linear);

    // Advances every tween started in an earlier frame; completions run in creation order
    // after all values of the frame are set.
    void update();
    std::size_t running() const { return tweens_.size(); }
    // Drops tweens of an object without completing them (nothing in the game destroys objects,
    // but tests and tools rebuild scenes).
    void kill(const SceneObject& o);
    void clear() { tweens_.clear(); }

private:
    enum class Property { Scale, AnchoredX, AnchoredY, Alpha };
    struct Tween {
        SceneObject* target;
        Property property;
        float from, to;
        double start, duration;
        bool snap;
        Ease ease;
        Done done;
        std::uint64_t frame_started;
    };
    void add(SceneObject& o, Property p, float to, float seconds, bool snap, Done done, Ease ease);
    static float read(const SceneObject& o, Property p);
    static void write(SceneObject& o, Property p, float v);

    std::vector<Tween> tweens_;
    double now_ = 0;
    std::uint64_t frame_ = 0;
};

class Routines {
public:
    void begin_frame(double now) {
        now_ = now;
        ++frame_;
    }
    // Runs `then` in the routine step of the first later frame at least `seconds` after now.
    void after(double seconds, std::function<void()> then);
    void update();
    std::size_t pending() const { return waiting_.size(); }
    void clear() { waiting_.clear(); }

private:
    struct Waiting {
        double due;
        std::uint64_t frame_started;
        std::function<void()> then;
    };
    std::vector<Waiting> waiting_;
    double now_ = 0;
    std::uint64_t frame_ = 0;
};

}  // namespace platform
