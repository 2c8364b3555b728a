// Opening every part whose star threshold the total has reached (the developers' star buttons).
#include "gameplay/gameplay_controller.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "model/preference_keys.h"
#include "platform/store/preference_store.h"
#include "popups/popups_controller.h"

namespace popups {

// Only opens parts and never locks one: below T[1] no flag changes, yet the list is still
// refreshed. The refresh comes last so that it works from the new flags.
void Popups_Controller::CheckStarUnlocks() {
    auto& parts = bridge->LEVELS->parts;
    auto& store = services().store;
    const int s = bridge->GAMEPLAY->starPoint;
    const auto& T = bridge->GAMEPLAY->starsLevel;
    auto open_up_to = [&](int k) {
        for (int j = 1; j <= k; ++j) {
            parts[j].unlockLevel = true;
            store.set(model::part_open_key(j), 1);
        }
    };
    // With ascending thresholds at most one band matches. If T[3] were 30 and T[4] 45, a total of
    // 30 would open parts 1 to 3.
    for (int k = 1; k <= 7; ++k)
        if (T[k] <= s && s < T[k + 1]) open_up_to(k);
    // The last threshold has no upper neighbour, so it is tested by itself.
    if (s >= T[8]) open_up_to(8);
    auto* decor = bridge->DECOR;
    decor->ColoringParts();
    decor->scrollView->set_active(false);
    decor->scrollView->set_active(true);
    decor->FatPartButtons();
}

}  // namespace popups
