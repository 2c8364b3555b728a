// The frame loop: owns the scene, its components, time and input routing.
// Order of a frame: input, main-thread queue, service steps, per-frame handlers, tweens, routines, layout.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/component.h"
#include "platform/device/device.h"
#include "platform/engine/input.h"
#include "platform/engine/main_queue.h"
#include "platform/store/preference_store.h"
#include "platform/engine/scene.h"
#include "platform/engine/tweens.h"

namespace platform {

class Engine {
public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    Engine(PreferenceStore& store, const Assets& assets, Device& device, const ComponentRegistry& registry);

    // Throws SceneDataError on bad data.
    void load(std::string_view scene_file);
    // Load handlers of every component, then start handlers of every component.
    void start();
    void frame(double seconds = kFrameSeconds);
    // A service stepped every frame on the main thread (simulated adverts): after input routing and the
    // queue, before the per-frame handlers, so input it claims (`Input::claim_frame`) never reaches the game.
    void add_frame_step(std::function<void(double seconds)> step) { steps_.push_back(std::move(step)); }

    SceneObject& root() { return *root_; }
    // The canvas the scene is laid out on from the next layout (1080 x 1920 unless the screen has
    // another shape, `canvas_for_screen`) and its safe insets, in canvas units.
    void set_canvas(Vec2 size, Insets safe = {}) { root_->set_canvas(size, safe); }
    Services& services() { return services_; }
    Tweens& tweens() { return tweens_; }
    Routines& routines() { return routines_; }
    Input& input() { return input_; }
    MainThreadQueue& main_queue() { return queue_; }
    const ComponentRegistry& registry() const { return registry_; }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    Component* component(std::string_view type) const;
    double now() const { return now_; }

    // The topmost object that takes taps at a canvas point, or null.
    SceneObject* hit_test(Vec2 p) const;
    // The object whose button a tap at the point would press (the hit or its nearest ancestor with a button).
    SceneObject* button_at(Vec2 p) const;
    // The scroll view a drag from here moves: the topmost one under the point that nothing
    // taking taps covers, whether the press lands on a row or in the gap between rows.
    SceneObject* scroll_view_at(Vec2 p) const;

private:
    void route(const PointerEvent& e);

    PreferenceStore& store_;
    const Assets& assets_;
    Device& device_;
    const ComponentRegistry& registry_;
    std::unique_ptr<SceneObject> root_;
    Tweens tweens_;
    Routines routines_;
    Input input_;
    MainThreadQueue queue_;
    std::vector<std::function<void(double)>> steps_;
    Services services_;
    std::vector<std::unique_ptr<Component>> components_;
    double now_ = 0;
    std::uint64_t frames_ = 0;

    // Pointer routing state between press and release.
    SceneObject* pressed_ = nullptr;
    SceneObject* dragging_ = nullptr;  // the scroll view being dragged
    Vec2 press_at_, last_at_;
    // Scroll views a drag has set moving, while they glide: only a drag gives a view speed, and
    // looking for moving views in the whole scene every frame cost more than the glide.
    struct Glide {
        SceneObject* view;
        std::weak_ptr<const void> alive;
    };
    std::vector<Glide> gliding_;
};

}  // namespace platform
