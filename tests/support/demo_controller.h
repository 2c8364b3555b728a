// The component of the small demo scene the automation tests play (tests/fixtures/demo):
// its button pulses the logo and counts the presses.
#pragma once

#include "platform/engine/component.h"

namespace testing_demo {

class Demo_Controller final : public platform::Component {
public:
    static void operations(platform::OperationTable<Demo_Controller>& t);

    void describe(platform::FieldBinder& b) override;
    void on_start() override;
    void dump(nlohmann::json& game) const override;

    void Pulse();
    // Starts the count from a given number (scripts taking an integer argument).
    void SetCount(int pulses);

    platform::SceneObject* logo = nullptr;
    platform::SceneObject* counter = nullptr;
    float speed = 0.2f;

private:
    int pulses_ = 0;
};

}  // namespace testing_demo
