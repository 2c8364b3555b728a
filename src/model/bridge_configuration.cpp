// The hub's references, bound in the scene data.
#include "model/bridge_configuration.h"

#include "gameplay/gameplay_controller.h"
#include "learning/learning_controller.h"
#include "menu/decor_controller.h"
#include "model/level_configuration.h"
#include "popups/popups_controller.h"

namespace model {

// Gives the binder a name and a pointer for each controller; the pointers are null until the scene
// data is bound, so nothing may use them earlier.
void Bridge_Configuration::describe(platform::FieldBinder& b) {
    b.component("LEVELS", LEVELS);
    b.component("POPUP", POPUP);
    b.component("DECOR", DECOR);
    b.component("GAMEPLAY", GAMEPLAY);
    b.component("LEARNING", LEARNING);
}

}  // namespace model
