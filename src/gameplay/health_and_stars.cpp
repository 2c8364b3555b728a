// The two header counters: hearts lost and won, stars earned, and the pulse that shows a change.
#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "platform/store/preference_store.h"
#include "platform/engine/tweens.h"

namespace gameplay {

void Gameplay_Controller::pulse_icon(SceneObject& icon) { services().tweens.on(icon).scale(1.8f, 0.2f).scale(1, 0.2f); }

void Gameplay_Controller::MinusHealth(int health) {
    auto& store = services().store;
    // Any change while the hearts stand at 3 offers the gift, twice in an installation's life.
    if (healthPoint == 3) {
        if (!store.has("Gift")) {
            Gift();
            store.set("Gift", 1);
        } else if (!store.has("Gift2")) {
            Gift();
            store.set("Gift2", 1);
        }
    }
    healthPoint -= health;
    healthOnHeader->label->text = std::to_string(healthPoint);
    store.set("Health", healthPoint);
    pulse_icon(*bridge->DECOR->header->find("Health/Health"));
}

void Gameplay_Controller::PlusStar(int star) {
    starPoint += star;
    starsOnHeader->label->text = std::to_string(starPoint);
    services().store.set("Stars", starPoint);
    pulse_icon(*bridge->DECOR->header->find("Stars/Star"));
}

}  // namespace gameplay
