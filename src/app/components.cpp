// The component types of the game scene.
#include "app/game_app.h"
#include "gameplay/gameplay_controller.h"
#include "gameplay/swipe_controller.h"
#include "learning/learning_controller.h"
#include "localization/localization.h"
#include "menu/decor_controller.h"
#include "model/bridge_configuration.h"
#include "model/level_configuration.h"
#include "popups/popups_controller.h"

namespace app {

// Ties the game's component classes to the names they go by in the registry. Game's constructor
// calls this before it makes the engine, and so before a scene is loaded. Game also asks the
// engine for "Localization" and "Decor_Controller" by these strings, so a name changed here must
// change there.
void register_components(platform::ComponentRegistry& registry) {
    registry.add<model::Bridge_Configuration>("Bridge_Configuration");
    registry.add<model::Level_Configuration>("Level_Configuration");
    registry.add<gameplay::Gameplay_Controller>("Gameplay_Controller");
    registry.add<menu::Decor_Controller>("Decor_Controller");
    registry.add<popups::Popups_Controller>("Popups_Controller");
    registry.add<localization::Localization>("Localization");
    registry.add<gameplay::Swipe_Controller>("Swipe_Controller");
    registry.add<learning::Learning_Controller>("Learning_Controller");
}

}  // namespace app
