// Swipe recognition on the carousel.
#include "gameplay/swipe_controller.h"

#include <cmath>

#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/input.h"

namespace gameplay {

void Swipe_Controller::describe(platform::FieldBinder& b) {
    b.component("bridge", bridge);
    b.object("area", area);
}

std::optional<bool> Swipe_Controller::classify(platform::Vec2 d) {
    float len = std::hypot(d.x, d.y);
    if (len > 0) d = {d.x / len, d.y / len};
    else d = {0, 0};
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
    platform::Vec2 d{end.x - startPoint.x, startPoint.y - end.y};
    float len = std::hypot(d.x, d.y);
    swipeDirection = len > 0 ? platform::Vec2{d.x / len, d.y / len} : platform::Vec2{0, 0};
    if (auto next = classify(d)) bridge->GAMEPLAY->Swipe(*next);
}

}  // namespace gameplay
