// Swipe recognition on the carousel.
#include "gameplay/swipe_controller.h"

#include <cmath>

#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/engine/input.h"

namespace gameplay {

void Swipe_Controller::describe(platform::FieldBinder& b) {
    b.component("bridge", bridge);
    b.object("area", area);
}

namespace {
// Scaled to length 1; a zero movement stays (0, 0).
platform::Vec2 unit(platform::Vec2 d) {
    float len = std::hypot(d.x, d.y);
    return len > 0 ? platform::Vec2{d.x / len, d.y / len} : platform::Vec2{0, 0};
}
}  // namespace

std::optional<bool> Swipe_Controller::classify(platform::Vec2 d) {
    d = unit(d);
    // Inclusive bounds; a little more room upwards than downwards; only the direction counts.
    if (d.x >= -1 && d.x <= -0.5f && d.y >= -0.5f && d.y <= 0.6f) return true;
    if (d.x >= 0.5f && d.x <= 1 && d.y >= -0.5f && d.y <= 0.6f) return false;
    return std::nullopt;
}

void Swipe_Controller::on_update() {
    auto& input = services().input;
    const platform::Vec2 at = input.pointer_position();
    if (input.pointer_went_down()) {
        // A press counts when it lands on the carousel itself, not on something over it.
        pressed_ = false;
        for (platform::SceneObject* o = services().hit_test(at); o; o = o->parent())
            if (o == area) pressed_ = true;
        if (pressed_) startPoint = at;
    }
    if (input.pointer_went_up() && pressed_) {
        pressed_ = false;
        endPoint = at;
        if (bridge->DECOR->indexOfBackButton.admits(model::NavOp::Swipe)) Swipe(endPoint);
    }
}

void Swipe_Controller::Swipe(platform::Vec2 end) {
    // The canvas grows downwards; the gesture is judged with y growing upwards.
    swipeDirection = unit({end.x - startPoint.x, startPoint.y - end.y});
    if (auto next = classify(swipeDirection)) bridge->GAMEPLAY->Swipe(*next);
}

}  // namespace gameplay
