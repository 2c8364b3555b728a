// Recognises a horizontal swipe over the carousel and asks level play for one step.
#pragma once

#include <optional>

#include "platform/engine/component.h"

namespace model {
class Bridge_Configuration;
}

namespace gameplay {

class Swipe_Controller final : public platform::Component {
public:
    static void operations(platform::OperationTable<Swipe_Controller>&) {}
    void describe(platform::FieldBinder& b) override;
    void on_update() override;

    // Classifies a finished movement: true for the next level, false for the previous, nothing else.
    // `d` is the movement with y growing upwards.
    static std::optional<bool> classify(platform::Vec2 d);

    model::Bridge_Configuration* bridge = nullptr;
    // The scene element that takes the presses (the carousel).
    platform::SceneObject* area = nullptr;

private:
    void Swipe(platform::Vec2 end);

    platform::Vec2 startPoint, endPoint, swipeDirection;
    bool pressed_ = false;
};

}  // namespace gameplay
