// The component types of the game scene.
#include "app/demo_controller.h"
#include "app/game_app.h"

namespace app {

void register_components(platform::ComponentRegistry& registry) { registry.add<Demo_Controller>("Demo_Controller"); }

}  // namespace app
