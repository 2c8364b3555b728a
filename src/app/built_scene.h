// The game scene in the form made from its JSON when the game was built (make_scene_form.cpp);
// the loader uses it while the assets folder holds the same scene files.
#pragma once

#include <string_view>

namespace app {

std::string_view built_scene_form();

}  // namespace app
