// The demo scene's behaviour.
#include "support/demo_controller.h"

#include <nlohmann/json.hpp>

#include "platform/engine/tweens.h"

namespace testing_demo {

void Demo_Controller::operations(platform::OperationTable<Demo_Controller>& t) {
    t.add("Pulse", &Demo_Controller::Pulse).add("SetCount", &Demo_Controller::SetCount);
}

void Demo_Controller::describe(platform::FieldBinder& b) {
    b.object("logo", logo, platform::Needs::Image);
    b.object("counter", counter, platform::Needs::Label);
    b.value("speed", speed, platform::Rule::in(0.01, 10));
}

void Demo_Controller::on_start() {
    counter->label->text = "Pulses: 0";
}

void Demo_Controller::Pulse() {
    // Counts before writing the label, so the first press shows 1 and a press after SetCount(5)
    // shows 6.
    ++pulses_;
    counter->label->text = "Pulses: " + std::to_string(pulses_);
    // Ends the chain at scale 1, so a press does not leave the logo enlarged; both steps take the
    // same speed.
    services().tweens.on(*logo).scale(1.3f, speed).scale(1.f, speed);
}

void Demo_Controller::SetCount(int pulses) {
    pulses_ = pulses;
    // The number is kept even with no counter bound; only the label is skipped then.
    if (counter) counter->label->text = "Pulses: " + std::to_string(pulses_);
}

void Demo_Controller::dump(nlohmann::json& game) const { game["pulses"] = pulses_; }

}  // namespace testing_demo
