// The demo scene's behaviour.
#include "app/demo_controller.h"

#include <nlohmann/json.hpp>

#include "platform/tweens.h"

namespace app {

// Keeps a pulse count and mirrors it in a label when one is bound. Pulse raises the count and
// animates the logo, SetCount overwrites it, and dump reports the current number.
void Demo_Controller::operations(platform::OperationTable<Demo_Controller>& t) {
    t.add("Pulse", &Demo_Controller::Pulse).add("SetCount", &Demo_Controller::SetCount);
}

void Demo_Controller::describe(platform::FieldBinder& b) {
    b.object("logo", logo, platform::Needs::Image);
    b.object("counter", counter, platform::Needs::Label);
    b.value("speed", speed);
}

void Demo_Controller::on_start() {
    if (counter) counter->label->text = "Pulses: 0";
}

void Demo_Controller::Pulse() {
    // Without a logo the count does not move either.
    if (!logo) return;
    ++pulses_;
    if (counter) counter->label->text = "Pulses: " + std::to_string(pulses_);
    auto& tweens = services().tweens;
    // The shrink back to 1 starts from the callback of the growth to 1.3, with the same speed.
    tweens.scale(*logo, 1.3f, speed, [this, &tweens] { tweens.scale(*logo, 1.f, speed); });
}

void Demo_Controller::SetCount(int pulses) {
    pulses_ = pulses;
    if (counter) counter->label->text = "Pulses: " + std::to_string(pulses_);
}

void Demo_Controller::dump(nlohmann::json& game) const { game["pulses"] = pulses_; }

}  // namespace app
